/*
 * Compares the current context with the default state and turns the differences into lines of
 * text. Framebuffers and viewport are held against the caller's values, the other fields against
 * the shared table, and then the texture units are visited one at a time. The check switches the
 * active unit while it runs and puts it back, and it takes a pending GL error off the context.
 */
#include "host/gl_state.h"

#include <sstream>

#include "host/gl.h"
#include "host/gl_state_fields.h"

namespace host {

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

  expect("draw framebuffer", glInteger(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fbo));
  expect("read framebuffer", glInteger(GL_READ_FRAMEBUFFER_BINDING), GLint(fbo));
  Viewport vp = currentViewport();
  if (!(vp == viewport)) {
    std::ostringstream s;
    s << "viewport is " << vp.x << "," << vp.y << "," << vp.width << "x" << vp.height << ", expected "
      << viewport.x << "," << viewport.y << "," << viewport.width << "x" << viewport.height;
    out.push_back(s.str());
  }
  for (const GLStateField& f : glStateFields()) {
    const int got = f.read();
    if (got == f.defaultValue) continue;
    switch (f.says) {
      case GLStateField::Says::Value: expect(f.name, got, f.defaultValue); break;
      case GLStateField::Says::Enabled: out.push_back(std::string(f.name) + " is enabled"); break;
      case GLStateField::Says::Off: out.push_back(std::string(f.name) + " is off"); break;
      case GLStateField::Says::NotAllOn: out.push_back(std::string(f.name) + " is not all on"); break;
    }
  }

  // Every unit, every target: nothing bound.
  const GLint units = glTextureUnits();
  // Binding queries answer for the active unit only, so the loop has to switch units. The table
  // above has already checked the active unit as the plugin left it.
  const GLint active = glInteger(GL_ACTIVE_TEXTURE);
  for (GLint u = 0; u < units; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    for (const GLTextureTarget& t : glTextureTargets()) {
      GLint bound = glInteger(t.binding);
      if (bound != 0) {
        std::ostringstream s;
        s << "texture " << bound << " bound to unit " << u << " (" << t.name << ")";
        out.push_back(s.str());
      }
    }
    if (glInteger(GL_SAMPLER_BINDING) != 0) out.push_back("sampler object bound to unit " + std::to_string(u));
  }
  glActiveTexture(GLenum(active));

  // Read last, so an error raised by the queries above is reported too. glGetError clears the flag
  // it returns.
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
  // The separator goes before all but the first: "a" and "b" give "a; b".
  for (const auto& v : violations) s += (s.empty() ? "" : "; ") + v;
  return s;
}

}  // namespace host
