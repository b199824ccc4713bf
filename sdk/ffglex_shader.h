// A GL program built from vertex, optional geometry and fragment texts. Linked
// programs are shared through a process-wide cache keyed by GL context and full
// source text, so instances on one context link each program once; each linked
// program's uniform locations are asked from GL once.
#pragma once
#include <string>

#include "sdk/gl.h"

namespace ffglex {

struct ProgramCacheEntry;

class FFGLShader {
 public:
  FFGLShader() = default;
  ~FFGLShader() = default;  // GL side released by FreeGLResources with a context current
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;

  // Releases what the object held, then takes a cached program or compiles and
  // links one. A failing stage or link writes one "... Shader error: " line and
  // leaves the object empty.
  bool Compile(const std::string& vertex, const std::string& fragment);
  bool Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment);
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
  GLuint program_ = 0;
  ProgramCacheEntry* entry_ = nullptr;
};

struct ProgramCacheStats {
  size_t entries = 0;  // programs alive in the cache, all contexts
  size_t links = 0;    // programs linked since the process started
};
ProgramCacheStats programCacheStats();

}  // namespace ffglex
