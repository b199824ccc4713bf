/*
 * Puts a probe-carrying effect behind the in-process plugin entry points and drives it with a
 * computed scene. `useProbedTorvane` leaves the probe in file-level state, the registered factory
 * copies it into each instance it makes, and `renderFrames` then runs a host session on the
 * attached library. So `useProbedTorvane` has to come before `renderFrames`.
 */
#include "tests/fields/probed_torvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/host_session.h"
#include "sdk/plugin_registry.h"

extern "C" FFMixed plugMain(uint32_t code, FFMixed input, FFInstanceID instance);
extern "C" void SetLogCallback(FFLogFn fn);

namespace fieldtest {

namespace {
// The factory's signature has room for the new instance alone, so the probe and the flag reach it
// through these globals. A later registration leaves existing instances with their own copies.
ProbedTorvane::Probe g_probe;
bool g_readsMotion = false;

FFResult createProbed(CFFGLPlugin** instance) {
  *instance = new ProbedTorvane(g_probe, g_readsMotion);
  return FF_SUCCESS;
}
}  // namespace

void useProbedTorvane(host::PluginLibrary& library, ProbedTorvane::Probe probe, bool readsMotion) {
  g_probe = std::move(probe);
  g_readsMotion = readsMotion;
  ffgl::registerPlugin(createProbed, ffgl::PluginIdentity{"QX27", "Kelo Torvane", FF_EFFECT, 2, 1, 1, 0, "", ""});
  FFMixed none;
  none.PointerValue = nullptr;
  plugMain(FF_DEINITIALISE, none, nullptr);  // the next information query makes a new prototype
  library.attach(plugMain, SetLogCallback);
}

Pixels movingScene(int w, int h, int frame) {
  Pixels px(size_t(w) * size_t(h) * 4);
  // The centre moves 0.012 of the width per frame without wrapping, so it passes the right edge
  // after frame 62.
  const float cx = 0.25f + 0.012f * float(frame), cy = 0.5f + 0.1f * std::sin(0.2f * float(frame));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      // Scaled to units of the picture's height, so the disc stays round at any aspect.
      const float dx = (u - cx) * float(w) / float(h), dy = v - cy;
      // 1 up to radius 0.15, falling to 0 at 0.18; a distance of 0.165 gives 0.5.
      const float disc = 1.0f - std::clamp((std::sqrt(dx * dx + dy * dy) - 0.15f) / 0.03f, 0.0f, 1.0f);
      const float base = 0.15f + 0.2f * u * v;
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      // The gradient reaches almost 0.35, so the sum can near 1.15 and would overflow the byte
      // without the limit.
      p[0] = uint8_t(std::lround(255.0f * std::min(1.0f, base + 0.8f * disc)));
      p[1] = uint8_t(std::lround(255.0f * std::min(1.0f, base + 0.5f * disc)));
      p[2] = uint8_t(std::lround(255.0f * base));
      p[3] = 255;
    }
  return px;
}

std::vector<Pixels> renderFrames(host::PluginLibrary& library, int w, int h, int frames,
                                 const std::vector<ParamChange>& changes, int firstFrame,
                                 const std::function<Pixels(int, int, int)>& scene) {
  std::vector<Pixels> out;
  host::HostSession s(library);
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
  // run goes on.
  EXPECT_TRUE(s.open(uint32_t(w), uint32_t(h)));
  host::InputTexture input;
  for (int f = firstFrame; f < firstFrame + frames; ++f) {
    // The list needs no sorting; for one parameter changed twice at a frame, the later entry wins.
    // Changes before `firstFrame` are not applied.
    for (const ParamChange& c : changes)
      if (c.frame == f) {
        EXPECT_EQ(library.setParameter(s.instance(), c.index, c.value), FF_SUCCESS);
      }
    input.upload(uint32_t(w), uint32_t(h), scene(w, h, f));
    // Time follows the absolute frame number: a run starting at frame 30 begins at 10.5 s.
    EXPECT_EQ(s.process(&input, 10.0 + f / 60.0), FF_SUCCESS);
    out.push_back(s.output().read());
  }
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
  s.close();
  input.release();
  return out;
}

}  // namespace fieldtest
