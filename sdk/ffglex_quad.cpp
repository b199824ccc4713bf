/*
 * Uploads a fixed quad once and draws it on demand; the caller supplies the current program, whose
 * inputs must sit at locations 0 and 1.
 */
#include "sdk/ffglex_quad.h"

#include "sdk/ffglex_scoped.h"

namespace ffglex {

namespace {
struct Vertex {
  float pos[4];
  float uv[2];
};
// Positions are already in clip space, and uv is (pos + 1) / 2: -1 maps to 0 and 1 maps to 1.
const Vertex kQuad[6] = {
    {{-1, -1, 0, 1}, {0, 0}}, {{1, -1, 0, 1}, {1, 0}}, {{1, 1, 0, 1}, {1, 1}},
    {{-1, -1, 0, 1}, {0, 0}}, {{1, 1, 0, 1}, {1, 1}},  {{-1, 1, 0, 1}, {0, 1}},
};
}  // namespace

bool FFGLScreenQuad::Initialise() {
  Release();
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  if (!vao_ || !vbo_) {
    Release();
    return false;
  }
  ScopedVAOBinding vao(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  // The vertex array has already recorded this buffer for both attributes, so unbinding it loses
  // nothing.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

void FFGLScreenQuad::Draw() const {
  if (!vao_) return;
  ScopedVAOBinding vao(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::Release() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  vao_ = vbo_ = 0;
}

}  // namespace ffglex
