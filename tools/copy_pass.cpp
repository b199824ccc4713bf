/*
 * Copies a texture over the viewport with one triangle and no vertex buffer. create() needs a
 * current GL context and must come before draw(); the class has no destructor, so release() has to
 * be called while that context is still current.
 */
#include "tools/copy_pass.h"

#include "host/gl.h"

namespace bench {

namespace {
// Vertex ids 0, 1 and 2 give p = (0,0), (2,0), (0,2), hence corners (-1,-1), (3,-1), (-1,3): the
// triangle covers the viewport, where uv runs from 0 to 1.
const char* const kVertex =
    "#version 410 core\nout vec2 uv;\n"
    "void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2); uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 410 core\nuniform sampler2D src;\nin vec2 uv;\nout vec4 fragColor;\n"
    "void main() { fragColor = texture(src, uv); }\n";

unsigned compile(unsigned stage, const char* text) {
  unsigned s = glCreateShader(stage);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}
}  // namespace

bool CopyPass::create() {
  unsigned vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  // A core profile refuses to draw without a bound vertex array, even one with no attributes.
  glGenVertexArrays(1, &vao_);
  return ok != 0;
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

}  // namespace bench
