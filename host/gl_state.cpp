/*
 * Compares the current GL state with the defaults and writes one line of text per difference.
 * stateViolations() reads the bindings, then every texture unit, then the drawing state, and
 * collects all mismatches instead of stopping at the first. The framebuffer and viewport are
 * compared with the caller's values, the rest with fixed ones. It needs a current context, puts
 * back the active texture unit it moves, and takes a pending GL error off the context.
 */
#include "host/gl_state.h"

#include <sstream>

#include "host/gl.h"

namespace host {

namespace {
// For queries that give one value; GL_VIEWPORT gives four and needs an array. v starts at 0
// because a query that fails writes nothing.
GLint geti(GLenum pname) {
  GLint v = 0;
  glGetIntegerv(pname, &v);
  return v;
}
}  // namespace

Viewport currentViewport() {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, v);
  return {v[0], v[1], v[2], v[3]};
}

std::vector<std::string> stateViolations(unsigned fbo, const Viewport& viewport) {
  std::vector<std::string> out;
  auto expect = [&](const char* what, GLint got, GLint want) {
    if (got != want) {
      std::ostringstream s;
      s << what << " is " << got << ", expected " << want;
      out.push_back(s.str());
    }
  };
  auto expectOff = [&](const char* what, GLenum cap) {
    if (glIsEnabled(cap)) out.push_back(std::string(what) + " is enabled");
  };

  expect("draw framebuffer", geti(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fbo));
  expect("read framebuffer", geti(GL_READ_FRAMEBUFFER_BINDING), GLint(fbo));
  Viewport vp = currentViewport();
  if (!(vp == viewport)) {
    std::ostringstream s;
    s << "viewport is " << vp.x << "," << vp.y << "," << vp.width << "x" << vp.height << ", expected "
      << viewport.x << "," << viewport.y << "," << viewport.width << "x" << viewport.height;
    out.push_back(s.str());
  }
  expect("current program", geti(GL_CURRENT_PROGRAM), 0);
  // Enum values are printed in decimal: unit 2 left active reads "active texture is 33986,
  // expected 33984".
  expect("active texture", geti(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  expect("vertex array", geti(GL_VERTEX_ARRAY_BINDING), 0);
  expect("array buffer", geti(GL_ARRAY_BUFFER_BINDING), 0);
  // This binding belongs to the vertex array, so the answer is for whichever vertex array is bound
  // at this moment.
  expect("element array buffer", geti(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
  expect("uniform buffer", geti(GL_UNIFORM_BUFFER_BINDING), 0);
  expect("pixel pack buffer", geti(GL_PIXEL_PACK_BUFFER_BINDING), 0);
  expect("pixel unpack buffer", geti(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
  expect("draw indirect buffer", geti(GL_DRAW_INDIRECT_BUFFER_BINDING), 0);
  expect("renderbuffer", geti(GL_RENDERBUFFER_BINDING), 0);

  // Every unit, every target: nothing bound.
  const GLint units = geti(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
  const struct {
    GLenum binding;
    const char* name;
  } targets[] = {{GL_TEXTURE_BINDING_1D, "1D"},
                 {GL_TEXTURE_BINDING_2D, "2D"},
                 {GL_TEXTURE_BINDING_3D, "3D"},
                 {GL_TEXTURE_BINDING_1D_ARRAY, "1D array"},
                 {GL_TEXTURE_BINDING_2D_ARRAY, "2D array"},
                 {GL_TEXTURE_BINDING_RECTANGLE, "rectangle"},
                 {GL_TEXTURE_BINDING_CUBE_MAP, "cube map"},
                 {GL_TEXTURE_BINDING_BUFFER, "buffer"},
                 {GL_TEXTURE_BINDING_2D_MULTISAMPLE, "2D multisample"}};
  // Texture and sampler queries answer for the active unit only, so the loop has to switch units.
  // The unit found here is put back afterwards, even if it was not the default one.
  const GLint active = geti(GL_ACTIVE_TEXTURE);
  for (GLint u = 0; u < units; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    // A unit has a separate binding for each target, so one unit can add several lines.
    for (const auto& t : targets) {
      GLint bound = geti(t.binding);
      if (bound != 0) {
        std::ostringstream s;
        s << "texture " << bound << " bound to unit " << u << " (" << t.name << ")";
        out.push_back(s.str());
      }
    }
    // A sampler object overrides the filter and wrap settings of the texture on its unit, so one
    // left bound would change later drawing.
    if (geti(GL_SAMPLER_BINDING) != 0) out.push_back("sampler object bound to unit " + std::to_string(u));
  }
  glActiveTexture(GLenum(active));

  // Room for two values, as GL may write a front and a back mode; the first is compared.
  GLint polygon[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, polygon);
  expect("polygon mode", polygon[0], GL_FILL);
  expectOff("face culling", GL_CULL_FACE);
  expect("front face", geti(GL_FRONT_FACE), GL_CCW);
  expectOff("blending", GL_BLEND);
  expect("blend equation rgb", geti(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
  expect("blend equation alpha", geti(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
  // With GL_FUNC_ADD, one and zero make the source replace the destination. They matter although
  // blending is off, because they take effect as soon as someone enables it.
  expect("blend src rgb", geti(GL_BLEND_SRC_RGB), GL_ONE);
  expect("blend src alpha", geti(GL_BLEND_SRC_ALPHA), GL_ONE);
  expect("blend dst rgb", geti(GL_BLEND_DST_RGB), GL_ZERO);
  expect("blend dst alpha", geti(GL_BLEND_DST_ALPHA), GL_ZERO);
  expectOff("depth test", GL_DEPTH_TEST);
  expect("depth func", geti(GL_DEPTH_FUNC), GL_LESS);
  // Starts as false, so a query that writes nothing shows up as a violation.
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  if (!depthMask) out.push_back("depth mask is off");
  GLboolean colorMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  if (!(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3])) out.push_back("colour mask is not all on");
  expectOff("scissor test", GL_SCISSOR_TEST);
  expectOff("stencil test", GL_STENCIL_TEST);
  // Read last, so an error raised by one of the queries above is reported too. The call also
  // clears the flag it returns.
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    std::ostringstream s;
    s << "GL error 0x" << std::hex << err << " pending";
    out.push_back(s.str());
  }
  return out;
}

std::string describe(const std::vector<std::string>& violations) {
  std::string s;
  // The separator goes in only once s has text: "a" and "b" give "a; b", and an empty list gives
  // an empty string.
  for (const auto& v : violations) s += (s.empty() ? "" : "; ") + v;
  return s;
}

}  // namespace host
