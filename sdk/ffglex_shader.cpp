/*
 * Compiles GLSL programs and shares a linked program among objects that use the same sources in
 * the same context. BeginCompile takes a cached program or starts a PendingLink; PollCompile, or
 * Compile by waiting, collects the result, and adopt enters it in the cache. FreeGLResources gives
 * up the reference and deletes the program with its last holder. Compiling, setting uniforms and
 * releasing need the owning GL context current.
 */
#include "sdk/ffglex_shader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "sdk/ffgl_log.h"

namespace ffglex {

// One linked program in one context. Shader objects keep raw pointers to entries; these survive
// growth of the list because it stores unique_ptrs.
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

// The separators keep stage boundaries in the key, so vertex "ab" with fragment "c" differs from
// "a" with "bc". The extra 32 covers 3 stage marks and 14 characters of attribute names with their
// marks.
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

// Leaves the compile status unasked, since that query could wait for the driver; stageCompiled
// asks later.
GLuint startStage(GLenum stage, const std::string& text) {
  GLuint shader = glCreateShader(stage);
  const char* src = text.c_str();
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  return shader;
}

// A failed stage writes the driver's message as one line.
bool stageCompiled(GLuint shader, const char* label) {
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length may be 0; one byte at least keeps the buffer usable.
  std::string log(size_t(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, &log[0]);
  log.resize(std::strlen(log.c_str()));
  ffgl::writeLogLine((std::string(label) + log).c_str());
  return false;
}

}  // namespace

// A compile and link handed to the driver and not yet asked for its result:
// with a parallel-compiling driver the answer arrives frames later.
struct PendingLink {
  std::string key;
  GLuint stages[3] = {0, 0, 0};  // vertex, geometry (0 when none), fragment
  GLuint program = 0;
};

namespace {

PendingLink* startLink(std::string key, const std::string& vs, const std::string& gs, const std::string& fs) {
  auto* p = new PendingLink;
  p->key = std::move(key);
  p->stages[0] = startStage(GL_VERTEX_SHADER, vs);
  if (!gs.empty()) p->stages[1] = startStage(GL_GEOMETRY_SHADER, gs);
  p->stages[2] = startStage(GL_FRAGMENT_SHADER, fs);
  p->program = glCreateProgram();
  for (GLuint s : p->stages)
    if (s) glAttachShader(p->program, s);
  // Locations take effect only at the next link, so this precedes glLinkProgram. vPosition gets 0
  // and vUV gets 1, matching FFGLScreenQuad.
  for (GLuint i = 0; i < sizeof kAttributes / sizeof kAttributes[0]; ++i)
    glBindAttribLocation(p->program, i, kAttributes[i]);
  glLinkProgram(p->program);
  return p;
}

// Whether asking for the link's result now would wait for the driver.
bool linkStillRunning(const PendingLink& p) {
  // Without either extension progress cannot be queried, so the caller goes on to finishLink,
  // which may wait.
  if (!(GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile)) return false;
  GLint done = GL_TRUE;
  glGetProgramiv(p.program, GL_COMPLETION_STATUS_KHR, &done);
  return done == GL_FALSE;
}

// The linked program, or 0 after writing the failing stage's or the link's
// message; the stages are deleted either way.
GLuint finishLink(PendingLink& p) {
  const char* const labels[3] = {"Vertex Shader error: ", "Geometry Shader error: ", "Fragment Shader error: "};
  bool stagesOk = true;
  // Stops at the first failed stage, so only that stage's message is written and the link status
  // is not asked.
  for (int i = 0; i < 3 && stagesOk; ++i)
    if (p.stages[i]) stagesOk = stageCompiled(p.stages[i], labels[i]);
  GLuint program = p.program;
  if (stagesOk) {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[1024] = {0};  // room for at most 1023 characters
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      ffgl::writeLogLine((std::string("Fragment Shader error: ") + log).c_str());
      stagesOk = false;
    }
  }
  for (GLuint s : p.stages)
    if (s) {
      // A shader still attached is only marked for deletion; detaching first lets it go at once.
      glDetachShader(program, s);
      glDeleteShader(s);
    }
  if (!stagesOk) {
    glDeleteProgram(program);
    program = 0;
  }
  // The program now belongs to the caller. The deleted stage ids remain in p, so discardLink must
  // not follow on the same link.
  p.program = 0;
  return program;
}

void discardLink(PendingLink& p) {
  for (GLuint s : p.stages)
    if (s) {
      glDetachShader(p.program, s);
      glDeleteShader(s);
    }
  if (p.program) glDeleteProgram(p.program);
  p.program = 0;
}

}  // namespace

bool FFGLShader::Compile(const std::string& vertex, const std::string& fragment) {
  return Compile(vertex, std::string(), fragment);
}

bool FFGLShader::Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
  // Ready and Failed are final here. A pending link goes straight to finishLink, whose status
  // queries block until the driver is done.
  if (BeginCompile(vertex, geometry, fragment) != CompileState::Pending) return IsReady();
  adopt(finishLink(*pending_));
  pending_.reset();
  return IsReady();
}

CompileState FFGLShader::BeginCompile(const std::string& vertex, const std::string& fragment) {
  return BeginCompile(vertex, std::string(), fragment);
}

CompileState FFGLShader::BeginCompile(const std::string& vertex, const std::string& geometry,
                                      const std::string& fragment) {
  // The old program is given up first, even if the new sources are then rejected. A sole holder
  // recompiling identical text therefore links it again.
  FreeGLResources();
  if (vertex.empty() || fragment.empty()) return CompileState::Failed;
  std::string key = cacheKey(vertex, geometry, fragment);
  if (takeCached(key)) return CompileState::Ready;
  pending_.reset(startLink(std::move(key), vertex, geometry, fragment));
  return CompileState::Pending;
}

CompileState FFGLShader::PollCompile() {
  if (!pending_) return IsReady() ? CompileState::Ready : CompileState::Failed;
  if (linkStillRunning(*pending_)) return CompileState::Pending;
  // Another instance may have linked the same text meanwhile: share that one.
  if (takeCached(pending_->key)) {
    discardLink(*pending_);
  } else {
    adopt(finishLink(*pending_));
  }
  // Must come after adopt, which moves the cache key out of pending_.
  pending_.reset();
  return IsReady() ? CompileState::Ready : CompileState::Failed;
}

bool FFGLShader::takeCached(const std::string& key) {
  void* context = platform::currentGLContext();
  SharedProgramCache& cache = sharedProgramCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto& e : cache.entries) {
    // Program names mean something only within their context, hence the context match. glIsProgram
    // skips an entry whose program no longer exists there.
    if (e->context == context && e->key == key && glIsProgram(e->program)) {
      ++e->refs;
      entry_ = e.get();
      program_ = e->program;
      return true;
    }
  }
  return false;
}

void FFGLShader::adopt(GLuint program) {
  // Failures are not cached: the same broken text is compiled again on the next attempt.
  if (!program) return;
  auto entry = std::make_unique<ProgramCacheEntry>();
  entry->context = platform::currentGLContext();
  entry->key = std::move(pending_->key);
  entry->program = program;
  entry->refs = 1;
  SharedProgramCache& cache = sharedProgramCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // Taken before the move below, which leaves the local pointer null.
  entry_ = entry.get();
  program_ = program;
  cache.entries.push_back(std::move(entry));
  ++cache.links;
}

FFGLShader::FFGLShader() = default;
// Does not call FreeGLResources; the owner must do so beforehand with the context current, or the
// cache keeps counting this reference.
FFGLShader::~FFGLShader() = default;

void FFGLShader::FreeGLResources() {
  if (pending_) {
    discardLink(*pending_);
    pending_.reset();
  }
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
  // Cleared only now, because the search above compares entries with entry_.
  entry_ = nullptr;
  program_ = 0;
}

GLint FFGLShader::FindUniform(const char* name) {
  if (!entry_) return -1;
  for (const auto& u : entry_->uniforms)
    if (std::strcmp(u.first.c_str(), name) == 0) return u.second;
  const GLint loc = glGetUniformLocation(program_, name);
  // A location of -1 is stored too, so a name the program lacks is asked from GL only once.
  entry_->uniforms.emplace_back(name, loc);
  return loc;
}

// glUniform calls write to the current program, so bind this one first. Names without a location
// are skipped, as in the other setters.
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
// Also the setter for samplers, whose value is a texture unit number; GL rejects glUniform1f for
// them.
void FFGLShader::SetInt(const char* name, int v) {
  GLint loc = FindUniform(name);
  if (loc >= 0) glUniform1i(loc, v);
}

// Linking, freeing and relinking one text gives 1 entry but 2 links, as links is never lowered.
ProgramCacheStats programCacheStats() {
  SharedProgramCache& cache = sharedProgramCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return ProgramCacheStats{cache.entries.size(), cache.links};
}

}  // namespace ffglex
