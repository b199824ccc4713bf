/*
 * Holds the tables of GL state that can be read, compared with a default and written back. A field
 * pairs a reader with a setter, both on plain ints, so a caller can walk the table without knowing
 * the GL calls behind an entry. Readers and setters act on whichever context is current when they
 * are called; the tables store no live GL values.
 */
#include "host/gl_state_fields.h"

#include "host/gl.h"

namespace host {

// v starts at 0 because glGetIntegerv leaves it untouched when GL rejects the name.
int glInteger(unsigned name) {
  GLint v = 0;
  glGetIntegerv(GLenum(name), &v);
  return v;
}

namespace {
void setCap(GLenum cap, int on) {
  if (on) glEnable(cap);
  else glDisable(cap);
}
// The names stand in the argument order of glBlendFuncSeparate, which setBlend relies on: 0 and 1
// are the colour source and destination, 2 and 3 the alpha ones.
int blendValue(int which) {
  static const GLenum names[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
  return glInteger(names[which]);
}
// GL takes the four factors in one call, so the other three are read back and passed on unchanged:
// setBlend(2, GL_ONE) replaces just the source alpha factor.
void setBlend(int which, int value) {
  GLenum v[4];
  for (int i = 0; i < 4; ++i) v[i] = GLenum(i == which ? value : blendValue(i));
  glBlendFuncSeparate(v[0], v[1], v[2], v[3]);
}
// Packs the channels into bits, red lowest: red and alpha writable give 1 + 8 = 9, and all four
// give 15, the default in the table.
int colourMask() {
  GLboolean m[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, m);
  return (m[0] ? 1 : 0) | (m[1] ? 2 : 0) | (m[2] ? 4 : 0) | (m[3] ? 8 : 0);
}
int depthMask() {
  GLboolean m = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &m);
  return m ? 1 : 0;
}
// The query can write two values, front and back, so the array has room for both. The first is
// enough while both faces share a mode, as the table's setter makes them.
int polygonMode() {
  GLint m[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, m);
  return m[0];
}

using S = GLStateField::Says;
// The bind expression is pasted into the setter's body, so it has to call the value v. The default
// of 0 means nothing bound.
#define KELO_BINDING(label, pname, bind) \
  {label, S::Value, [] { return glInteger(pname); }, [](int v) { bind; }, 0}
#define KELO_CAP(label, cap) \
  {label, S::Enabled, [] { return glIsEnabled(cap) ? 1 : 0; }, [](int v) { setCap(cap, v); }, 0}

}  // namespace

// Order matters to a caller that writes the fields back in sequence: the element array buffer
// binding belongs to the bound vertex array, so the vertex array comes first. Each blend equation
// setter reads the other equation back, since GL sets the two together.
const std::vector<GLStateField>& glStateFields() {
  static const std::vector<GLStateField> fields = {
      KELO_BINDING("current program", GL_CURRENT_PROGRAM, glUseProgram(GLuint(v))),
      KELO_BINDING("vertex array", GL_VERTEX_ARRAY_BINDING, glBindVertexArray(GLuint(v))),
      KELO_BINDING("array buffer", GL_ARRAY_BUFFER_BINDING, glBindBuffer(GL_ARRAY_BUFFER, GLuint(v))),
      KELO_BINDING("element array buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING,
                   glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(v))),
      KELO_BINDING("uniform buffer", GL_UNIFORM_BUFFER_BINDING, glBindBuffer(GL_UNIFORM_BUFFER, GLuint(v))),
      KELO_BINDING("pixel pack buffer", GL_PIXEL_PACK_BUFFER_BINDING, glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(v))),
      KELO_BINDING("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING,
                   glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(v))),
      KELO_BINDING("draw indirect buffer", GL_DRAW_INDIRECT_BUFFER_BINDING,
                   glBindBuffer(GL_DRAW_INDIRECT_BUFFER, GLuint(v))),
      KELO_BINDING("renderbuffer", GL_RENDERBUFFER_BINDING, glBindRenderbuffer(GL_RENDERBUFFER, GLuint(v))),
      {"active texture", S::Value, [] { return glInteger(GL_ACTIVE_TEXTURE); }, [](int v) { glActiveTexture(GLenum(v)); },
       GL_TEXTURE0},
      {"polygon mode", S::Value, polygonMode, [](int v) { glPolygonMode(GL_FRONT_AND_BACK, GLenum(v)); }, GL_FILL},
      KELO_CAP("face culling", GL_CULL_FACE),
      {"front face", S::Value, [] { return glInteger(GL_FRONT_FACE); }, [](int v) { glFrontFace(GLenum(v)); }, GL_CCW},
      KELO_CAP("blending", GL_BLEND),
      {"blend equation rgb", S::Value, [] { return glInteger(GL_BLEND_EQUATION_RGB); },
       [](int v) { glBlendEquationSeparate(GLenum(v), GLenum(glInteger(GL_BLEND_EQUATION_ALPHA))); }, GL_FUNC_ADD},
      {"blend equation alpha", S::Value, [] { return glInteger(GL_BLEND_EQUATION_ALPHA); },
       [](int v) { glBlendEquationSeparate(GLenum(glInteger(GL_BLEND_EQUATION_RGB)), GLenum(v)); }, GL_FUNC_ADD},
      {"blend src rgb", S::Value, [] { return blendValue(0); }, [](int v) { setBlend(0, v); }, GL_ONE},
      {"blend src alpha", S::Value, [] { return blendValue(2); }, [](int v) { setBlend(2, v); }, GL_ONE},
      {"blend dst rgb", S::Value, [] { return blendValue(1); }, [](int v) { setBlend(1, v); }, GL_ZERO},
      {"blend dst alpha", S::Value, [] { return blendValue(3); }, [](int v) { setBlend(3, v); }, GL_ZERO},
      KELO_CAP("depth test", GL_DEPTH_TEST),
      {"depth func", S::Value, [] { return glInteger(GL_DEPTH_FUNC); }, [](int v) { glDepthFunc(GLenum(v)); }, GL_LESS},
      {"depth mask", S::Off, depthMask, [](int v) { glDepthMask(v ? GL_TRUE : GL_FALSE); }, 1},
      {"colour mask", S::NotAllOn, colourMask,
       [](int v) { glColorMask(GLboolean(v & 1), GLboolean((v >> 1) & 1), GLboolean((v >> 2) & 1), GLboolean((v >> 3) & 1)); },
       15},
      KELO_CAP("scissor test", GL_SCISSOR_TEST),
      KELO_CAP("stencil test", GL_STENCIL_TEST),
      KELO_CAP("framebuffer sRGB", GL_FRAMEBUFFER_SRGB),
      {"unpack alignment", S::Value, [] { return glInteger(GL_UNPACK_ALIGNMENT); },
       [](int v) { glPixelStorei(GL_UNPACK_ALIGNMENT, v); }, 4},
      {"pack alignment", S::Value, [] { return glInteger(GL_PACK_ALIGNMENT); },
       [](int v) { glPixelStorei(GL_PACK_ALIGNMENT, v); }, 4},
      {"unpack row length", S::Value, [] { return glInteger(GL_UNPACK_ROW_LENGTH); },
       [](int v) { glPixelStorei(GL_UNPACK_ROW_LENGTH, v); }, 0},
  };
  return fields;
}

#undef KELO_BINDING
#undef KELO_CAP

// The binding query answers for the active unit, so a caller selects the unit before it reads an
// entry.
const std::vector<GLTextureTarget>& glTextureTargets() {
  static const std::vector<GLTextureTarget> targets = {
      {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, "1D"},
      {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, "2D"},
      {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, "3D"},
      {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_BINDING_1D_ARRAY, "1D array"},
      {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY, "2D array"},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, "rectangle"},
      {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, "cube map"},
      {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER, "buffer"},
      {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE, "2D multisample"}};
  return targets;
}

// The combined limit spans the units of all shader stages, not the fragment stage alone.
int glTextureUnits() { return glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS); }

}  // namespace host
