// Main-program variants as a host sees them: a variant draws exactly the bytes
// the general program draws, for every parameter state that selects one; a
// parameter change never compiles on the frame it arrives; a fader sweeping
// through states compiles nothing; the variants an instance keeps are bounded.
// Two slots of the same plugin on one context: one kept on the general
// program (FX_MAIN_VARIANTS=0 when it is instantiated), one free to switch.
// Whether a variant was linked is read from the GL objects alive on the
// context, which works the same for both binaries.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "host/gl_census.h"
#include "tests/support/gl_test_env.h"

namespace {

using Settings = std::vector<std::pair<std::string, float>>;

// A state must hold three frames before its variant is compiled and the
// compile is collected on the next frame: from the sixth frame on a slot draws
// with its variant.
constexpr int kFrames = 7;

// A textured, coloured picture with an opaque disc that moves to the right a
// few pixels a frame (a person for the mask, motion for the reveal and the
// inertia spring) over a half-transparent ground.
std::vector<uint8_t> scene(int w, int h, int frame) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  const float cx = 0.3f * float(w) + 4.0f * float(frame), cy = 0.45f * float(h), r = 0.22f * float(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = float(x) / float(w), v = float(y) / float(h);
      const bool in = std::hypot(float(x) - cx, float(y) - cy) < r;
      const float a = in ? 1.0f : 0.5f;
      const float k = 0.5f + 0.45f * std::sin(9.0f * u + 5.0f * v) * std::cos(7.0f * v);
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(255.0f * a * (in ? 0.95f : k));
      p[1] = uint8_t(255.0f * a * (in ? 0.8f * k : 0.6f * u));
      p[2] = uint8_t(255.0f * a * (in ? 0.3f : 0.4f * v));
      p[3] = uint8_t(255.0f * a);
    }
  return px;
}

class MainVariants : public testenv::PluginFixture {
 protected:
  void apply(host::HostSession& s, const Settings& settings) {
    for (const auto& p : settings) {
      const int index = lib_.findParameter(p.first);
      ASSERT_GE(index, 0) << p.first;
      EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(index), p.second), FF_SUCCESS) << p.first;
    }
  }

  // Opens a slot; `general` keeps it on the general program for its life.
  void open(host::HostSession& s, int w, int h, bool general) {
    testenv::setEnv("FX_MAIN_VARIANTS", general ? "0" : nullptr);
    ASSERT_TRUE(s.open(uint32_t(w), uint32_t(h)));
    testenv::setEnv("FX_MAIN_VARIANTS", nullptr);
  }

  // One frame of the scene; the output's bytes.
  std::vector<uint8_t> frame(host::HostSession& s, host::InputTexture& input, int w, int h, int f, bool padded) {
    const std::vector<uint8_t> px = scene(w, h, f);
    if (padded) {
      input.upload(uint32_t(w), uint32_t(h), px, uint32_t(w + 37), uint32_t(h + 21));
    } else {
      input.upload(uint32_t(w), uint32_t(h), px);
    }
    EXPECT_EQ(s.process(&input, 5.0 + f / 30.0), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return s.output().read();
  }

};

struct IdentityCase {
  const char* name;
  int width, height;
  Settings settings;
  bool padded = false;
};

// Every switch a variant can leave code out for, on and off, and the sizes
// that choose the inertia path.
const std::vector<IdentityCase> kIdentityCases = {
    {"defaults", 160, 90, {}},
    {"Blue", 160, 90, {{"Palette", 1}}},
    {"Toxic with Block 3", 160, 90, {{"Palette", 2}, {"Block", 3}}},
    {"Purple with Block 40", 160, 90, {{"Palette", 3}, {"Block", 40}}},
    {"Volume 3D", 160, 90, {{"Volume_3D", 0.8f}, {"Scope", 1}}},
    {"Volume 3D just above its switch (0.001)", 160, 90, {{"Volume_3D", 0.009f}, {"Scope", 1}}},
    {"Studio 3D", 160, 90, {{"Studio_3D", 0.7f}, {"Scope", 1}}},
    {"Studio 3D just above its switch (0.001)", 160, 90, {{"Studio_3D", 0.009f}, {"Scope", 1}}},
    {"motion reveal", 160, 90, {{"Motion_Mode", 1}, {"Motion", 1}}},
    {"person scope, Inertia 2", 160, 90, {{"Scope", 1}, {"Inertia", 2}}},
    {"Inertia 0", 160, 90, {{"Inertia", 0}}},
    {"padded input", 160, 90, {{"Scope", 1}, {"Volume_3D", 0.5f}}, true},
    {"1280x720", 1280, 720, {{"Scope", 1}, {"Studio_3D", 0.4f}}},
    {"above 4 Mpx: the low-passed inertia field", 2400, 1800, {{"Scope", 1}, {"Inertia", 2}}},
};

TEST_F(MainVariants, AVariantDrawsTheGeneralProgramsBytes) {
  for (const IdentityCase& c : kIdentityCases) {
    SCOPED_TRACE(c.name);
    host::HostSession general(lib_), variant(lib_);
    open(general, c.width, c.height, true);
    open(variant, c.width, c.height, false);
    apply(general, c.settings);
    apply(variant, c.settings);
    host::InputTexture input;
    std::vector<std::vector<uint8_t>> expected;
    for (int f = 0; f < kFrames; ++f) expected.push_back(frame(general, input, c.width, c.height, f, c.padded));
    const int programsBefore = census::take().programs;
    for (int f = 0; f < kFrames; ++f) {
      const std::vector<uint8_t> got = frame(variant, input, c.width, c.height, f, c.padded);
      size_t differing = 0;
      for (size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[size_t(f)][i] ? 1 : 0;
      EXPECT_EQ(differing, 0u) << "frame " << f << ": bytes differ";
    }
    EXPECT_EQ(census::take().programs, programsBefore + 1) << "the variant slot linked its variant";
    variant.close();
    general.close();
  }
}

TEST_F(MainVariants, AParameterChangeCompilesNothingOnItsFrameAndASweepCompilesNothing) {
  const int w = 96, h = 54;
  host::HostSession s(lib_);
  open(s, w, h, false);
  host::InputTexture input;
  int f = 0;
  for (; f < kFrames; ++f) frame(s, input, w, h, f, false);
  const census::Counts settled = census::take();

  // The palette moves every frame, as a fader dragged across its options: each
  // frame is a new state, none holds, nothing is compiled.
  for (int k = 0; k < 8; ++k, ++f) {
    apply(s, {{"Palette", float((k + 1) % 4)}});
    frame(s, input, w, h, f, false);
    EXPECT_TRUE(census::take() == settled) << "frame " << k << " of the sweep: " << census::take().text();
  }

  // Then it rests on one value: the frames until it has held compile nothing,
  // and its variant follows.
  // Each frame's time, read back included, is printed: the compile's frame and
  // the variant's first draw are where a driver without parallel compilation
  // shows its cost. Figures only.
  std::string times;
  auto timedFrame = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    frame(s, input, w, h, f++, false);
    times += " " + std::to_string(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()).substr(0, 5);
  };
  apply(s, {{"Palette", 2}});
  for (int k = 0; k < 3; ++k) {
    timedFrame();
    EXPECT_TRUE(census::take() == settled) << "frame " << k << " after the change: " << census::take().text();
  }
  for (int k = 0; k < 4; ++k) timedFrame();
  EXPECT_EQ(census::take().programs, settled.programs + 1) << "the held state's variant was linked";
  std::printf("[ measured ] ms per frame after a change (held 3, compile, first variant draw, then steady):%s\n",
              times.c_str());
  s.close();
}

TEST_F(MainVariants, AnInstanceKeepsAtMostFourVariants) {
  const int w = 64, h = 36;
  host::HostSession s(lib_);
  open(s, w, h, false);
  host::InputTexture input;
  int f = 0;
  frame(s, input, w, h, f++, false);
  const int base = census::take().programs;
  int most = base;
  // Eight states, each held long enough for its variant.
  for (int state = 0; state < 8; ++state) {
    apply(s, {{"Palette", float(state % 4)}, {"Volume_3D", state < 4 ? 0.0f : 0.6f}});
    for (int k = 0; k < kFrames; ++k) {
      frame(s, input, w, h, f++, false);
      most = std::max(most, census::take().programs);
    }
  }
  EXPECT_EQ(most, base + 4) << "four variants linked and kept, the older ones released";
  s.close();
}

// Instances on one GL context hold at most twelve variants together: three
// instances take four each, a fourth then gets none (its frames draw with
// the general program) until one of the others closes and gives its back.
TEST_F(MainVariants, InstancesOnOneContextHoldAtMostTwelveVariants) {
  const int w = 64, h = 36;
  std::vector<std::unique_ptr<host::HostSession>> sessions;
  std::vector<host::InputTexture> inputs(4);
  for (int i = 0; i < 4; ++i) {
    sessions.push_back(std::make_unique<host::HostSession>(lib_));
    open(*sessions.back(), w, h, false);
  }
  int f = 0;
  for (int i = 0; i < 4; ++i) frame(*sessions[size_t(i)], inputs[size_t(i)], w, h, f, false);
  ++f;
  const int base = census::take().programs;
  // Four states held long enough for their variants, on instance i; the
  // instances' keys differ (a variant of one key is one program on the context).
  auto cycle = [&](int i) {
    int most = 0;
    for (int state = 0; state < 4; ++state) {
      apply(*sessions[size_t(i)],
            {{"Palette", float(state)}, {"Volume_3D", i & 1 ? 0.6f : 0.0f}, {"Studio_3D", i & 2 ? 0.7f : 0.0f}});
      for (int k = 0; k < kFrames; ++k) {
        frame(*sessions[size_t(i)], inputs[size_t(i)], w, h, f++, false);
        most = std::max(most, census::take().programs);
      }
    }
    return most;
  };
  int most = base;
  for (int i = 0; i < 4; ++i) {
    most = std::max(most, cycle(i));
    EXPECT_EQ(census::take().programs, base + 4 * std::min(i + 1, 3))
        << "after instance " << i + 1 << ": the variants the context holds";
  }
  EXPECT_EQ(most, base + 12) << "more than twelve variants on one context";
  sessions[0]->close();
  const int afterClose = census::take().programs;
  cycle(3);
  EXPECT_EQ(census::take().programs, afterClose + 4) << "the closed instance's variants were not given back to the context";
  for (size_t i = 1; i < 4; ++i) sessions[i]->close();
}

}  // namespace
