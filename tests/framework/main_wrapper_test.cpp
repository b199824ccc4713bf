// The main program's wrapper around an effect, on the GPU: the coordinate the
// effect reads (generic inertia), the studio relief switch and the motion
// reveal. The assembled program of a small test effect is drawn into an
// RGBA32F target with fixture fields bound, and read back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "pass_kit/pass.h"
#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_quad.h"
#include "sdk/ffglex_scoped.h"
#include "sdk/ffglex_shader.h"
#include "sdk/gl_loader.h"
#include "shader_texts.h"
#include "tests/framework/test_effect.h"
#include "tests/support/gl_program.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr int kW = 16, kH = 8;

// An RGBA32F texture filled with one value (or per texel by a function).
struct FieldTexture {
  GLuint id = 0;
  template <class F>
  FieldTexture(int w, int h, F texel) {
    std::vector<float> data(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto v = texel(x, y);
        for (int c = 0; c < 4; ++c) data[(size_t(y) * w + x) * 4 + c] = v[c];
      }
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, data.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~FieldTexture() { glDeleteTextures(1, &id); }
};
using Texel = std::array<float, 4>;

struct Settings {
  float inertia = 0, studio3D = 0, motionMode = 0, motion = 1;
  float maxU = 1, maxV = 1;
  Texel displacement{0, 0, 0, 0};  // physField: rg velocity, ba displacement
  float trail = 0;                 // revealField.r
  float tile = 1;                  // inertiaTiles.r: whether the field can move a pixel here
};

class MainWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    ASSERT_TRUE(ffglex::ensureGLLoaded());
    quad_.Initialise();
    ASSERT_TRUE(target_.Create(kW, kH, GL_RGBA32F));
  }
  void TearDown() override {
    quad_.Release();
    target_.Release();
    program_.FreeGLResources();
  }

  // Compiles the test effect's complete program, as the plugin would.
  void compile(const std::string& effectText) {
    TestEffectRecipe recipe;
    recipe.text = effectText;
    TestEffect fx(recipe);
    ASSERT_TRUE(testsupport::compileProgram(program_, shader_text::quickstart_vertex, fx.CompleteFragmentSource()));
  }

  std::vector<Texel> draw(const Settings& s) {
    // The input: a colour ramp across x, opaque.
    FieldTexture input(kW, kH, [](int x, int y) { return Texel{(x + 0.5f) / kW, (y + 0.5f) / kH, 0.25f, 1.0f}; });
    FieldTexture mask(4, 4, [](int, int) { return Texel{0, 0, 0, 0}; });
    FieldTexture phys(4, 4, [&](int, int) { return s.displacement; });
    FieldTexture reveal(4, 4, [&](int, int) { return Texel{s.trail, 0, 0, 1}; });
    FieldTexture tiles(60, 30, [&](int, int) { return Texel{s.tile, 0, 0, 1}; });
    // The disc's two-channel copy of the displacement, as the plugin draws it.
    FieldTexture disc(4, 4, [&](int, int) { return Texel{s.displacement[2], s.displacement[3], 0, 1}; });
    fxpass::run(target_, program_, quad_,
                {{"inputTexture", input.id},
                 {"maskField", mask.id},
                 {"physField", phys.id},
                 {"revealField", reveal.id},
                 {"inertiaTiles", tiles.id},
                 {"fxDiscField", disc.id}},
                [&](ffglex::FFGLShader& p) {
                  p.Set("maxUV", s.maxU, s.maxV);
                  p.Set("resolution", float(kW), float(kH));
                  p.Set("fieldTexel", 1.0f / 480, 1.0f / 240);
                  p.Set("fxInertiaPre", 0.0f);
                  p.Set("Inertia", s.inertia);
                  p.Set("Studio_3D", s.studio3D);
                  p.Set("Motion_Mode", s.motionMode);
                  p.Set("Motion", s.motion);
                });
    std::vector<Texel> out(size_t(kW) * kH);
    ffglex::ScopedFBOBinding read(target_.GetGLID());
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, out.data());
    return out;
  }

  ffglex::FFGLScreenQuad quad_;
  ffglex::FFGLFBO target_;
  ffglex::FFGLShader program_;
};

// The effect shows the coordinate it reads.
const char* const kShowCoordinate = "void main()\n{\n\tfragColor = vec4(i_uv, 0.0, 1.0);\n}\n";

TEST_F(MainWrapper, TheCoordinateTheEffectReads) {
  compile(kShowCoordinate);
  const struct {
    const char* what;
    float inertia;
    Texel displacement;
    float expectX, expectY;  // the shift of the coordinate, in uv
    float tile = 1;          // the inertia tiles' word for every pixel
  } cases[] = {
      {"Inertia 0 reads i_uv exactly", 0.0f, {0, 0, 0.3f, 0.2f}, 0, 0},
      {"a displacement of length 0.001 moves nothing", 1.0f, {0, 0, 0.0006f, 0.0008f}, 0, 0},
      {"one of length 0.1 is limited to 0.02", 1.0f, {0, 0, 0.06f, 0.08f}, -0.012f, -0.016f},
      {"and scaled by Inertia", 2.0f, {0, 0, 0.06f, 0.08f}, -0.024f, -0.032f},
      {"velocity alone moves nothing", 1.0f, {0.5f, 0.5f, 0, 0}, 0, 0},
      {"where the tiles say the field cannot move a pixel the disc is not taken", 1.0f, {0, 0, 0.06f, 0.08f}, 0, 0, 0},
  };
  Settings s;
  s.maxU = 0.5f;  // the input texture is larger than the picture
  s.maxV = 0.75f;
  for (const auto& c : cases) {
    s.inertia = c.inertia;
    s.displacement = c.displacement;
    s.tile = c.tile;
    const auto out = draw(s);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Texel& t = out[size_t(y) * kW + x];
        // i_uv is the quad's uv times maxUV, interpolated at pixel centres.
        const float u = (x + 0.5f) / kW * s.maxU, v = (y + 0.5f) / kH * s.maxV;
        const float eu = u + c.expectX * s.maxU, ev = v + c.expectY * s.maxV;
        // Interpolation and the limit's division round in the last bits.
        EXPECT_NEAR(t[0], eu, 2e-6f) << c.what << " at " << x << "," << y;
        EXPECT_NEAR(t[1], ev, 2e-6f) << c.what << " at " << x << "," << y;
      }
  }
}

TEST_F(MainWrapper, StudioReliefRunsOnlyAbove0_001) {
  compile("void main()\n{\n\tfragColor = vec4(0.6, 0.2, 0.1, 1.0);\n}\n");
  Settings s;
  s.studio3D = 0.001f;
  for (const Texel& t : draw(s)) {
    EXPECT_EQ(t[0], 0.6f);
    EXPECT_EQ(t[1], 0.2f);
    EXPECT_EQ(t[2], 0.1f);
  }
  // A little above it (relief 0.9 x 0.002, itself above the relief's own
  // 0.001 cut) the relief relights the colour, if only a little.
  s.studio3D = 0.002f;
  float largest = 0;
  for (const Texel& t : draw(s)) largest = std::max({largest, std::fabs(t[0] - 0.6f), std::fabs(t[1] - 0.2f)});
  EXPECT_GT(largest, 1e-5f);
}

TEST_F(MainWrapper, MotionRevealOverAStillTrailShowsTheInput) {
  compile("void main()\n{\n\tfragColor = vec4(0.9, 0.1, 0.8, 1.0);\n}\n");
  Settings s;
  s.motionMode = 1;
  s.motion = 1;
  s.trail = 0;
  auto out = draw(s);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Texel& t = out[size_t(y) * kW + x];
      EXPECT_NEAR(t[0], (x + 0.5f) / kW, 1e-5f) << "the input, not the effect";
      EXPECT_NEAR(t[2], 0.25f, 1e-5f);
    }
  // A full trail shows the effect; "Motion" 0.5 over a still trail blends halfway.
  s.trail = 1;
  for (const Texel& t : draw(s)) EXPECT_NEAR(t[2], 0.8f, 1e-5f);
  s.trail = 0;
  s.motion = 0.5f;
  out = draw(s);
  EXPECT_NEAR(out[0][2], 0.5f * 0.25f + 0.5f * 0.8f, 1e-5f);
  // "No Motion" leaves the effect alone.
  s.motionMode = 0;
  for (const Texel& t : draw(s)) EXPECT_NEAR(t[2], 0.8f, 1e-6f);
}

}  // namespace
