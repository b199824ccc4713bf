// The analysis passes' fast paths that keep bits (the blurs' "Full Frame"
// shortcut, the mask stabiliser writing the physics pass's paired taps in its
// own draw) give the very bits of their reference texts and passes, which
// FX_FIELDS_REFERENCE at instantiation makes the plugin draw. Both runs set
// FX_FIELDS_EXACT, which leaves out the fast paths that reorder the sums
// within a budget (their own test: fields_accuracy_test). The built plugin, driven through plugMain by the headless host,
// renders the same moving frames both ways on an output whose field is not
// square (4:3, odd sizes), so a blur or a tap run along the wrong axis shows;
// after every frame each texture the instance holds is read back as stored
// and compared with its counterpart (made in the same order, so the same
// name), byte for byte, and the pictures too. Across the settings that switch
// passes on and off: the defaults and "Full Frame" at an odd size, a person
// scope on its own and with motion reveal (input stabiliser, which fetches
// its texels where the input is its size, and the reveal history; also
// rendered at half size, where the stabiliser filters), inertia 2, the luma
// key, and an output above 4 Mpx (the inertia low-pass). A difference names
// the case, the frame, the texture and the channels of its first differing
// texel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr double kFirstFrameTime = 2.3, kFrameStep = 1.0 / 60.0;

// A gradient, faintly covered (alpha 0.3), with an opaque patterned disc that
// crosses it diagonally and a bright bar that moves down: the mask, the
// luminance, the motion and the physics all change, along both axes.
std::vector<uint8_t> movingScene(int w, int h, int frame) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  const float cx = 0.3f + 0.025f * float(frame), cy = 0.4f + 0.012f * float(frame), r = 0.22f;
  const float aspect = float(w) / float(h);
  const float barY = 0.85f - 0.03f * float(frame);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
      const float du = (u - cx) * aspect, dv = v - cy;
      const bool inside = du * du + dv * dv < r * r;
      const bool bar = std::fabs(v - barY) < 0.04f && u > 0.1f && u < 0.6f;
      const float alpha = inside || bar ? 1.0f : 0.3f;
      const float shade = bar      ? 0.95f
                          : inside ? 0.5f + 0.4f * std::sin(37.0f * du) * std::cos(29.0f * dv)
                                   : 0.15f + 0.35f * u * v;
      const float straight[3] = {shade, 0.8f * shade, 0.3f + 0.4f * v};
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(std::clamp(straight[c], 0.0f, 1.0f) * alpha * 255.0f));
      p[3] = uint8_t(std::lround(alpha * 255.0f));
    }
  return px;
}

// One texture as stored: its name, format, size and bytes.
struct Stored {
  GLuint name;
  GLint format, width, height;
  std::vector<uint8_t> bytes;
};

// Every texture alive in the context, in name order, read back as stored
// (8-bit, half or full floats).
std::vector<Stored> storedTextures() {
  std::vector<Stored> found;
  for (const testenv::LiveTexture& t : testenv::liveTextures()) {
    GLenum type = 0;
    size_t texel = 0;
    if (t.format == GL_RGBA8) type = GL_UNSIGNED_BYTE, texel = 4;
    else if (t.format == GL_RGBA16F) type = GL_HALF_FLOAT, texel = 8;
    else if (t.format == GL_RGBA32F) type = GL_FLOAT, texel = 16;
    else continue;
    Stored s{t.name, t.format, t.width, t.height, std::vector<uint8_t>(size_t(t.width) * size_t(t.height) * texel)};
    glBindTexture(GL_TEXTURE_2D, t.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, s.bytes.data());
    found.push_back(std::move(s));
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return found;
}

std::string formatName(GLint f) {
  return f == GL_RGBA8 ? "RGBA8" : f == GL_RGBA16F ? "RGBA16F" : f == GL_RGBA32F ? "RGBA32F" : "?";
}

// Where two stored textures first differ, in words; empty when they are equal.
std::string firstDifference(const Stored& a, const Stored& b) {
  const std::string what = "texture " + std::to_string(a.name) + " (" + std::to_string(a.width) + "x" +
                           std::to_string(a.height) + " " + formatName(a.format) + ")";
  if (a.format != b.format || a.width != b.width || a.height != b.height)
    return what + " is " + std::to_string(b.width) + "x" + std::to_string(b.height) + " " + formatName(b.format) +
           " in the run as drawn";
  if (a.bytes == b.bytes) return "";
  const size_t texel = a.bytes.size() / (size_t(a.width) * size_t(a.height));
  size_t at = 0, count = 0;
  for (size_t i = 0; i < a.bytes.size(); i += texel)
    if (std::memcmp(&a.bytes[i], &b.bytes[i], texel) != 0) {
      if (count++ == 0) at = i / texel;
    }
  // The channels that differ there, each as stored in the reference and as drawn.
  std::string channels;
  const size_t size = texel / 4;
  for (size_t c = 0; c < 4; ++c) {
    const uint8_t* x = &a.bytes[at * texel + c * size];
    const uint8_t* y = &b.bytes[at * texel + c * size];
    if (std::memcmp(x, y, size) == 0) continue;
    auto hex = [size](const uint8_t* v) {
      std::string h;
      for (size_t k = size; k-- > 0;) h += "0123456789abcdef"[v[k] >> 4], h += "0123456789abcdef"[v[k] & 15];
      return h;
    };
    channels += std::string(channels.empty() ? "" : ", ") + "rgba"[c] + " 0x" + hex(x) + " in the reference, 0x" +
                hex(y) + " as drawn";
  }
  return what + ": " + std::to_string(count) + " texels differ, the first at (" + std::to_string(at % size_t(a.width)) +
         ", " + std::to_string(at / size_t(a.width)) + "): " + channels;
}

// Under the sanitizers (scripts/test-sanitized.sh) the output above 4 Mpx is
// left out: its main pass is most of this test's time.
bool reducedTables() {
  const char* v = std::getenv("KELO_REDUCED_TABLES");
  return v && *v && std::string(v) != "0";
}

struct Frame {
  std::vector<uint8_t> picture;
  std::vector<Stored> textures;
};

struct Case {
  const char* name;
  int w, h, frames;
  std::vector<std::pair<const char*, float>> params;
};

class FieldsIdentity : public testenv::PluginFixture {
 protected:
  // Every frame of a fresh instance made with FX_FIELDS_EXACT set;
  // `reference` instantiates with FX_FIELDS_REFERENCE set too.
  std::vector<Frame> render(const Case& c, bool reference) {
    testenv::setEnv("FX_FIELDS_REFERENCE", reference ? "1" : nullptr);
    testenv::setEnv("FX_FIELDS_EXACT", "1");
    host::HostSession s(lib_);
    const bool opened = s.open(uint32_t(c.w), uint32_t(c.h));
    testenv::setEnv("FX_FIELDS_REFERENCE", nullptr);
    testenv::setEnv("FX_FIELDS_EXACT", nullptr);
    EXPECT_TRUE(opened) << "instantiation failed";
    if (!opened) return {};
    for (const auto& p : c.params) {
      const int index = lib_.findParameter(p.first);
      EXPECT_GE(index, 0) << p.first;
      if (index >= 0) {
        EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(index), p.second), FF_SUCCESS);
      }
    }
    std::vector<Frame> frames;
    host::InputTexture input;
    for (int f = 0; f < c.frames; ++f) {
      input.upload(uint32_t(c.w), uint32_t(c.h), movingScene(c.w, c.h, f));
      EXPECT_EQ(s.process(&input, kFirstFrameTime + kFrameStep * f), FF_SUCCESS);
      frames.push_back(Frame{s.output().read(), storedTextures()});
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return frames;
  }
};

TEST_F(FieldsIdentity, EveryFieldAndPictureIsThatOfTheReferenceTexts) {
  const Case cases[] = {
      // The field is 480 wide whatever the output: small outputs keep the
      // main pass cheap; 4:3 makes it 480x360, 157x119 makes it 480x364.
      {"defaults, 4:3", 160, 120, 5, {}},
      {"Full Frame with motion reveal, odd size", 157, 119, 5, {{"Scope", 0.0f}, {"Motion_Mode", 1.0f}}},
      {"Person scope, 16:9", 320, 180, 4, {{"Scope", 1.0f}}},
      {"Person scope and motion reveal, odd size", 157, 119, 5, {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}}},
      // Rendering at half size: the stabiliser's target is smaller than the
      // input, so it filters (its fetches are for an input of its own size).
      {"Person scope and motion reveal, render scale 50%", 160, 120, 4,
       {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}}},
      {"Inertia 2, Person scope", 157, 119, 5, {{"Inertia", 2.0f}, {"Scope", 1.0f}}},
      {"luma key, Person scope", 160, 120, 4, {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.3f}}},
      // Above 4 Mpx: the inertia low-pass runs.
      {"2400x1800, inertia low-pass", 2400, 1800, 2, {{"Inertia", 2.0f}}},
  };
  for (const Case& c : cases) {
    if (reducedTables() && c.w * c.h > 4000000) continue;
    SCOPED_TRACE(c.name);
    const std::vector<Frame> reference = render(c, true), drawn = render(c, false);
    ASSERT_EQ(reference.size(), size_t(c.frames));
    ASSERT_EQ(drawn.size(), size_t(c.frames));
    for (int f = 0; f < c.frames; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const Frame &a = reference[size_t(f)], &b = drawn[size_t(f)];
      ASSERT_EQ(a.textures.size(), b.textures.size()) << "the two runs hold different numbers of textures";
      for (size_t k = 0; k < a.textures.size(); ++k) {
        const std::string difference = firstDifference(a.textures[k], b.textures[k]);
        EXPECT_TRUE(difference.empty()) << difference;
      }
      EXPECT_TRUE(a.picture == b.picture) << "the pictures differ";
    }
  }
}

// The fixture reaches what it compares: the disc moves the physics (inertia 2
// shifts the picture against inertia 0) and the field is not square.
TEST_F(FieldsIdentity, TheFixtureMovesThePhysicsOnANonSquareField) {
  const Case moved{"moved", 157, 119, 8, {{"Inertia", 2.0f}, {"Scope", 1.0f}}};
  const Case still{"still", 157, 119, 8, {{"Inertia", 0.0f}, {"Scope", 1.0f}}};
  const std::vector<Frame> a = render(moved, false), b = render(still, false);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_FALSE(a.back().picture == b.back().picture) << "inertia never moved the picture";
  bool nonSquareField = false;
  for (const Stored& t : a.back().textures) nonSquareField |= t.width == 480 && t.height != 480 && t.format == GL_RGBA16F;
  EXPECT_TRUE(nonSquareField) << "no 480-wide field of another height";
}

}  // namespace
