/*
 * Converts frames between the stream's and the plugin's byte form by drawing a single triangle
 * with one of two shader programs. make() links both and creates the vertex array, and must
 * succeed before toPlugin or fromPlugin, which share draw() and differ in the program and in what
 * its convert switch does. The caller binds the target framebuffer and sets the viewport.
 */
#include "gst/gl_conversion.h"

#include "host/gl.h"
#include "host/gl_program.h"

namespace kgst {

namespace {

// A triangle that covers the viewport.
constexpr const char* kVertex = R"(#version 410 core
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each byte read back as the integer it is, turned over (the row from the
// other end), converted with the formulas of pixels.h and written as n / 255,
// which an RGBA8 target stores as n again.
constexpr const char* kToPlugin = R"(#version 410 core
uniform sampler2D source;
uniform int height;
uniform bool convert;
out vec4 colour;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  uvec4 c = uvec4(round(texelFetch(source, ivec2(p.x, height - 1 - p.y), 0) * 255.0));
  if (convert) c.rgb = (c.rgb * c.a + 127u) / 255u;
  colour = vec4(c) / 255.0;
}
)";

// Adding half the alpha rounds the quotient: 50 at alpha 100 gives (12750 + 50) / 100 = 128.
// Colour above alpha would pass 255 and is capped. Alpha 0 gives black, and max() keeps the
// divisor from being zero.
constexpr const char* kFromPlugin = R"(#version 410 core
uniform sampler2D source;
uniform int height;
uniform bool convert;
out vec4 colour;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  uvec4 c = uvec4(round(texelFetch(source, ivec2(p.x, height - 1 - p.y), 0) * 255.0));
  if (convert) {
    uvec3 s = min((c.rgb * 255u + c.a / 2u) / max(c.a, 1u), uvec3(255u));
    c.rgb = c.a == 0u ? uvec3(0u) : s;
  }
  colour = vec4(c) / 255.0;
}
)";

}  // namespace

bool GLConversion::makePass(Pass& pass, const char* fragmentText, std::string& error) {
  pass.program = host::linkProgram(kVertex, fragmentText, "conversion", error);
  if (!pass.program) return false;
  glUseProgram(pass.program);
  glUniform1i(glGetUniformLocation(pass.program, "source"), 0);  // the sampler always reads unit 0
  glUseProgram(0);
  pass.height = glGetUniformLocation(pass.program, "height");
  pass.convert = glGetUniformLocation(pass.program, "convert");
  return true;
}

bool GLConversion::make(std::string& error) {
  if (toPlugin_.program) return true;
  // If either program fails both are dropped, so toPlugin_.program alone can tell whether the
  // passes were made.
  if (!makePass(toPlugin_, kToPlugin, error) || !makePass(fromPlugin_, kFromPlugin, error)) {
    release();
    return false;
  }
  glGenVertexArrays(1, &vao_);
  return true;
}

void GLConversion::draw(const Pass& pass, unsigned source, uint32_t height, bool convert) const {
  glUseProgram(pass.program);
  glUniform1i(pass.height, GLint(height));
  glUniform1i(pass.convert, convert ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  // A core profile needs a vertex array bound to draw, even though the shader reads no attributes.
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

// The width is not needed, as just the rows are turned over: with height 4, target row 0 reads
// source row 3.
void GLConversion::toPlugin(unsigned source, uint32_t, uint32_t height, bool premultiply) const {
  draw(toPlugin_, source, height, premultiply);
}

void GLConversion::fromPlugin(unsigned source, uint32_t, uint32_t height, bool straighten) const {
  draw(fromPlugin_, source, height, straighten);
}

// Clearing the handles makes a second call do nothing and lets make() build everything again.
void GLConversion::release() {
  if (toPlugin_.program) glDeleteProgram(toPlugin_.program);
  if (fromPlugin_.program) glDeleteProgram(fromPlugin_.program);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  toPlugin_ = fromPlugin_ = Pass{};
  vao_ = 0;
}

}  // namespace kgst
