// The physics pass writes both state targets in one draw. It must give the
// bits the earlier text gave in its two runs a frame: on a rig, frame after
// frame of a moving subject, and through plugMain, where a run whose state is
// replaced by the two runs every frame must show the same pictures. On the
// rig the frame driver's program, which reads the paired taps, must give
// those bits too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fields/colour_layers.h"
#include "fields/field_programs.h"
#include "fields/ping_pong.h"
#include "sdk/ffglex_scoped.h"
#include "sdk/gl.h"
#include "shader_texts.h"
#include "tests/fields/field_rig.h"
#include "tests/fields/physics_two_runs.h"
#include "tests/fields/probed_torvane.h"
#include "tests/support/gl_program.h"
#include "tests/support/gl_test_env.h"

namespace fieldtest {
namespace {

// A soft disc with a moving pattern inside, as the mask field carries it; or,
// `wholeFrame` ("Full Frame"), a mask of 1 everywhere under the pattern.
Image subject(int w, int h, float cx, float cy, bool wholeFrame = false) {
  Image f(w, h);
  const float aspect = float(w) / float(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const vec2 uv = f.centre(x, y);
      const float dx = (uv.x - cx) * aspect, dy = uv.y - cy;
      const float mask = wholeFrame ? 1.0f : 1.0f - ref::smoothstep(0.12f, 0.25f, std::sqrt(dx * dx + dy * dy));
      const float pattern = 0.5f + 0.3f * std::sin(60.0f * dx) * std::cos(50.0f * dy);
      f.at(x, y) = vec4(mask, mask, mask, pattern * mask);
    }
  return f;
}

// Same bits: half floats read back as floats are exact and one to one.
bool sameBits(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height &&
         std::memcmp(a.px.data(), b.px.data(), a.px.size() * sizeof(vec4)) == 0;
}

int differingTexels(const Image& a, const Image& b) {
  int n = 0;
  for (size_t i = 0; i < a.px.size(); ++i) n += std::memcmp(&a.px[i], &b.px[i], sizeof(vec4)) != 0;
  return n;
}

struct Case {
  const char* name;
  int w, h;
  float inertia, speed;  // speed in uv per frame
  float dtJitter;        // the step alternates around 1/60 by this much
  bool wholeFrame = false;  // the field of "Full Frame" instead of a subject
};

class PhysicsOneDraw : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_GL(); }
};

TEST_F(PhysicsOneDraw, BothTargetsMatchTheTwoRunsBitForBit) {
  const Case cases[] = {
      {"inertia 1, steady", 96, 54, 1.0f, 0.004f, 0.0f},
      {"inertia 2, uneven steps", 80, 61, 2.0f, 0.006f, 0.006f},
      {"inertia 0.5, fast, odd size", 67, 45, 0.5f, 0.012f, 0.002f},
      {"full frame, inertia 1", 96, 54, 1.0f, 0.004f, 0.0f, true},
      {"full frame, inertia 2, fast, uneven steps", 80, 61, 2.0f, 0.012f, 0.006f, true},
  };
  const std::string pairedText = fxfields::physicsWithPairedTaps(shader_text::physics);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassRig twoRuns(kPhysicsTwoRunsText), oneDraw(shader_text::physics);
    PassRig taps(shader_text::physics_taps), paired(pairedText.c_str());
    ASSERT_TRUE(twoRuns.ok());
    ASSERT_TRUE(oneDraw.ok());
    ASSERT_TRUE(taps.ok());
    ASSERT_TRUE(paired.ok());
    ffglex::FFGLFBO& field = twoRuns.target(c.w, c.h, GL_RGBA16F);
    // The earlier way: a body and a spring pair, one draw into each.
    ffglex::FFGLFBO* body[2] = {&twoRuns.target(c.w, c.h, GL_RGBA16F), &twoRuns.target(c.w, c.h, GL_RGBA16F)};
    ffglex::FFGLFBO* spring[2] = {&twoRuns.target(c.w, c.h, GL_RGBA16F), &twoRuns.target(c.w, c.h, GL_RGBA16F)};
    int index = 0;
    // The frame driver's way: one pair of two layers, both written at once.
    fxfields::PingPong pair(2);
    // The frame driver's program with paired taps: its own pair and the taps.
    fxfields::PingPong pairedPair(2);
    fxfields::ColourLayers pairedTaps(2);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    ASSERT_TRUE(pair.create(c.w, c.h, GL_RGBA16F, true));
    ASSERT_TRUE(pairedPair.create(c.w, c.h, GL_RGBA16F, true));
    ASSERT_TRUE(pairedTaps.create(c.w, c.h, GL_RGBA16F));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    bool sprung = false;
    for (int frame = 0; frame < 24; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const float cx = frame < 4 ? 0.3f : 0.3f + c.speed * float(frame - 4);
      const float cy = 0.5f + 0.3f * c.speed * float(frame);
      twoRuns.update(field.GetTextureID(), subject(c.w, c.h, cx, cy, c.wholeFrame));
      const float dt = 1.0f / 60.0f + (frame % 2 ? c.dtJitter : -c.dtJitter);
      const float warm = fxpass::warm(pair.warmup);
      auto uniforms = [&](float stage) {
        return [&, stage](ffglex::FFGLShader& p) {
          p.Set("fieldTexel", 1.0f / float(c.w), 1.0f / float(c.h));
          p.Set("dt", dt);
          p.Set("warm", warm);
          p.Set("inertia", c.inertia);
          p.Set("stage", stage);
        };
      };
      for (int stage = 0; stage < 2; ++stage)
        twoRuns.run(stage == 0 ? *spring[1 - index] : *body[1 - index],
                    {{"fieldTex", field.GetTextureID()}, {"physTex", body[index]->GetTextureID()},
                     {"physVTex", spring[index]->GetTextureID()}},
                    uniforms(float(stage)));
      index = 1 - index;
      oneDraw.run(pair.nextLayers(),
                  {{"fieldTex", field.GetTextureID()},
                   {"physTex", pair.newest(fxfields::FieldSet::kDisplacement).GetTextureID()},
                   {"physVTex", pair.newest(fxfields::FieldSet::kVelocity).GetTextureID()}},
                  uniforms(1.0f));
      pair.flip();
      const GLuint pairedBody = pairedPair.newest(fxfields::FieldSet::kDisplacement).GetTextureID();
      const GLuint pairedSpring = pairedPair.newest(fxfields::FieldSet::kVelocity).GetTextureID();
      taps.run(pairedTaps.targets(),
               {{"fieldTex", field.GetTextureID()}, {"physTex", pairedBody}, {"physVTex", pairedSpring}}, {});
      paired.run(pairedPair.nextLayers(),
                 {{"fieldTex", field.GetTextureID()},
                  {"physTex", pairedBody},
                  {"physVTex", pairedSpring},
                  {"signalTapsTex", pairedTaps.layer(fxfields::FieldSet::kSignalTaps).GetTextureID()},
                  {"neighbourTapsTex", pairedTaps.layer(fxfields::FieldSet::kNeighbourTaps).GetTextureID()}},
                 uniforms(1.0f));
      pairedPair.flip();

      const Image bodyTwo = PassRig::read(*body[index]), springTwo = PassRig::read(*spring[index]);
      const Image bodyOne = PassRig::read(pair.newest(fxfields::FieldSet::kDisplacement));
      const Image springOne = PassRig::read(pair.newest(fxfields::FieldSet::kVelocity));
      ASSERT_TRUE(sameBits(bodyOne, bodyTwo)) << differingTexels(bodyOne, bodyTwo) << " body texels differ";
      ASSERT_TRUE(sameBits(springOne, springTwo)) << differingTexels(springOne, springTwo) << " spring texels differ";
      const Image bodyPaired = PassRig::read(pairedPair.newest(fxfields::FieldSet::kDisplacement));
      const Image springPaired = PassRig::read(pairedPair.newest(fxfields::FieldSet::kVelocity));
      ASSERT_TRUE(sameBits(bodyPaired, bodyTwo))
          << differingTexels(bodyPaired, bodyTwo) << " body texels differ with paired taps";
      ASSERT_TRUE(sameBits(springPaired, springTwo))
          << differingTexels(springPaired, springTwo) << " spring texels differ with paired taps";
      for (const vec4& v : bodyOne.px) sprung = sprung || v.z != 0.0f;
    }
    EXPECT_TRUE(sprung) << "the motion never drove the spring: the comparison saw only rest";
    pair.release();
    pairedPair.release();
    pairedTaps.release();
  }
}

TEST_F(PhysicsOneDraw, TheDrawLeavesOneDrawBufferOnItsFramebuffer) {
  PassRig oneDraw(shader_text::physics);
  ASSERT_TRUE(oneDraw.ok());
  fxfields::PingPong pair(2);
  ASSERT_TRUE(pair.create(32, 18, GL_RGBA16F, true));
  const GLuint field = oneDraw.upload(Image(32, 18, vec4(0.5f)));
  const fxpass::ColourTargets targets = pair.nextLayers();
  EXPECT_EQ(targets.count, 2);
  oneDraw.run(targets, {{"fieldTex", field}, {"physTex", field}, {"physVTex", field}}, [](ffglex::FFGLShader& p) {
    p.Set("fieldTexel", 1.0f / 32.0f, 1.0f / 18.0f);
    p.Set("dt", 1.0f / 60.0f);
    p.Set("warm", 1.0f);
    p.Set("inertia", 1.0f);
    p.Set("stage", 1.0f);
  });
  {
    ffglex::ScopedFBOBinding bound(targets.framebuffer);
    GLint first = 0, second = 0;
    glGetIntegerv(GL_DRAW_BUFFER0, &first);
    glGetIntegerv(GL_DRAW_BUFFER1, &second);
    EXPECT_EQ(GLenum(first), GLenum(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(GLenum(second), GLenum(GL_NONE));
  }
  GLint bound = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0) << "the pass's framebuffer stayed bound";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  pair.release();
}

// Replaces the state the frame's one draw wrote by what the two runs make of
// the same inputs (last frame's state, the newest mask field).
class TwoRunsInstead {
 public:
  void operator()(ProbedTorvane& fx) {
    if (!program_.IsReady()) {
      ASSERT_TRUE(testsupport::compileProgram(program_, shader_text::passthrough_vertex, kPhysicsTwoRunsText));
    }
    fxfields::FieldSet& f = fx.fieldSet();
    fxfields::PingPong& phys = f.phys;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int stage = 0; stage < 2; ++stage) {
      const int layer = stage == 0 ? fxfields::FieldSet::kVelocity : fxfields::FieldSet::kDisplacement;
      fxpass::run(phys.side(phys.index, layer), program_, fx.screenQuad(),
                  {{"fieldTex", f.maskField.newest().GetTextureID()},
                   {"physTex", phys.older(fxfields::FieldSet::kDisplacement).GetTextureID()},
                   {"physVTex", phys.older(fxfields::FieldSet::kVelocity).GetTextureID()}},
                  [&](ffglex::FFGLShader& p) {
                    p.Set("fieldTexel", 1.0f / float(fxframe::kFieldWidth), 1.0f / float(f.size.height));
                    p.Set("dt", fx.frameStep());
                    p.Set("warm", fxpass::warm(warmupBefore_));
                    p.Set("inertia", fx.param("Inertia"));
                    p.Set("stage", float(stage));
                  });
    }
    warmupBefore_ = phys.warmup;  // next frame's counter before its flip (the set is made once here)
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  void release() { program_.FreeGLResources(); }

 private:
  ffglex::FFGLShader program_;
  int warmupBefore_ = 2;
};

TEST_F(PhysicsOneDraw, ThePicturesThroughPlugMainAreThoseOfTheTwoRuns) {
  constexpr int kW = 320, kH = 180, kFrames = 30;
  for (float inertia : {1.0f, 2.0f}) {
    SCOPED_TRACE("Inertia " + std::to_string(inertia));
    const std::vector<ParamChange> params = {{0, kInertia, inertia}};
    host::PluginLibrary oneDrawLib, twoRunsLib, stillLib;
    useProbedTorvane(oneDrawLib, {});
    const std::vector<Pixels> oneDraw = renderFrames(oneDrawLib, kW, kH, kFrames, params);
    TwoRunsInstead twoRuns;
    useProbedTorvane(twoRunsLib, [&](ProbedTorvane& fx) { twoRuns(fx); });
    const std::vector<Pixels> twoRunFrames = renderFrames(twoRunsLib, kW, kH, kFrames, params);
    twoRuns.release();
    // Without inertia the physics does not move the picture: the frames that
    // differ from these show the state reached the pixels.
    useProbedTorvane(stillLib, {});
    const std::vector<Pixels> still = renderFrames(stillLib, kW, kH, kFrames, {{0, kInertia, 0.0f}});
    int moved = 0;
    for (int f = 0; f < kFrames; ++f) {
      ASSERT_TRUE(oneDraw[size_t(f)] == twoRunFrames[size_t(f)]) << "frame " << f;
      moved += oneDraw[size_t(f)] != still[size_t(f)];
    }
    EXPECT_GT(moved, 0) << "inertia never moved the picture: the comparison did not involve the physics";
  }
}

}  // namespace
}  // namespace fieldtest
