// The caller's GL state kept across a plugin call, for a host that runs the
// plugin inside a context someone else draws with (OBS, a GStreamer GL
// pipeline) and for the headless hosts alike: every field the checker reads
// (host/gl_state_fields.h) and every texture unit is saved, the context is put
// into the default state with the target framebuffer and viewport for the
// call, and the caller's state is put back afterwards. Libraries that
// remember what they last bound (libobs-opengl, GstGL) find it true again.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

class GLStateGuard {
 public:
  // Saves the current state, then binds `fbo` (draw and read) with the
  // viewport (0, 0, width, height) and the default state for everything else.
  GLStateGuard(unsigned fbo, uint32_t width, uint32_t height);
  // Restores the saved state (once; the destructor restores if not done).
  void restore();
  ~GLStateGuard() { restore(); }
  GLStateGuard(const GLStateGuard&) = delete;
  GLStateGuard& operator=(const GLStateGuard&) = delete;

 private:
  bool restored_ = false;
  int drawFbo_ = 0, readFbo_ = 0, viewport_[4] = {0, 0, 0, 0};
  std::vector<int> fields_;    // per field of glStateFields()
  std::vector<int> textures_;  // per unit, per target, then the unit's sampler
};

}  // namespace host
