// The GPU conversions of glkelotorvane against the system-memory element's
// byte formulas (gst/pixels.h), on every colour and alpha byte: a 256 x 256
// texture whose texel (c, a) holds colour c and alpha a goes through each
// pass, and every byte read back must be the formula's, in the row turned
// over.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gst/gl_conversion.h"
#include "gst/pixels.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr int kSide = 256;

// Texel (c, a), bottom row first: red c, green 255 - c, blue c ^ a, alpha a.
std::vector<uint8_t> everyPair() {
  std::vector<uint8_t> t(size_t(kSide) * kSide * 4);
  for (int a = 0; a < kSide; ++a)
    for (int c = 0; c < kSide; ++c) {
      uint8_t* p = &t[(size_t(a) * kSide + size_t(c)) * 4];
      p[0] = uint8_t(c), p[1] = uint8_t(255 - c), p[2] = uint8_t(c ^ a), p[3] = uint8_t(a);
    }
  return t;
}

uint8_t same(unsigned c, unsigned) { return uint8_t(c); }

struct PassCase {
  const char* name;
  bool toPlugin, convert;
  uint8_t (*formula)(unsigned c, unsigned a);
};

TEST(GLConversionTest, EveryColourAndAlphaByteAsThePixelFormulasGiveIt) {
  REQUIRE_GL();
  const std::vector<uint8_t> pairs = everyPair();
  GLuint source = 0, target = 0, fbo = 0;
  glGenTextures(1, &source);
  glBindTexture(GL_TEXTURE_2D, source);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pairs.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, kSide, kSide);
  kgst::GLConversion conversion;
  std::string error;
  ASSERT_TRUE(conversion.make(error)) << error;
  for (const PassCase& c : {PassCase{"premultiplied on the way in", true, true, kgst::premultiplied},
                            PassCase{"straight on the way out", false, true, kgst::straight},
                            PassCase{"already premultiplied, in", true, false, same},
                            PassCase{"already premultiplied, out", false, false, same}}) {
    SCOPED_TRACE(c.name);
    if (c.toPlugin) conversion.toPlugin(source, kSide, kSide, c.convert);
    else conversion.fromPlugin(source, kSide, kSide, c.convert);
    std::vector<uint8_t> out(pairs.size());
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    int wrong = 0;
    std::string first;
    for (int a = 0; a < kSide; ++a)
      for (int col = 0; col < kSide; ++col) {
        const uint8_t* in = &pairs[(size_t(a) * kSide + size_t(col)) * 4];
        const uint8_t* got = &out[(size_t(kSide - 1 - a) * kSide + size_t(col)) * 4];  // the row turned over
        for (int ch = 0; ch < 4; ++ch) {
          const unsigned want = ch == 3 ? in[3] : c.formula(in[ch], in[3]);
          if (got[ch] != want && wrong++ == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "colour %u alpha %u channel %d: %u, the formula gives %u", in[ch], in[3],
                          ch, got[ch], want);
            first = text;
          }
        }
      }
    EXPECT_EQ(wrong, 0) << "bytes off the formula (or rows not turned over); the first: " << first;
  }
  conversion.release();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &source);
  glDeleteTextures(1, &target);
}

}  // namespace
