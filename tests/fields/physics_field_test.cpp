// The physics pass and the inertia low-pass on small fields: a subject at
// rest, one that starts moving, a spring without drive, a signal with nothing
// to track. Every frame of every sequence is also checked against the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sdk/gl.h"
#include "shader_texts.h"
#include "tests/fields/field_reference.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/tolerances.h"

namespace fieldtest {
namespace {

constexpr float kPi = 3.14159265f;

// A round subject of radius 0.2 (in picture heights) with a soft edge, centred
// at (cx, cy) in uv, on a field of square texels. Its luminance carries a
// pattern that moves with it, so the inside has structure to track.
Image subjectField(int w, int h, float cx, float cy) {
  Image f(w, h);
  const float aspect = float(w) / float(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const vec2 uv = f.centre(x, y);
      const float dx = (uv.x - cx) * aspect, dy = uv.y - cy;
      const float mask = 1.0f - ref::smoothstep(0.14f, 0.26f, std::sqrt(dx * dx + dy * dy));
      const float pattern = 0.5f + 0.3f * std::sin(2.0f * kPi * dx / 0.1f) * std::sin(2.0f * kPi * dy / 0.1f);
      f.at(x, y) = vec4(mask, mask, mask, pattern * mask);
    }
  return f;
}

// Tolerances against the model, per output. The state is GL_RGBA16F, which
// Mesa fills by truncation: a value loses up to 2^-11 of itself; twice that
// leaves room for the GPU's float rounding (tolerance::kRGBA16FRelative). The
// absolute floors cover what is too small to be relative: the filtering
// weights, which even at a texel's centre are off by up to a few 1e-6 on this
// size of target, times the differences between neighbours, and the sums of
// the flow window.
bool closeEnough(float got, float expected, float absolute) {
  return std::fabs(got - expected) <= absolute + std::fabs(expected) * tolerance::kRGBA16FRelative;
}

constexpr float kVelocityFloor = 2e-4f;      // uv per second
constexpr float kDisplacementFloor = 2e-5f;  // uv
constexpr float kSignalFloor = 1e-5f;        // the recorded mask blur and luminance

// The physics pass run frame after frame as the frame driver runs it: both
// runs read last frame's state and write the other member of each pair.
class PhysicsRun {
 public:
  PhysicsRun(int w, int h) : w_(w), h_(h) {
    field_ = &rig_.target(w, h, GL_RGBA16F);  // the mask field is half float too
    for (int i = 0; i < 2; ++i) {
      body_[i] = &rig_.target(w, h, GL_RGBA16F);
      spring_[i] = &rig_.target(w, h, GL_RGBA16F);
    }
  }
  bool ok() const { return rig_.ok(); }

  // Replaces the newest state (made cleared to 0, like the frame driver's).
  void setState(const Image& body, const Image& spring) {
    rig_.update(body_[index_]->GetTextureID(), body);
    rig_.update(spring_[index_]->GetTextureID(), spring);
  }

  // One frame. Compares both runs with the model on exactly the state and
  // field they read; false (with a message) when they differ.
  ::testing::AssertionResult step(const Image& field, const PhysicsUniforms& u) {
    rig_.update(field_->GetTextureID(), field);
    const Image seen = PassRig::read(*field_), bodyBefore = PassRig::read(*body_[index_]),
                springBefore = PassRig::read(*spring_[index_]);
    for (int stage = 0; stage < 2; ++stage) {
      ffglex::FFGLFBO& target = stage == 0 ? *spring_[1 - index_] : *body_[1 - index_];
      rig_.run(target,
               {{"fieldTex", field_->GetTextureID()}, {"physTex", body_[index_]->GetTextureID()},
                {"physVTex", spring_[index_]->GetTextureID()}},
               [&](ffglex::FFGLShader& p) {
                 p.Set("fieldTexel", 1.0f / float(w_), 1.0f / float(h_));
                 p.Set("dt", u.dt);
                 p.Set("warm", u.warm);
                 p.Set("inertia", u.inertia);
                 p.Set("stage", float(stage));
               });
    }
    index_ = 1 - index_;
    body = PassRig::read(*body_[index_]);
    spring = PassRig::read(*spring_[index_]);

    Image bodyModel, springModel;
    physicsPass(seen, bodyBefore, springBefore, u, &bodyModel, &springModel);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const vec4 b = body.at(x, y), bm = bodyModel.at(x, y), s = spring.at(x, y), sm = springModel.at(x, y);
        const bool same = closeEnough(b.x, bm.x, kVelocityFloor) && closeEnough(b.y, bm.y, kVelocityFloor) &&
                          closeEnough(b.z, bm.z, kDisplacementFloor) && closeEnough(b.w, bm.w, kDisplacementFloor) &&
                          closeEnough(s.x, sm.x, kVelocityFloor) && closeEnough(s.y, sm.y, kVelocityFloor) &&
                          closeEnough(s.z, sm.z, kSignalFloor) && closeEnough(s.w, sm.w, kSignalFloor);
        if (!same)
          return ::testing::AssertionFailure()
                 << "at " << x << ", " << y << ": body (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w
                 << ") model (" << bm.x << ", " << bm.y << ", " << bm.z << ", " << bm.w << "); spring (" << s.x
                 << ", " << s.y << ", " << s.z << ", " << s.w << ") model (" << sm.x << ", " << sm.y << ", " << sm.z
                 << ", " << sm.w << ")";
      }
    return ::testing::AssertionSuccess();
  }

  Image body, spring;  // the state just written

 private:
  PassRig rig_{shader_text::physics};
  int w_, h_;
  ffglex::FFGLFBO* field_ = nullptr;
  ffglex::FFGLFBO* body_[2] = {nullptr, nullptr};
  ffglex::FFGLFBO* spring_[2] = {nullptr, nullptr};
  int index_ = 0;
};

// The frame driver's warm-up: warm is 0 for the first two frames.
float warmAt(int frame) { return frame < 2 ? 0.0f : 1.0f; }

// Mean of a channel over the texels where the subject is (mask above 0.5).
float meanInside(const Image& state, const Image& field, int c) {
  float sum = 0.0f;
  int n = 0;
  for (size_t i = 0; i < state.px.size(); ++i)
    if (field.px[i].x > 0.5f) {
      sum += channel(state.px[i], c);
      ++n;
    }
  return n ? sum / float(n) : 0.0f;
}

float largest(const Image& state, int c) {
  float m = 0.0f;
  for (const vec4& v : state.px) m = std::max(m, std::fabs(channel(v, c)));
  return m;
}

class PhysicsPass : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_GL(); }
  static constexpr int kW = 72, kH = 48;
};

TEST_F(PhysicsPass, AStillSubjectStaysAtRest) {
  PhysicsRun run(kW, kH);
  ASSERT_TRUE(run.ok());
  const Image field = subjectField(kW, kH, 0.5f, 0.5f);
  for (int frame = 0; frame < 40; ++frame) {
    PhysicsUniforms u;
    u.warm = warmAt(frame);
    ASSERT_TRUE(run.step(field, u)) << "frame " << frame;
    // No change between frames: no flow, no velocity, no drive; exactly 0.
    ASSERT_EQ(largest(run.body, 0), 0.0f) << "velocity x, frame " << frame;
    ASSERT_EQ(largest(run.body, 1), 0.0f) << "velocity y, frame " << frame;
    ASSERT_EQ(largest(run.body, 2), 0.0f) << "displacement x, frame " << frame;
    ASSERT_EQ(largest(run.body, 3), 0.0f) << "displacement y, frame " << frame;
    ASSERT_EQ(largest(run.spring, 0), 0.0f) << "spring velocity, frame " << frame;
  }
}

struct StartCase {
  const char* name;
  float inertia;
};

TEST_F(PhysicsPass, ASubjectThatStartsMovingRightPushesTheSpringBackAndItSwingsThrough) {
  const float speed = 0.15f;  // uv per second, to the right
  const float dt = 1.0f / 60.0f;
  for (const StartCase& c : {StartCase{"Inertia 1", 1.0f}, StartCase{"Inertia 0", 0.0f}}) {
    SCOPED_TRACE(c.name);
    PhysicsRun run(kW, kH);
    ASSERT_TRUE(run.ok());
    float cx = 0.3f;
    float lowest = 0.0f, highestAfterLowest = -1.0f, largestD = 0.0f, speedSeen = 0.0f;
    int lowestFrame = -1;
    for (int frame = 0; frame < 80; ++frame) {
      if (frame >= 20) cx += speed * dt;  // at rest for 20 frames, then moving at constant speed
      const Image field = subjectField(kW, kH, cx, 0.5f);
      PhysicsUniforms u;
      u.dt = dt;
      u.warm = warmAt(frame);
      u.inertia = c.inertia;
      ASSERT_TRUE(run.step(field, u)) << "frame " << frame;
      const float d = meanInside(run.body, field, 2);
      largestD = std::max({largestD, largest(run.body, 2), largest(run.body, 3)});
      if (d < lowest) {
        lowest = d;
        lowestFrame = frame;
        highestAfterLowest = d;
      }
      highestAfterLowest = std::max(highestAfterLowest, d);
      speedSeen = meanInside(run.body, field, 0);
      if (frame < 20) {
        ASSERT_EQ(largest(run.body, 2), 0.0f) << "moved before the subject did, frame " << frame;
      }
    }
    std::printf("[ measured ] %s: lowest mean displacement %.5f uv at frame %d, highest after it %.5f uv, largest "
                "%.5f uv, body speed %.4f uv/s\n",
                c.name, lowest, lowestFrame, highestAfterLowest, largestD, speedSeen);
    // The flow measures the body's speed (the regularised solve and the
    // persistence shave off a little).
    EXPECT_GT(speedSeen, 0.6f * speed);
    EXPECT_LT(speedSeen, 1.1f * speed);
    EXPECT_LE(largestD, 0.08f) << "displacement beyond its limit";
    if (c.inertia > 0.0f) {
      EXPECT_GE(lowestFrame, 20) << "pushed back only once moving";
      EXPECT_LT(lowest, -0.01f) << "the body's acceleration pushes the spring to negative x";
      EXPECT_GT(highestAfterLowest, 0.002f) << "the spring swings back past rest";
    } else {
      EXPECT_EQ(largestD, 0.0f) << "no drive without inertia";
      EXPECT_EQ(largest(run.spring, 0), 0.0f);
    }
  }
}

TEST_F(PhysicsPass, WithoutDriveADisplacementDecays) {
  PhysicsRun run(kW, kH);
  ASSERT_TRUE(run.ok());
  const Image field = subjectField(kW, kH, 0.5f, 0.5f);  // still: no acceleration
  run.setState(Image(kW, kH, vec4(0.0f, 0.0f, 0.05f, -0.03f)), Image(kW, kH, vec4(0.2f, 0.1f, 0.0f, 0.0f)));
  float first = 0.0f;
  bool crossed = false;
  for (int frame = 0; frame < 120; ++frame) {
    PhysicsUniforms u;
    u.inertia = 0.0f;
    ASSERT_TRUE(run.step(field, u)) << "frame " << frame;
    const float d = run.body.at(kW / 2, kH / 2).z;
    if (frame == 0) first = d;
    crossed = crossed || d < 0.0f;
  }
  EXPECT_GT(first, 0.05f) << "the spring velocity carries it on at first";
  EXPECT_TRUE(crossed) << "an underdamped spring swings through rest";
  // Damping ratio 0.35 at 1.6 Hz: the envelope falls by e^-7 in two seconds.
  EXPECT_LT(largest(run.body, 2), 0.05f * 2e-3f);
  EXPECT_LT(largest(run.body, 3), 0.05f * 2e-3f);
}

TEST_F(PhysicsPass, AUniformSignalAddsNoFlow) {
  PhysicsRun run(kW, kH);
  ASSERT_TRUE(run.ok());
  const vec2 v0(0.3f, -0.2f);
  run.setState(Image(kW, kH, vec4(v0.x, v0.y, 0.0f, 0.0f)), Image(kW, kH, vec4(0.0f, 0.0f, 1.0f, 0.4f)));
  for (int frame = 0; frame < 10; ++frame) {
    const Image before = run.body;
    // "Full Frame": the mask and its blurs are 1 everywhere; the picture's
    // brightness changes every frame, with nothing in it to track.
    const float luminance = 0.4f + 0.05f * float(frame % 2 == 0 ? 1 : -1);
    PhysicsUniforms u;
    ASSERT_TRUE(run.step(Image(kW, kH, vec4(1.0f, 1.0f, 1.0f, luminance)), u)) << "frame " << frame;
    // Only the persistence inside the body: keep = exp(-1.5 dt) per frame.
    const vec2 expected = (frame == 0 ? v0 : before.at(0, 0).xy()) * std::exp(-1.5f * u.dt);
    for (const vec4& v : run.body.px) {
      // Half-float velocities below 0.5 are truncated to steps of 2^-12; the
      // starting state was truncated once more on its way in.
      ASSERT_NEAR(v.x, expected.x, 2.0f / 4096.0f) << "frame " << frame;
      ASSERT_NEAR(v.y, expected.y, 2.0f / 4096.0f) << "frame " << frame;
    }
  }
}

TEST_F(PhysicsPass, WarmUpStartsAtRestAndRecordsTheSignal) {
  PhysicsRun run(kW, kH);
  ASSERT_TRUE(run.ok());
  run.setState(Image(kW, kH, vec4(0.5f, 0.5f, 0.04f, 0.04f)), Image(kW, kH, vec4(0.3f, 0.3f, 0.2f, 0.1f)));
  const Image field = subjectField(kW, kH, 0.4f, 0.5f);
  PhysicsUniforms u;
  u.warm = 0.0f;
  ASSERT_TRUE(run.step(field, u));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(largest(run.body, c), 0.0f) << "body channel " << c;
  for (int c = 0; c < 2; ++c) EXPECT_EQ(largest(run.spring, c), 0.0f) << "spring channel " << c;
  // The tracking signal of this frame is kept for the next frame's derivative.
  const vec4 centre = run.spring.at(kW * 4 / 10, kH / 2);
  EXPECT_NEAR(centre.z, field.at(kW * 4 / 10, kH / 2).y, 1.0f / 2048.0f);
  EXPECT_NEAR(centre.w, field.at(kW * 4 / 10, kH / 2).w, 1.0f / 2048.0f);
}

// The spring velocity against the model where it is fastest and past its
// bound. The fastest the inputs in range drive it: the body's velocity at the
// flow's limit of 4 uv/s and braking, so the acceleration sits at its clamp
// of 6 uv/s^2, with "Inertia" 2 (a drive of 36) and the displacement at its
// limit on the side that adds to it (101 x 0.08), at the longest step: the
// spring velocity then holds near (36 + 8.08) / (2 x 0.35 x sqrt(101)) = 6.27
// uv/s. Past that, a state no input gives (a spoilt frame) is bounded to 64.
TEST_F(PhysicsPass, TheSpringVelocityAtTheFastestDriveAndBeyondItsBound) {
  const struct {
    const char* name;
    vec4 body, spring;  // the state before: velocity and displacement; spring velocity
    float dt, inertia;
    float fastest;  // what the spring velocity reaches in the first frame, at least
    float bound;    // and at most
  } cases[] = {
      {"the fastest drive in range", vec4(4.0f, -4.0f, -0.08f, 0.08f), vec4(6.2f, -6.2f, 0.0f, 0.0f), 1.0f / 15.0f,
       2.0f, 6.0f, 6.3f},
      {"a state beyond the bound", vec4(0.0f), vec4(500.0f, -10000.0f, 0.0f, 0.0f), 1.0f / 60.0f, 1.0f, 64.0f,
       64.0f},
  };
  // An empty field: nothing to track, every texel the same.
  const Image field(kW, kH, vec4(0.0f));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsRun run(kW, kH);
    ASSERT_TRUE(run.ok());
    run.setState(Image(kW, kH, c.body), Image(kW, kH, c.spring));
    for (int frame = 0; frame < 4; ++frame) {
      PhysicsUniforms u;
      u.dt = c.dt;
      u.inertia = c.inertia;
      ASSERT_TRUE(run.step(field, u)) << "frame " << frame;
      if (frame == 0) {
        for (int k = 0; k < 2; ++k) {
          EXPECT_GE(largest(run.spring, k), c.fastest) << "spring velocity " << k;
          EXPECT_LE(largest(run.spring, k), c.bound) << "spring velocity " << k;
        }
      }
    }
  }
}

// ---- inertia low-pass -------------------------------------------------------------

TEST_F(PhysicsPass, InertiaLowPassAveragesTheDisc) {
  PassRig rig(shader_text::inertia_pre);
  ASSERT_TRUE(rig.ok());
  const int w = 48, h = 27;
  // A smooth displacement field, as the spring makes it.
  Image phys(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const vec2 uv = phys.centre(x, y);
      phys.at(x, y) = vec4(0.7f, -0.3f, 0.06f * std::sin(5.0f * uv.x + 2.0f * uv.y), 0.05f * std::cos(7.0f * uv.y) - 0.02f * uv.x);
    }
  const GLuint tex = rig.upload(phys);
  ffglex::FFGLFBO& out = rig.target(w, h, GL_RGBA16F);
  for (float aspYX : {1.0f, 9.0f / 16.0f, 16.0f / 9.0f}) {
    SCOPED_TRACE("aspYX " + std::to_string(aspYX));
    const Image got = rig.run(out, {{"physTex", tex}}, [&](ffglex::FFGLShader& p) { p.Set("aspYX", aspYX); });
    int x = 0, y = 0;
    // Displacements up to 0.08 in half floats: within 2^-15 of themselves.
    EXPECT_LE(maxDifference(got, inertiaPrePass(phys, aspYX), -1, &x, &y), 1e-4f) << "at " << x << ", " << y;
  }
  // A uniform displacement stays what it is: the weights add up to the divisor.
  const Image uniform(w, h, vec4(0.0f, 0.0f, 0.03f, -0.05f));
  const Image got = rig.run(out, {{"physTex", rig.upload(uniform)}}, [&](ffglex::FFGLShader& p) { p.Set("aspYX", 0.5625f); });
  for (const vec4& v : got.px) {
    ASSERT_NEAR(v.x, 0.03f, 1e-4f);
    ASSERT_NEAR(v.y, -0.05f, 1e-4f);
    ASSERT_NEAR(v.z, 0.0f, 1e-4f);
    ASSERT_NEAR(v.w, 1.0f, 1e-4f);
  }
}

}  // namespace
}  // namespace fieldtest
