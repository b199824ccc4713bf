// The frame driver and the frame clock in a real frame, through plugMain
// in-process, with a small test effect whose picture is a uv gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "host/host_session.h"
#include "shader_texts.h"
#include "tests/framework/test_effect.h"
#include "tests/support/gl_test_env.h"

namespace {

// The clock follows the host's time in this program; read once per process.
const int kDemoClock = (setenv("FX_DEMO_CLOCK", "1", 1), 0);

const char* const kGradient =
    "void main()\n{\n"
    "\tvec2 uv = i_uv / maxUV;\n"
    "\t// every standard uniform is read, so each stays active in the program\n"
    "\tfloat used = (frame > 0 && resolution.x > 0.0 && time + deltaTime + bpm + phase > -1e9) ? 0.5 : 0.0;\n"
    "\tfragColor = vec4(uv, used, 1.0);\n}\n";

class FrameDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    (void)kDemoClock;
    lib_.attach(plugMain, SetLogCallback);
    TestEffectRecipe recipe;
    recipe.text = kGradient;
    // The driver's own work only: no analysis pass, so a hundred frames are cheap.
    recipe.programTexts = FXProgramTexts{};
    recipe.programTexts.blit = shader_text::blit;
    useTestEffect(recipe);
    input_.upload(4, 4, std::vector<uint8_t>(64, 255));
  }
  TestEffect& fx(host::HostSession& s) { return *static_cast<TestEffect*>(static_cast<CFFGLPlugin*>(s.instance())); }
  uint32_t param(const char* name) { return uint32_t(lib_.findParameter(name)); }
  float uniform(host::HostSession& s, const char* name) {
    float v = -1;
    glGetUniformfv(fx(s).mainProgram(), glGetUniformLocation(fx(s).mainProgram(), name), &v);
    return v;
  }

  host::PluginLibrary lib_;
  host::InputTexture input_;
};

TEST_F(FrameDriver, HalfScaleDrawsThroughTheReducedTargetAndTheBlitFillsTheViewport) {
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(64, 48));
  ASSERT_EQ(lib_.setParameter(s.instance(), param("Render_Scale"), 3.0f), FF_SUCCESS);  // "50%"
  s.output().clear(1, 0, 1, 1);
  ASSERT_EQ(s.process(&input_, 0.0), FF_SUCCESS);
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
  EXPECT_NE(fx(s).scaledTarget, nullptr);
  EXPECT_EQ(fx(s).scaledWidth, 32);
  EXPECT_EQ(fx(s).scaledHeight, 24);

  // Largest difference from the full-size gradient, in 8-bit steps, over every
  // pixel (a pixel the blit missed keeps the magenta clear colour).
  auto worstDifference = [&] {
    const auto px = s.output().read();
    int worst = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t* p = &px[(size_t(y) * 64 + x) * 4];
        const float u = (x + 0.5f) / 64, v = (y + 0.5f) / 48;
        worst = std::max({worst, std::abs(p[0] - int(std::lround(u * 255))),
                          std::abs(p[1] - int(std::lround(v * 255))), std::abs(p[2] - 128), std::abs(p[3] - 255)});
      }
    return worst;
  };
  // Scaled up by linear filtering: the clamped half texel at each edge of the
  // 24-texel-high picture is off by up to 1/48, plus one step of rounding.
  const int reducedWorst = worstDifference();
  EXPECT_LE(reducedWorst, 1 + int(255.0f / 48));
  EXPECT_GT(reducedWorst, 1) << "the edge texels show the picture was drawn at the reduced size";

  // At full scale the picture is drawn directly: one rounding step at most.
  ASSERT_EQ(lib_.setParameter(s.instance(), param("Render_Scale"), 1.0f), FF_SUCCESS);
  s.output().clear(1, 0, 1, 1);
  ASSERT_EQ(s.process(&input_, 0.1), FF_SUCCESS);
  EXPECT_LE(worstDifference(), 1);
}

TEST_F(FrameDriver, StabilisationRunsOnlyForAPersonScopeOrMotion) {
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(32, 32));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.process(&input_, i / 60.0), FF_SUCCESS);
  EXPECT_FALSE(fx(s).stabWasActive) << "Full Frame with motion off";
  EXPECT_EQ(fx(s).stabWidth, 0);

  lib_.setParameter(s.instance(), param("Scope"), 1.0f);  // "Person"
  ASSERT_EQ(s.process(&input_, 0.1), FF_SUCCESS);
  EXPECT_TRUE(fx(s).stabWasActive);
  EXPECT_EQ(fx(s).stabWidth, 4) << "the stabilisation size is the input's hardware size";
  EXPECT_EQ(fx(s).stabHeight, 4);

  lib_.setParameter(s.instance(), param("Scope"), 0.0f);
  ASSERT_EQ(s.process(&input_, 0.2), FF_SUCCESS);
  EXPECT_FALSE(fx(s).stabWasActive);
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
}

TEST_F(FrameDriver, AResizeRemakesTheFieldSet) {
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(64, 48));
  ASSERT_EQ(s.process(&input_, 0.0), FF_SUCCESS);
  EXPECT_EQ(fx(s).fieldWidth, 480);
  EXPECT_EQ(fx(s).fieldHeight, 360);
  ASSERT_EQ(s.resize(64, 16), FF_SUCCESS);
  ASSERT_EQ(s.process(&input_, 0.1), FF_SUCCESS);
  EXPECT_EQ(fx(s).fieldHeight, 120);
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
}

TEST_F(FrameDriver, StandardUniformsEachFrame) {
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(64, 48));
  ASSERT_EQ(s.process(&input_, 10.0), FF_SUCCESS);
  GLint frame = -1;
  glGetUniformiv(fx(s).mainProgram(), glGetUniformLocation(fx(s).mainProgram(), "frame"), &frame);
  EXPECT_EQ(frame, 1);
  EXPECT_FLOAT_EQ(uniform(s, "time"), 10.0f);
  EXPECT_FLOAT_EQ(uniform(s, "deltaTime"), 0.25f) << "the first step from 0 to 10 s is limited";
  EXPECT_FLOAT_EQ(uniform(s, "bpm"), 120.0f) << "before any beat information";
  EXPECT_FLOAT_EQ(uniform(s, "phase"), 0.0f);

  for (int i = 2; i <= 100; ++i) ASSERT_EQ(s.process(&input_, 10.0 + i * 0.01), FF_SUCCESS);
  glGetUniformiv(fx(s).mainProgram(), glGetUniformLocation(fx(s).mainProgram(), "frame"), &frame);
  EXPECT_EQ(frame, 100);
  EXPECT_NEAR(uniform(s, "deltaTime"), 0.01f, 1e-4f);

  lib_.setBeat(s.instance(), 128.0f, 0.25f);
  ASSERT_EQ(s.resize(1280, 720), FF_SUCCESS);
  ASSERT_EQ(s.process(&input_, 11.0), FF_SUCCESS);
  float res[2] = {0, 0};
  glGetUniformfv(fx(s).mainProgram(), glGetUniformLocation(fx(s).mainProgram(), "resolution"), res);
  EXPECT_EQ(res[0], 1280.0f);
  EXPECT_EQ(res[1], 720.0f);
  EXPECT_FLOAT_EQ(uniform(s, "bpm"), 128.0f);
  EXPECT_FLOAT_EQ(uniform(s, "phase"), 0.25f);
}

}  // namespace
