// Debris as a host sees it, through the built plugin (the .so here, the DLL
// under Wine). The picture is a disc with an alpha matte that moves across a
// clear frame, then leaves: the input goes transparent, the effect draws
// nothing there, and every pixel still drawn is a piece. Once the body has
// gone, frames are 1/15 s apart, the longest step the framework takes, so a
// few frames cover the pieces' lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "host/gl_census.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr uint32_t kW = 64, kH = 36;
constexpr double kFrame = 1.0 / 60.0;
enum Material { kNone = 0, kAuto = 1, kSolid = 3, kGasFire = 7 };

// An opaque bright disc moving right across a transparent frame; none when gone.
std::vector<uint8_t> picture(uint32_t w, uint32_t h, int frame, bool gone) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  if (gone) return px;
  const float cx = 0.25f + 0.012f * float(frame), cy = 0.5f, r = 0.22f, aspect = float(w) / float(h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      if (std::hypot((u - cx) * aspect, v - cy) < r) {
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = 250;
        p[1] = 220;
        p[2] = 180;
        p[3] = 255;
      }
    }
  return px;
}

// The pieces seen in one frame: every pixel drawn once the body has gone.
struct Seen {
  int pixels = 0;
  float meanY = 0.0f;  // uv, weighted by alpha
};

Seen drawn(const std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  Seen s;
  double sumY = 0.0, sumA = 0.0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int a = px[(size_t(y) * w + x) * 4 + 3];
      s.pixels += a != 0 ? 1 : 0;
      sumY += a * (y + 0.5) / h;
      sumA += a;
    }
  s.meanY = sumA > 0.0 ? float(sumY / sumA) : 0.0f;
  return s;
}

// What a frame does before it is drawn.
struct Step {
  float material = -1.0f;          // "Material" from now on (-1: unchanged)
  uint32_t width = 0, height = 0;  // a new output size (FF_RESIZE)
};

constexpr int kMoving = 20;        // frames of the moving body, 1/60 s apart
constexpr double kLongStep = 1.0 / 15.0;

class DebrisThroughThePlugin : public testenv::PluginFixture {
 protected:
  uint32_t param(const char* name) { return uint32_t(lib_.findParameter(name)); }

  host::HostSession* open(host::HostSession& s, float material, const std::vector<std::pair<const char*, float>>& settings) {
    EXPECT_TRUE(s.open(kW, kH));
    EXPECT_EQ(lib_.setParameter(s.instance(), param("Scope"), 1.0f), FF_SUCCESS);  // "Person": the matte's outline
    EXPECT_EQ(lib_.setParameter(s.instance(), param("Debris"), 1.0f), FF_SUCCESS);
    EXPECT_EQ(lib_.setParameter(s.instance(), param("Material"), material), FF_SUCCESS);
    for (const auto& p : settings) EXPECT_EQ(lib_.setParameter(s.instance(), param(p.first), p.second), FF_SUCCESS);
    return &s;
  }

  // The body moves for kMoving frames, then is gone for `after` frames.
  // Returns what is drawn in each frame after it has gone.
  std::vector<Seen> run(float material, const std::vector<std::pair<const char*, float>>& settings, int after,
                        const std::function<Step(int)>& plan = {}) {
    host::HostSession s(lib_);
    open(s, material, settings);
    uint32_t w = kW, h = kH;
    host::InputTexture input;
    std::vector<Seen> out;
    double t = 5.0;
    for (int f = 0; f < kMoving + after; ++f) {
      const bool gone = f >= kMoving;
      const Step step = plan ? plan(f) : Step{};
      if (step.material >= 0.0f) lib_.setParameter(s.instance(), param("Material"), step.material);
      if (step.width) {
        w = step.width;
        h = step.height;
        s.resize(w, h);
      }
      t += gone ? kLongStep : kFrame;
      input.upload(w, h, picture(w, h, f, gone));
      EXPECT_EQ(s.process(&input, t), FF_SUCCESS);
      if (gone) out.push_back(drawn(s.output().read(), w, h));
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return out;
  }

};

TEST_F(DebrisThroughThePlugin, DebrisZeroIsTheFrameWithoutDebrisAndAutoDiffersFromIt) {
  host::HostSession none(lib_), zero(lib_), autoOn(lib_);
  open(none, kNone, {});
  open(zero, kAuto, {{"Debris", 0.0f}});
  open(autoOn, kAuto, {});
  host::InputTexture input;
  int differing = 0;
  for (int f = 0; f < kMoving; ++f) {
    input.upload(kW, kH, picture(kW, kH, f, false));
    for (host::HostSession* s : {&none, &zero, &autoOn}) EXPECT_EQ(s->process(&input, 5.0 + f * kFrame), FF_SUCCESS);
    const std::vector<uint8_t> plain = none.output().read();
    EXPECT_TRUE(zero.output().read() == plain) << "Debris 0: no debris pass, bit-identical, frame " << f;
    differing += autoOn.output().read() == plain ? 0 : 1;
  }
  EXPECT_GT(differing, kMoving / 3) << "Auto with Debris 1 shows pieces";
  for (host::HostSession* s : {&none, &zero, &autoOn}) EXPECT_TRUE(s->violations().empty()) << s->violationText();
}

// The moment a VJ turns the debris on: its programs were begun when the
// instance was made, so no frame of the switch compiles or links one (the GL
// programs alive stay the same), and until they are ready the frame is the
// frame without debris, byte for byte, of a second instance on the same
// inputs and clock; a few frames later the pieces show. The switch comes
// once the main program's variant for the state has been linked.
TEST_F(DebrisThroughThePlugin, TurningDebrisOnCompilesNothingOnAFrameAndShowsPiecesOnceReady) {
  host::HostSession on(lib_), off(lib_);
  open(on, kAuto, {{"Debris", 0.0f}});
  open(off, kAuto, {{"Debris", 0.0f}});
  constexpr int kSwitch = 8, kBound = 16;  // pieces show within kBound frames of the switch
  host::InputTexture input;
  census::Counts settled;
  int firstShown = -1;
  for (int f = 0; f < kSwitch + kBound && firstShown < 0; ++f) {
    if (f == kSwitch) {
      settled = census::take();
      EXPECT_EQ(lib_.setParameter(on.instance(), param("Debris"), 1.0f), FF_SUCCESS);
    }
    input.upload(kW, kH, picture(kW, kH, f, false));
    for (host::HostSession* s : {&on, &off}) EXPECT_EQ(s->process(&input, 5.0 + f * kFrame), FF_SUCCESS);
    if (f < kSwitch) continue;
    EXPECT_EQ(census::take().programs, settled.programs) << "a program made on frame " << f - kSwitch << " of the switch";
    if (on.output().read() != off.output().read()) firstShown = f - kSwitch;
  }
  ASSERT_GE(firstShown, 0) << "no pieces within " << kBound << " frames of the switch";
  EXPECT_GT(firstShown, 0) << "the switch's own frame is the frame without debris";
  for (host::HostSession* s : {&on, &off}) EXPECT_TRUE(s->violations().empty()) << s->violationText();
}

TEST_F(DebrisThroughThePlugin, GasFirePiecesRiseAndDieAboveTheTop) {
  const std::vector<Seen> seen = run(kAuto, {}, 43);  // "Auto" is this effect's Gas Fire
  ASSERT_GT(seen[0].pixels, 0) << "pieces left behind by the body";
  ASSERT_GT(seen[12].pixels, 0);
  EXPECT_GT(seen[12].meanY, seen[0].meanY + 0.05f) << "they rise";
  // The last ones seen are near the top, and their longest life (2 s x 1.4)
  // is over by the last frame: all are gone.
  size_t last = 0;
  for (size_t f = 0; f < seen.size(); ++f)
    if (seen[f].pixels > 0) last = f;
  EXPECT_GT(seen[last].meanY, 0.8f);
  EXPECT_EQ(seen.back().pixels, 0);
}

TEST_F(DebrisThroughThePlugin, GroundOffLetsPiecesFallOutOfTheFrame) {
  // Either side of the floor's switch at 0.5 of "Ground".
  const std::vector<Seen> ground = run(kSolid, {{"Ground", 0.55f}}, 15),
                          noGround = run(kSolid, {{"Ground", 0.45f}}, 15);
  // One second after the body has gone:
  EXPECT_GT(ground.back().pixels, 0) << "on the floor, solid pieces stay a while";
  EXPECT_LT(ground.back().meanY, 0.2f);
  EXPECT_EQ(noGround.back().pixels, 0) << "without a floor they fell out of the frame";
}

TEST_F(DebrisThroughThePlugin, PiecesCarryOnAfterDebrisWasOffAndAfterASizeChange) {
  // Solid pieces lie on the floor for a while once the body has gone. A fresh
  // state would show none: nothing is born from an empty frame.
  const std::vector<Seen> offAndOn = run(kSolid, {}, 4, [](int f) {
    Step s;
    if (f == kMoving) s.material = kNone;
    if (f == kMoving + 3) s.material = kSolid;
    return s;
  });
  EXPECT_EQ(offAndOn[0].pixels, 0) << "off: nothing drawn";
  EXPECT_GT(offAndOn[3].pixels, 0) << "back on: the pieces are where they were";

  const std::vector<Seen> resized = run(kSolid, {}, 2, [](int f) {
    Step s;
    if (f == kMoving + 1) {
      s.width = 80;
      s.height = 40;
    }
    return s;
  });
  EXPECT_GT(resized[1].pixels, 0) << "a new size keeps the pieces in flight";

  const std::vector<Seen> fresh = run(kNone, {}, 2, [](int f) {
    Step s;
    if (f == kMoving + 1) s.material = kSolid;
    return s;
  });
  EXPECT_EQ(fresh[1].pixels, 0) << "the control: switched on with the body gone, there is nothing";
}

// Every material through the plugin: the composite as it runs against the
// full loop (FX_DEBRIS_BINS=0 when the instance is made: every pixel computes
// every piece, no bins, no piece pass), byte for byte in every frame, while
// the body sheds pieces, then while they fly, land and reach the end of their
// lives; "Material" moves on to the next one every other frame, so each of
// the ten draws pieces in flight twice over. 64 x 36 does not divide into
// whole tiles. First both instances see a clear frame until every debris
// program has had its first draw (one a frame), so both show the debris from
// the same frame on and their pieces step together.
TEST_F(DebrisThroughThePlugin, EveryMaterialIsTheFullLoopByteForByte) {
  host::HostSession full(lib_), fast(lib_);
  testenv::setEnv("FX_DEBRIS_BINS", "0");
  open(full, kGasFire, {});
  testenv::setEnv("FX_DEBRIS_BINS", nullptr);
  open(fast, kGasFire, {});
  host::InputTexture input;
  double t = 5.0;
  for (int f = 0; f < 20; ++f) {
    t += kFrame;
    input.upload(kW, kH, picture(kW, kH, f, true));
    ASSERT_EQ(full.process(&input, t), FF_SUCCESS);
    ASSERT_EQ(fast.process(&input, t), FF_SUCCESS);
  }
  std::vector<int> differing(12, 0), withPieces(12, 0);
  for (int f = 0; f < kMoving + 20; ++f) {
    const bool gone = f >= kMoving;
    const int material = 2 + (f / 2) % 10;
    for (host::HostSession* s : {&full, &fast}) lib_.setParameter(s->instance(), param("Material"), float(material));
    t += gone ? kLongStep / 2.0 : kFrame;
    input.upload(kW, kH, picture(kW, kH, f, gone));
    ASSERT_EQ(full.process(&input, t), FF_SUCCESS);
    ASSERT_EQ(fast.process(&input, t), FF_SUCCESS);
    const std::vector<uint8_t> a = full.output().read(), b = fast.output().read();
    differing[size_t(material)] += a == b ? 0 : 1;
    withPieces[size_t(material)] += gone && drawn(a, kW, kH).pixels > 0 ? 1 : 0;
  }
  for (int material = 2; material <= 11; ++material) {
    EXPECT_EQ(differing[size_t(material)], 0) << "material " << material << ": frames that differ";
    EXPECT_GT(withPieces[size_t(material)], 0) << "material " << material << ": pieces drawn once the body has gone";
  }
  for (host::HostSession* s : {&full, &fast}) EXPECT_TRUE(s->violations().empty()) << s->violationText();
}

}  // namespace
