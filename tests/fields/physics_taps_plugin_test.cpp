// The physics pass reading its paired taps (one filtered fetch where two
// sampled the same place) computes the very bits it computed with every tap
// its own fetch. The built plugin, driven through plugMain by the headless
// host, renders the same moving frames twice: as loaded, and with
// FX_NO_PAIRED_TAPS set at instantiation. After every frame the test reads
// every analysis-field texture of the instance back as stored (half floats):
// each one of the run without the taps, the physics state among them, must be
// found bit for bit in the run with them, which holds exactly the two taps
// more; and the pictures must be byte-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr uint32_t kInertia = 17, kScope = 18;  // host parameter indices
constexpr float kFullFrame = 0.0f, kPerson = 1.0f;
constexpr int kFieldWidth = 480;  // every analysis field is this wide
constexpr int kW = 320, kH = 180, kFrames = 24;
constexpr double kFirstFrameTime = 3.1, kFrameStep = 1.0 / 60.0;

// A gradient, faintly covered (alpha 0.2), with an opaque patterned disc that
// crosses it: the mask and the luminance the physics tracks both move.
std::vector<uint8_t> movingScene(int w, int h, int frame) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  const float cx = 0.25f + 0.02f * float(frame), cy = 0.45f + 0.006f * float(frame), r = 0.25f;
  const float aspect = float(w) / float(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      const float du = (u - cx) * aspect, dv = v - cy;
      const bool inside = du * du + dv * dv < r * r;
      const float alpha = inside ? 1.0f : 0.2f;
      const float shade = inside ? 0.5f + 0.4f * std::sin(40.0f * du) * std::cos(30.0f * dv) : 0.2f + 0.3f * u;
      const float straight[3] = {shade, 0.8f * shade, 0.3f + 0.4f * v};
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(std::clamp(straight[c], 0.0f, 1.0f) * alpha * 255.0f));
      p[3] = uint8_t(std::lround(alpha * 255.0f));
    }
  return px;
}

// 64-bit FNV-1a of a texture's stored bytes: two fields with the same digest
// hold the same bits.
uint64_t digest(const std::vector<uint16_t>& halves) {
  uint64_t h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(halves.data());
  for (size_t i = 0; i < halves.size() * sizeof(uint16_t); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// The digests of every analysis-field texture alive in the context (half
// float RGBA, the field's width), sorted.
std::vector<uint64_t> fieldDigests() {
  std::vector<uint64_t> found;
  std::vector<uint16_t> halves;
  for (const testenv::LiveTexture& t : testenv::liveTextures()) {
    if (t.format != GL_RGBA16F || t.width != kFieldWidth || t.height <= 0) continue;
    halves.assign(size_t(t.width) * size_t(t.height) * 4, 0);
    glBindTexture(GL_TEXTURE_2D, t.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, halves.data());
    found.push_back(digest(halves));
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  std::sort(found.begin(), found.end());
  return found;
}

struct Frame {
  std::vector<uint8_t> picture;
  std::vector<uint64_t> fields;
};

struct Case {
  const char* name;
  float scope, inertia;
};

class PhysicsPairedTaps : public testenv::PluginFixture {
 protected:
  // Every frame of a fresh instance. `ownFetches` instantiates with
  // FX_NO_PAIRED_TAPS set.
  std::vector<Frame> render(const Case& c, bool ownFetches) {
    testenv::setEnv("FX_NO_PAIRED_TAPS", ownFetches ? "1" : nullptr);
    host::HostSession s(lib_);
    const bool opened = s.open(kW, kH);
    testenv::setEnv("FX_NO_PAIRED_TAPS", nullptr);
    EXPECT_TRUE(opened) << "instantiation failed";
    if (!opened) return {};
    EXPECT_EQ(lib_.setParameter(s.instance(), kScope, c.scope), FF_SUCCESS);
    EXPECT_EQ(lib_.setParameter(s.instance(), kInertia, c.inertia), FF_SUCCESS);
    std::vector<Frame> frames;
    host::InputTexture input;
    for (int f = 0; f < kFrames; ++f) {
      input.upload(kW, kH, movingScene(kW, kH, f));
      EXPECT_EQ(s.process(&input, kFirstFrameTime + kFrameStep * f), FF_SUCCESS);
      frames.push_back(Frame{s.output().read(), fieldDigests()});
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return frames;
  }

};

// How many of `part`'s digests (with their repeats) are missing from `whole`.
size_t missing(const std::vector<uint64_t>& part, const std::vector<uint64_t>& whole) {
  std::vector<uint64_t> left;
  std::set_difference(part.begin(), part.end(), whole.begin(), whole.end(), std::back_inserter(left));
  return left.size();
}

TEST_F(PhysicsPairedTaps, EveryFieldAndPictureIsThatOfTheOwnFetches) {
  const Case cases[] = {
      {"Person", kPerson, 2.0f},
      {"Full Frame", kFullFrame, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Frame> own = render(c, true), paired = render(c, false);
    ASSERT_EQ(own.size(), size_t(kFrames));
    ASSERT_EQ(paired.size(), size_t(kFrames));
    for (int f = 0; f < kFrames; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const Frame &a = own[size_t(f)], &b = paired[size_t(f)];
      // Mask, blur, mask field pair, physics pair (two layers a side) at least.
      ASSERT_GE(a.fields.size(), size_t(8));
      EXPECT_EQ(b.fields.size(), a.fields.size() + 2) << "the run as loaded lacks the two paired taps";
      EXPECT_EQ(missing(a.fields, b.fields), size_t(0)) << "fields of the own fetches not found bit for bit";
      EXPECT_TRUE(a.picture == b.picture) << "the pictures differ";
    }
  }
}

// The fixture reaches the physics: with "Inertia" 2 the moving disc shifts
// the picture against "Inertia" 0, so the identity above covers a state that
// moves.
TEST_F(PhysicsPairedTaps, TheFixtureMovesThePhysics) {
  const std::vector<Frame> moved = render({"moved", kPerson, 2.0f}, false);
  const std::vector<Frame> still = render({"still", kPerson, 0.0f}, false);
  ASSERT_EQ(moved.size(), still.size());
  ASSERT_FALSE(moved.empty());
  EXPECT_FALSE(moved.back().picture == still.back().picture) << "inertia never moved the picture";
}

}  // namespace
