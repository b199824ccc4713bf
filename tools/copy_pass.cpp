/*
 * Draws a texture over the viewport with one triangle made in the vertex shader, so no vertex
 * buffer is needed. CopyScene::make() builds the pass and binds its target, draw() relies on that
 * binding, and release() binds framebuffer 0 and frees the pass.
 */
#include "tools/copy_pass.h"

#include <string>

#include "host/gl.h"
#include "host/gl_program.h"

namespace bench {

namespace {
// Vertices 0, 1, 2 give p = (0,0), (2,0), (0,2) and positions (-1,-1), (3,-1), (-1,3), so the
// visible square gets uv 0 to 1.
const char* const kVertex =
    "#version 410 core\nout vec2 uv;\n"
    "void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2); uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 410 core\nuniform sampler2D src;\nin vec2 uv;\nout vec4 fragColor;\n"
    "void main() { fragColor = texture(src, uv); }\n";

}  // namespace

bool CopyPass::create() {
  std::string error;
  program_ = host::linkProgram(kVertex, kFragment, "copy", error);
  // A core profile needs a vertex array bound to draw, even with no attributes.
  glGenVertexArrays(1, &vao_);
  return program_ != 0;
}

void CopyPass::release() {
  glDeleteProgram(program_);
  glDeleteVertexArrays(1, &vao_);
  program_ = vao_ = 0;
}

void CopyPass::draw(unsigned texture) const {
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "src"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

void CopyScene::make(uint32_t width, uint32_t height, const std::vector<uint8_t>& picture) {
  out_.create(width, height);
  input_.upload(width, height, picture);
  copy_.create();
  made_ = true;
  glBindFramebuffer(GL_FRAMEBUFFER, out_.fbo());
  glViewport(0, 0, GLsizei(width), GLsizei(height));
}

void CopyScene::release() {
  // A second release, such as the destructor's after an explicit one, returns here before any GL
  // call.
  if (!made_) return;
  made_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  copy_.release();
}

}  // namespace bench
