#include "sdk/ffglex_shader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "sdk/ffgl_log.h"

namespace ffglex {

struct ProgramCacheEntry {
  void* context = nullptr;
  std::string key;
  GLuint program = 0;
  int refs = 0;
  // Uniform locations, asked from GL once per linked program and shared by
  // every object holding it. Few names each: a scan without allocation.
  std::vector<std::pair<std::string, GLint>> uniforms;
};

namespace {

// sharedProgramCache: the process-wide list of linked programs. The mutex is
// held for lookup, insertion and removal, never while compiling.
struct SharedProgramCache {
  std::mutex mutex;
  std::vector<std::unique_ptr<ProgramCacheEntry>> entries;
  size_t links = 0;
};
SharedProgramCache& sharedProgramCache() {
  static SharedProgramCache cache;
  return cache;
}

// Attribute names bound before linking; part of the cache key.
const char* const kAttributes[] = {"vPosition", "vUV"};

std::string cacheKey(const std::string& vs, const std::string& gs, const std::string& fs) {
  std::string key;
  key.reserve(vs.size() + gs.size() + fs.size() + 32);
  key += vs;
  key += '\x01';
  key += gs;
  key += '\x01';
  key += fs;
  key += '\x01';
  for (const char* a : kAttributes) {
    key += a;
    key += '\x02';
  }
  return key;
}

GLuint compileStage(GLenum stage, const std::string& text, const char* label) {
  GLuint shader = glCreateShader(stage);
  const char* src = text.c_str();
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, &log[0]);
  log.resize(std::strlen(log.c_str()));
  ffgl::writeLogLine((std::string(label) + log).c_str());
  glDeleteShader(shader);
  return 0;
}

GLuint compileAndLink(const std::string& vs, const std::string& gs, const std::string& fs) {
  GLuint stages[3] = {0, 0, 0};
  stages[0] = compileStage(GL_VERTEX_SHADER, vs, "Vertex Shader error: ");
  if (stages[0] && !gs.empty()) stages[1] = compileStage(GL_GEOMETRY_SHADER, gs, "Geometry Shader error: ");
  bool stagesOk = stages[0] && (gs.empty() || stages[1]);
  if (stagesOk) stages[2] = compileStage(GL_FRAGMENT_SHADER, fs, "Fragment Shader error: ");
  stagesOk = stagesOk && stages[2];
  GLuint program = 0;
  if (stagesOk) {
    program = glCreateProgram();
    for (GLuint s : stages)
      if (s) glAttachShader(program, s);
    for (GLuint i = 0; i < sizeof kAttributes / sizeof kAttributes[0]; ++i)
      glBindAttribLocation(program, i, kAttributes[i]);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[1024] = {0};  // room for at most 1023 characters
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      ffgl::writeLogLine((std::string("Fragment Shader error: ") + log).c_str());
      glDeleteProgram(program);
      program = 0;
    }
    if (program)
      for (GLuint s : stages)
        if (s) glDetachShader(program, s);
  }
  for (GLuint s : stages)
    if (s) glDeleteShader(s);
  return program;
}

}  // namespace

bool FFGLShader::Compile(const std::string& vertex, const std::string& fragment) {
  return Compile(vertex, std::string(), fragment);
}

bool FFGLShader::Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
  FreeGLResources();
  if (vertex.empty() || fragment.empty()) return false;
  void* context = platform::currentGLContext();
  std::string key = cacheKey(vertex, geometry, fragment);
  SharedProgramCache& cache = sharedProgramCache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto& e : cache.entries) {
      if (e->context == context && e->key == key && glIsProgram(e->program)) {
        ++e->refs;
        entry_ = e.get();
        program_ = e->program;
        return true;
      }
    }
  }
  GLuint program = compileAndLink(vertex, geometry, fragment);
  if (!program) return false;
  auto entry = std::make_unique<ProgramCacheEntry>();
  entry->context = context;
  entry->key = std::move(key);
  entry->program = program;
  entry->refs = 1;
  std::lock_guard<std::mutex> lock(cache.mutex);
  entry_ = entry.get();
  program_ = program;
  cache.entries.push_back(std::move(entry));
  ++cache.links;
  return true;
}

void FFGLShader::FreeGLResources() {
  if (entry_) {
    SharedProgramCache& cache = sharedProgramCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (--entry_->refs <= 0) {
      if (glIsProgram(entry_->program)) glDeleteProgram(entry_->program);
      auto it = std::find_if(cache.entries.begin(), cache.entries.end(),
                             [this](const std::unique_ptr<ProgramCacheEntry>& e) { return e.get() == entry_; });
      if (it != cache.entries.end()) cache.entries.erase(it);
    }
  } else if (program_) {
    glDeleteProgram(program_);
  }
  entry_ = nullptr;
  program_ = 0;
}

GLint FFGLShader::FindUniform(const char* name) {
  if (!entry_) return -1;
  for (const auto& u : entry_->uniforms)
    if (std::strcmp(u.first.c_str(), name) == 0) return u.second;
  const GLint loc = glGetUniformLocation(program_, name);
  entry_->uniforms.emplace_back(name, loc);
  return loc;
}

void FFGLShader::Set(const char* name, float v) {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform1f(loc, v);
}
void FFGLShader::Set(const char* name, float x, float y) {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform2f(loc, x, y);
}
void FFGLShader::Set(const char* name, float x, float y, float z) {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform3f(loc, x, y, z);
}
void FFGLShader::Set(const char* name, float x, float y, float z, float w) {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform4f(loc, x, y, z, w);
}
void FFGLShader::SetInt(const char* name, int v) {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform1i(loc, v);
}

ProgramCacheStats programCacheStats() {
  SharedProgramCache& cache = sharedProgramCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return ProgramCacheStats{cache.entries.size(), cache.links};
}

}  // namespace ffglex
