// The input stabiliser's fast paths and the reveal history that counts its
// changed test, each program on its own on the test context, as the frame
// driver draws them (8-bit pictures, the framework's quad):
//   - the changed test sees this frame's picture as the 8-bit target stores
//     it: at every rounding half of every step and the floats around it;
//   - the changed test is the reveal's test of the two stored pictures, on
//     random pictures at three thresholds;
//   - the fetched stabiliser gives the filtered one's bytes at every width
//     and every height up to 2200 and at the usual picture sizes (the
//     weights of a filtered read depend on the size alone, so random bytes
//     show any trace of a neighbour);
//   - the reveal history counts the nine positions around each pixel,
//     clamped at the picture's edge, as its model does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fields/colour_layers.h"
#include "fields/field_programs.h"
#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_quad.h"
#include "sdk/gl.h"
#include "sdk/gl_loader.h"
#include "shader_texts.h"
#include "tests/support/gl_program.h"
#include "tests/support/gl_texture.h"
#include "tests/support/gl_test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string withDefines(const char* text, std::initializer_list<const char*> names) {
  std::string t = text;
  for (const char* n : names) t = fxfields::withDefine(t.c_str(), n);
  return t;
}

GLuint upload8(int w, int h, const Bytes& rgba) { return testsupport::uploadByteTexture(w, h, rgba.data()); }
GLuint uploadFloats(int w, int h, const std::vector<float>& rgba) {
  return testsupport::uploadFloatTexture(w, h, rgba.data());
}

// An RGBA8 target's bytes.
Bytes readBytes(const ffglex::FFGLFBO& target) {
  Bytes out(size_t(target.GetWidth()) * size_t(target.GetHeight()) * 4);
  glBindTexture(GL_TEXTURE_2D, target.GetTextureID());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

float luma(const float c[3]) { return c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f; }

// The reveal's test of two stored pictures at one texel; `margin` is how far
// the change is from the threshold (a tie within float rounding is no test).
bool changedAt(const uint8_t* a, const uint8_t* b, float thr, float* margin) {
  float fa[4], fb[4];
  for (int c = 0; c < 4; ++c) fa[c] = float(a[c]) / 255.0f, fb[c] = float(b[c]) / 255.0f;
  const float change = std::max(std::fabs(luma(fa) - luma(fb)), 0.8f * std::fabs(fa[3] - fb[3]));
  *margin = std::fabs(change - thr);
  return change >= thr;
}

// The stabiliser with its changed test drawn into an RGBA8 picture and an
// RGBA8 changes target at once, as the stage makes them.
struct StabiliserDraw {
  ffglex::FFGLFBO picture, changes;
  GLuint both = 0;
  bool make(int w, int h) {
    if (!picture.Create(w, h, GL_RGBA8) || !changes.Create(w, h, GL_RGBA8)) return false;
    const ffglex::FFGLFBO* layers[2] = {&picture, &changes};
    both = fxfields::framebufferOfLayers(layers, 2);
    return both != 0;
  }
  void draw(ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad, GLuint input, GLuint prev, float thr,
            float amin, float warm) {
    const fxpass::Input inputs[] = {{"inputTexture", input}, {"prevTex", prev}};
    fxpass::run(fxpass::ColourTargets{both, 2, {0, 0, picture.GetWidth(), picture.GetHeight()}}, program, quad, inputs,
                2, [&](ffglex::FFGLShader& p) {
                  p.Set("amin", amin);
                  p.Set("warm", warm);
                  p.Set("thr", thr);
                });
  }
  ~StabiliserDraw() {
    picture.Release();
    changes.Release();
    if (both) glDeleteFramebuffers(1, &both);
  }
};

class StabChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    ASSERT_TRUE(ffglex::ensureGLLoaded());
    quad_.Initialise();
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    for (int k = 0; k < 4; ++k) viewport_[k] = v[k];
  }
  void TearDown() override {
    quad_.Release();
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  }
  ffglex::FFGLScreenQuad quad_;
  int viewport_[4] = {};
};

struct Variant {
  const char* name;
  std::initializer_list<const char*> defines;
};
const Variant kWithChanges[] = {{"filtered", {fxfields::kStabChanges}},
                                {"fetched", {fxfields::kStabChanges, fxfields::kStabFetches}}};

// Grey pictures at alpha 1 over black: the picture written is the input's
// value itself, the change its luminance. With the threshold at the rounding
// half of step k the changed test says whether the value was taken as step
// k + 1, which the stored byte says too.
TEST_F(StabChanges, TheChangedTestSeesThePictureAsTheTargetStoresIt) {
  for (const Variant& v : kWithChanges) {
    SCOPED_TRACE(v.name);
    ffglex::FFGLShader program;
    ASSERT_TRUE(testsupport::compileProgram(program, shader_text::passthrough_vertex,
                                            withDefines(shader_text::input_stab, v.defines)));
    constexpr int kW = 16;  // values per step
    StabiliserDraw target;
    ASSERT_TRUE(target.make(kW, 1));
    const GLuint black = upload8(kW, 1, Bytes(kW * 4, 0));
    {
      Bytes opaque(kW * 4, 0);
      for (int x = 0; x < kW; ++x) opaque[size_t(x) * 4 + 3] = 255;
      glBindTexture(GL_TEXTURE_2D, black);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, 1, GL_RGBA, GL_UNSIGNED_BYTE, opaque.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    int halvesUp = 0, halvesDown = 0;
    for (int k = 0; k < 255; ++k) {
      SCOPED_TRACE("step " + std::to_string(k));
      const float half = (float(k) + 0.5f) / 255.0f;
      std::vector<float> values(kW * 4, 1.0f);
      for (int x = 0; x < kW; ++x) {
        float value = half;  // the half, then up to 6 floats either side of it, then the step's quarters
        if (x <= 12)
          for (int u = 0; u < std::abs(x - 6); ++u) value = std::nextafter(value, x < 6 ? 0.0f : 1.0f);
        else
          value = (float(k) + 0.25f * float(x - 12)) / 255.0f;
        for (int c = 0; c < 3; ++c) values[size_t(x) * 4 + size_t(c)] = value;
      }
      const GLuint input = uploadFloats(kW, 1, values);
      target.draw(program, quad_, input, black, half, 1.0f, 1.0f);
      glDeleteTextures(1, &input);
      const Bytes picture = readBytes(target.picture), changed = readBytes(target.changes);
      for (int x = 0; x < kW; ++x) {
        const uint8_t stored = picture[size_t(x) * 4];
        ASSERT_TRUE(stored == k || stored == k + 1) << "value " << values[size_t(x) * 4] << " stored as " << int(stored);
        ASSERT_EQ(changed[size_t(x) * 4] == 255, stored == k + 1)
            << "value " << values[size_t(x) * 4] << ": stored as step " << int(stored) << ", but the changed test took it as step "
            << (changed[size_t(x) * 4] == 255 ? k + 1 : k);
        if (x == 6) (stored == k + 1 ? halvesUp : halvesDown)++;
      }
    }
    glDeleteTextures(1, &black);
    std::printf("%s: of the 255 rounding halves the target stored %d up, %d down\n", v.name, halvesUp, halvesDown);
  }
}

// Random pictures, most texels changed a little, some by a lot, some
// transparent: the changed test made by the stabiliser is the reveal's test
// of the two pictures as stored, at every texel not at a tie.
TEST_F(StabChanges, TheChangedTestIsTheTestOfTheStoredPictures) {
  constexpr int kW = 61, kH = 47;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255), nudge(-30, 30), kind(0, 9);
  Bytes prev(size_t(kW) * kH * 4), cur(prev.size());
  for (size_t i = 0; i < size_t(kW) * kH; ++i) {
    const int alpha = kind(random) == 0 ? byte(random) % 6 : byte(random);
    for (int c = 0; c < 4; ++c) {
      const int p = c == 3 ? alpha : std::min(alpha, byte(random));
      prev[i * 4 + size_t(c)] = uint8_t(p);
      const int moved = kind(random) < 2 ? byte(random) : std::clamp(p + nudge(random), 0, 255);
      cur[i * 4 + size_t(c)] = uint8_t(moved);
    }
    for (int c = 0; c < 3; ++c) cur[i * 4 + size_t(c)] = std::min(cur[i * 4 + size_t(c)], cur[i * 4 + 3]);
  }
  for (const Variant& v : kWithChanges) {
    SCOPED_TRACE(v.name);
    ffglex::FFGLShader program;
    ASSERT_TRUE(testsupport::compileProgram(program, shader_text::passthrough_vertex,
                                            withDefines(shader_text::input_stab, v.defines)));
    StabiliserDraw target;
    ASSERT_TRUE(target.make(kW, kH));
    const GLuint input = upload8(kW, kH, cur), last = upload8(kW, kH, prev);
    for (float thr : {0.03f, 0.085f, 0.14f}) {  // "Motion_Sens" 1, 0.5, 0
      SCOPED_TRACE("threshold " + std::to_string(thr));
      target.draw(program, quad_, input, last, thr, 0.3f, 1.0f);
      const Bytes picture = readBytes(target.picture), changed = readBytes(target.changes);
      int ties = 0, count = 0, wrong = 0, firstWrong = -1;
      for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        float margin = 0;
        const bool expected = changedAt(&picture[i * 4], &prev[i * 4], thr, &margin);
        if (margin < 1e-5f) {
          ++ties;
          continue;
        }
        count += expected;
        if ((changed[i * 4] == 255) != expected && wrong++ == 0) firstWrong = int(i);
      }
      EXPECT_EQ(wrong, 0) << "texels whose changed test is not the stored pictures' (the first at (" << firstWrong % kW
                          << ", " << firstWrong / kW << "))";
      EXPECT_GT(count, kW * kH / 10) << "too few texels changed: the fixture tests little";
      EXPECT_LT(count, kW * kH * 9 / 10) << "too many texels changed: the fixture tests little";
      EXPECT_LT(ties, kW * kH / 100);
    }
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &last);
  }
}

// The stabiliser fetching its texels against the one filtering at their
// centres, both without the changed test and with it, byte for byte.
TEST_F(StabChanges, FetchedTexelsAreTheFilteredReadsAtEverySize) {
  const std::initializer_list<const char*> plain[] = {{}, {fxfields::kStabChanges}};
  const std::initializer_list<const char*> fetched[] = {{fxfields::kStabFetches},
                                                         {fxfields::kStabChanges, fxfields::kStabFetches}};
  struct Size {
    int w, h;
  };
  std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {960, 720}, {157, 119}, {720, 576}, {1024, 768}};
  for (int n = 1; n <= 2200; ++n) sizes.push_back({n, 2}), sizes.push_back({2, n});
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 7);
  auto picture = [&](int w, int h) {
    Bytes px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      // Some texels all but transparent, so both colour sources are taken.
      const int alpha = kind(random) == 0 ? byte(random) % 6 : byte(random);
      for (int c = 0; c < 3; ++c) px[i + size_t(c)] = uint8_t(std::min(alpha, byte(random)));
      px[i + 3] = uint8_t(alpha);
    }
    return px;
  };
  for (int changes = 0; changes < 2; ++changes) {
    SCOPED_TRACE(changes ? "with the changed test" : "without the changed test");
    ffglex::FFGLShader filteredProgram, fetchedProgram;
    ASSERT_TRUE(testsupport::compileProgram(filteredProgram, shader_text::passthrough_vertex,
                                            withDefines(shader_text::input_stab, plain[changes])));
    ASSERT_TRUE(testsupport::compileProgram(fetchedProgram, shader_text::passthrough_vertex,
                                            withDefines(shader_text::input_stab, fetched[changes])));
    size_t differing = 0;
    std::string first;
    for (const Size& s : sizes) {
      if (changes && s.w * s.h > 1000000) continue;  // the large sizes once
      const GLuint input = upload8(s.w, s.h, picture(s.w, s.h)), last = upload8(s.w, s.h, picture(s.w, s.h));
      StabiliserDraw a, b;
      ASSERT_TRUE(a.make(s.w, s.h) && b.make(s.w, s.h));
      a.draw(filteredProgram, quad_, input, last, 0.085f, 0.3f, 1.0f);
      b.draw(fetchedProgram, quad_, input, last, 0.085f, 0.3f, 1.0f);
      const Bytes pa = readBytes(a.picture), pb = readBytes(b.picture);
      const Bytes ca = readBytes(a.changes), cb = readBytes(b.changes);
      glDeleteTextures(1, &input);
      glDeleteTextures(1, &last);
      if (pa != pb || (changes && ca != cb)) {
        size_t at = 0;
        while (at < pa.size() / 4 && pa[at * 4] == pb[at * 4] && pa[at * 4 + 1] == pb[at * 4 + 1] &&
               pa[at * 4 + 2] == pb[at * 4 + 2] && pa[at * 4 + 3] == pb[at * 4 + 3] && (!changes || ca[at * 4] == cb[at * 4]))
          ++at;
        if (differing++ == 0)
          first = std::to_string(s.w) + "x" + std::to_string(s.h) + " at (" + std::to_string(at % size_t(s.w)) + ", " +
                  std::to_string(at / size_t(s.w)) + ")";
      }
    }
    EXPECT_EQ(differing, 0u) << "sizes at which the fetched stabiliser differs from the filtered one, the first " << first;
  }
}

// The reveal history counting the changed test: random changes, denser in a
// band along every edge, and a random history; its model counts the nine
// positions, each clamped into the picture.
TEST_F(StabChanges, TheRevealCountsTheNineChangedPositionsAroundEachPixel) {
  constexpr int kW = 37, kH = 29;
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
  Bytes changes(size_t(kW) * kH * 4, 0);
  std::vector<float> history(size_t(kW) * kH * 4, 1.0f);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool edge = x < 2 || y < 2 || x >= kW - 2 || y >= kH - 2;
      const size_t i = size_t(y) * kW + size_t(x);
      changes[i * 4] = percent(random) < (edge ? 65 : 40) ? 255 : 0;
      history[i * 4] = float(byte(random)) / 255.0f;
    }
  ffglex::FFGLShader program;
  ASSERT_TRUE(testsupport::compileProgram(
      program, shader_text::passthrough_vertex,
      withDefines(shader_text::reveal, {fxfields::kRevealChangedPositions})));
  const GLuint changesTex = upload8(kW, kH, changes), histTex = uploadFloats(kW, kH, history);
  ffglex::FFGLFBO out;
  ASSERT_TRUE(out.Create(kW, kH, GL_RGBA8));
  const float decay = 0.9f;
  const fxpass::Input inputs[] = {{"histTex", histTex}, {"changesTex", changesTex}};
  fxpass::run(out, program, quad_, inputs, 2, [&](ffglex::FFGLShader& p) {
    p.Set("decay", decay);
    p.Set("warm", 1.0f);
  });
  const Bytes got = readBytes(out);
  out.Release();
  glDeleteTextures(1, &changesTex);
  glDeleteTextures(1, &histTex);
  auto changedAtClamped = [&](int x, int y) {
    return changes[(size_t(std::clamp(y, 0, kH - 1)) * kW + size_t(std::clamp(x, 0, kW - 1))) * 4] == 255 ? 1 : 0;
  };
  auto histAt = [&](int x, int y) {
    return history[(size_t(std::clamp(y, 0, kH - 1)) * kW + size_t(std::clamp(x, 0, kW - 1))) * 4];
  };
  int raws = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int n = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) n += changedAtClamped(x + i, y + j);
      const float t = std::clamp((float(n) - 2.5f) / 2.5f, 0.0f, 1.0f), raw = t * t * (3.0f - 2.0f * t);
      const float hb = 0.5f * histAt(x, y) +
                       0.125f * (histAt(x + 2, y) + histAt(x - 2, y) + histAt(x, y + 2) + histAt(x, y - 2));
      const float trail = std::max(raw, hb * decay);
      const uint8_t* g = &got[(size_t(y) * kW + size_t(x)) * 4];
      ASSERT_NEAR(g[1], raw * 255.0f, 0.51f) << "the raw motion at (" << x << ", " << y << "): " << n << " of 9 changed";
      ASSERT_NEAR(g[0], trail * 255.0f, 1.0f) << "the trail at (" << x << ", " << y << ")";
      raws += raw > 0.0f && raw < 1.0f;
    }
  EXPECT_GT(raws, kW * kH / 10) << "too few counts between 3 and 4: the fixture tests little";
}

}  // namespace
