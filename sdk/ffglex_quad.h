#pragma once
#include "sdk/gl.h"

namespace ffglex {

// The full-frame quad: two triangles, six vertices; position at attribute
// location 0 (vec4), texture coordinate at location 1 (vec2).
class FFGLScreenQuad {
 public:
  FFGLScreenQuad() = default;
  ~FFGLScreenQuad() = default;  // GL objects are released by Release(), with a context current
  FFGLScreenQuad(const FFGLScreenQuad&) = delete;
  FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

  bool Initialise();
  void Draw() const;  // binds and unbinds its vertex array
  void Release();
  bool IsReady() const { return vao_ != 0; }

 private:
  GLuint vao_ = 0, vbo_ = 0;
};

}  // namespace ffglex
