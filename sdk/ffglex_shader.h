// A GL program built from vertex, optional geometry and fragment texts. Linked
// programs are shared through a process-wide cache keyed by GL context and full
// source text, so instances on one context link each program once; each linked
// program's uniform locations are asked from GL once.
#pragma once
#include <memory>
#include <string>

#include "sdk/gl.h"

namespace ffglex {

struct ProgramCacheEntry;
struct PendingLink;

// Where a compile begun without waiting stands.
enum class CompileState { Pending, Ready, Failed };

class FFGLShader {
 public:
  FFGLShader();
  ~FFGLShader();  // GL side released by FreeGLResources with a context current
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;

  // Releases what the object held, then takes a cached program or compiles and
  // links one. A failing stage or link writes one "... Shader error: " line and
  // leaves the object empty.
  bool Compile(const std::string& vertex, const std::string& fragment);
  bool Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment);
  // The same without waiting for the driver: a cached program is Ready at
  // once; otherwise the compile and link are handed to the driver and
  // PollCompile answers Pending until a parallel-compiling driver
  // (GL_KHR_parallel_shader_compile) has finished. Without one the first poll
  // takes the result.
  CompileState BeginCompile(const std::string& vertex, const std::string& fragment);
  CompileState BeginCompile(const std::string& vertex, const std::string& geometry, const std::string& fragment);
  CompileState PollCompile();
  bool IsPending() const { return pending_ != nullptr; }
  // Releases the program, or abandons a compile still running.
  void FreeGLResources();

  bool IsReady() const { return program_ != 0; }
  GLuint GetGLID() const { return program_; }
  void Use() const { glUseProgram(program_); }

  // Location by name, asked from GL once per linked program; -1 when unused
  // or when the object holds no program.
  GLint FindUniform(const char* name);
  // Setters on the current program; a name the program does not use is skipped.
  void Set(const char* name, float v);
  void Set(const char* name, float x, float y);
  void Set(const char* name, float x, float y, float z);
  void Set(const char* name, float x, float y, float z, float w);
  void SetInt(const char* name, int v);

 private:
  bool takeCached(const std::string& key);
  void adopt(GLuint program);

  GLuint program_ = 0;
  ProgramCacheEntry* entry_ = nullptr;
  std::unique_ptr<PendingLink> pending_;
};

struct ProgramCacheStats {
  size_t entries = 0;  // programs alive in the cache, all contexts
  size_t links = 0;    // programs linked since the process started
};
ProgramCacheStats programCacheStats();

}  // namespace ffglex
