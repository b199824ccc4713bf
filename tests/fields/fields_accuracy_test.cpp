// The analysis fields' fast paths that reorder the reference sums (the
// physics window reading the signal's differences once per texel; the reveal
// history counting its changed test once per pixel and fetching its texels)
// held to the reference
// computation, which FX_FIELDS_REFERENCE at instantiation makes the plugin
// draw, within their budget:
//   - the displacement that reaches the picture within 0.15 output pixel at
//     every pixel of every frame (worked out here from the displacement field
//     as the main wrapper shifts the coordinate: the 9-tap disc, the 0.02 cap,
//     the rest ramp, times "Inertia");
//   - the motion trail and the reveal trail within 2/255 at 99.9 % of texels
//     of every frame (a threshold may flip at a rare texel);
//   - with "Material" "None" every picture at least 35 dB PSNR against the
//     reference's (a pixel within a tenth of a pixel of a cell edge may take
//     the neighbouring cell's colour); PSNR and the share of differing pixels
//     are printed;
//   - with debris, the pieces alive on every frame within 1 of the reference.
// The textures the fast paths do not reach (the mask field and the
// stabilised input) stay byte-identical, and the changed test the input
// stabiliser makes for the reveal is, at every texel of every frame not at a
// tie, the test of the two stabilised pictures as stored. The built plugin is driven through
// plugMain by the headless host with the demo scene's walking figure, a
// person scope, motion reveal and "Inertia" 2, at 1280x720 and at 4:3, 60
// frames (20 under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/debris_census.h"
#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/demo_figure.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr double kFirstFrameTime = 0.4, kFrameStep = 1.0 / 60.0;
constexpr int kFieldWidth = 480;

// The budget. The shift's bound is 0.15 output pixel, not 0.1: the physics
// state is half floats, and a velocity whose rounding flips by one step
// drives the spring through the acceleration's 1/dt, then spreads to the
// neighbours; any change of rounding in the window drifts about 0.1 px within
// a second at "Inertia" 2 (the reference window with its rows summed in the
// opposite order: 0.073 px at 1280x720; the fast path: 0.105 px). A dropped
// tap, a changed weight or a swapped axis moves it by tens of pixels.
constexpr double kMaxShiftPixels = 0.15;
constexpr double kTrailStep = 2.0 / 255.0, kTrailShare = 0.999;
constexpr double kMinPsnr = 35.0;
constexpr int kMaxPiecesApart = 1;

// A texture as stored: 8 bytes a texel for half floats, 4 for 8-bit.
std::vector<uint8_t> storedBytes(const testenv::LiveTexture& t) {
  const size_t texels = size_t(t.width) * size_t(t.height);
  const bool half = t.format == GL_RGBA16F;
  std::vector<uint8_t> bytes(texels * (half ? 8 : 4));
  glBindTexture(GL_TEXTURE_2D, t.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, half ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

uint64_t hashOf(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Some channels of a half-float texture, as floats.
struct Plane {
  int width = 0, height = 0, channels = 0;
  std::vector<float> v;
  float at(int x, int y, int c) const { return v[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)]; }
};

Plane channelsOf(const testenv::LiveTexture& t, int first, int count) {
  const std::vector<uint8_t> bytes = storedBytes(t);
  Plane p{t.width, t.height, count, std::vector<float>(size_t(t.width) * size_t(t.height) * size_t(count))};
  for (size_t i = 0; i < size_t(t.width) * size_t(t.height); ++i)
    for (int c = 0; c < count; ++c) {
      uint16_t h;
      std::memcpy(&h, &bytes[i * 8 + size_t(first + c) * 2], 2);
      p.v[i * size_t(count) + size_t(c)] = testenv::halfToFloat(h);
    }
  return p;
}

// The red channel of an 8-bit texture.
std::vector<uint8_t> redOf(const testenv::LiveTexture& t) {
  const std::vector<uint8_t> bytes = storedBytes(t);
  std::vector<uint8_t> r(bytes.size() / 4);
  for (size_t i = 0; i < r.size(); ++i) r[i] = bytes[i * 4];
  return r;
}

// The instance's fields, found among the context's textures by format, size
// and the order the field set makes them in (Mesa hands names out in
// increasing order): the 480-wide half-float textures are the mask, its blur,
// the mask field's pair, the motion pair, the physics pair's displacement
// sides, its velocity sides, the inertia low-pass and the two paired-taps
// layers; the picture-size 8-bit textures begin with the stabilised input's
// pair and the reveal history's pair, then (in the fast path) the input
// stabiliser's changed test.
constexpr size_t kMaskField = 2, kMotion = 4, kDisplacement = 6, kFieldTextures = 13;
constexpr size_t kStab = 0, kReveal = 2, kChanges = 4, kPictureTextures = 4;

// The reveal's changed test at each texel of the two stabilised pictures as
// stored (it is symmetric: which side is this frame's does not matter),
// against the one the input stabiliser made (r 255 where changed).
struct ChangedTest {
  size_t texels = 0, changed = 0, ties = 0, wrong = 0, firstWrong = 0;
};

ChangedTest checkChanges(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                         const std::vector<uint8_t>& made, float thr) {
  ChangedTest t;
  t.texels = made.size() / 4;
  auto luma = [](const float* c) { return c[0] * 0.299f + c[1] * 0.587f + c[2] * 0.114f; };
  for (size_t i = 0; i < t.texels; ++i) {
    float fa[4], fb[4];
    for (size_t c = 0; c < 4; ++c) fa[c] = float(a[i * 4 + c]) / 255.0f, fb[c] = float(b[i * 4 + c]) / 255.0f;
    const float change = std::max(std::fabs(luma(fa) - luma(fb)), 0.8f * std::fabs(fa[3] - fb[3]));
    if (std::fabs(change - thr) < 1e-5f) {  // a tie within float rounding tests nothing
      ++t.ties;
      continue;
    }
    t.changed += change >= thr;
    if ((made[i * 4] == 255) != (change >= thr) && t.wrong++ == 0) t.firstWrong = i;
  }
  return t;
}

// What one frame is compared by; both sides of each pair.
struct Frame {
  std::vector<uint8_t> picture;
  uint64_t maskField[2] = {0, 0}, stab[2] = {0, 0};  // hashes of the bytes
  Plane displacement[2];                              // (b, a) of the physics pair's first layer
  Plane motion[2];                                    // r, the trail
  std::vector<uint8_t> reveal[2];                     // r, the trail
  int pieces = -1;
  size_t fieldTextures = 0, pictureTextures = 0;      // found
  bool changesMade = false;                           // the stabiliser's changed test was found
  ChangedTest changes;
};

struct Case {
  const char* name;
  int w, h, frames;
  std::vector<std::pair<const char*, const char*>> options;  // option parameters by label
  bool debris;
};

// Frames under the sanitizers (scripts/test-sanitized.sh): fewer.
int framesFor(const Case& c) {
  const char* v = std::getenv("KELO_REDUCED_TABLES");
  return v && *v && std::string(v) != "0" ? std::min(c.frames, 20) : c.frames;
}

// ---- the displacement as the main wrapper shifts the picture with it --------

float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The displacement filtered at (u, v), clamp to edge.
void displacementAt(const Plane& d, float u, float v, float out[2]) {
  u = std::clamp(u, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  const float x = u * float(d.width) - 0.5f, y = v * float(d.height) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float ax = x - fx, ay = y - fy;
  const int x0 = std::clamp(int(fx), 0, d.width - 1), x1 = std::clamp(int(fx) + 1, 0, d.width - 1);
  const int y0 = std::clamp(int(fy), 0, d.height - 1), y1 = std::clamp(int(fy) + 1, 0, d.height - 1);
  for (int c = 0; c < 2; ++c) {
    const float top = d.at(x0, y0, c) * (1 - ax) + d.at(x1, y0, c) * ax;
    const float bottom = d.at(x0, y1, c) * (1 - ax) + d.at(x1, y1, c) * ax;
    out[c] = top * (1 - ay) + bottom * ay;
  }
}

// The shift of the pixel (x, y) in output pixels.
struct Disc {
  float dx[9], dy[9], weight[9];
  explicit Disc(int w, int h) {
    for (int k = 0; k < 9; ++k) {
      const float ang = 2.39996f * float(k), rad = k == 0 ? 0.0f : 0.04f * std::sqrt(float(k) / 8.0f);
      dx[k] = std::cos(ang) * rad * float(h) / float(w);
      dy[k] = std::sin(ang) * rad;
      weight[k] = k == 0 ? 2.0f : 1.0f;
    }
  }
};

void shiftAt(const Plane& d, const Disc& disc, int w, int h, int x, int y, float inertia, float out[2]) {
  const float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
  float m[2] = {0, 0};
  for (int k = 0; k < 9; ++k) {
    float s[2];
    displacementAt(d, u + disc.dx[k], v + disc.dy[k], s);
    m[0] += disc.weight[k] * s[0];
    m[1] += disc.weight[k] * s[1];
  }
  m[0] /= 10.0f;
  m[1] /= 10.0f;
  const float dl = std::hypot(m[0], m[1]);
  const float cap = dl > 0.02f ? 0.02f / dl : 1.0f, ramp = smoothstep(0.0015f, 0.005f, dl);
  out[0] = m[0] * cap * ramp * inertia * float(w);
  out[1] = m[1] * cap * ramp * inertia * float(h);
}

// The largest distance, in output pixels, between the two shifts over every pixel.
double largestShiftApart(const Plane& a, const Plane& b, int w, int h, float inertia) {
  const Disc disc(w, h);
  double worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float sa[2], sb[2];
      shiftAt(a, disc, w, h, x, y, inertia, sa);
      shiftAt(b, disc, w, h, x, y, inertia, sb);
      worst = std::max(worst, double(std::hypot(sa[0] - sb[0], sa[1] - sb[1])));
    }
  return worst;
}

// The share of values within `step` of the other's.
template <typename T>
double shareWithin(const std::vector<T>& a, const std::vector<T>& b, double step) {
  size_t within = 0;
  for (size_t i = 0; i < a.size(); ++i) within += std::fabs(double(a[i]) - double(b[i])) <= step;
  return a.empty() ? 0.0 : double(within) / double(a.size());
}

struct PictureDifference {
  double psnr;   // dB over the four channels; infinite when equal
  double share;  // of pixels with any channel different
};

PictureDifference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double squares = 0;
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    bool differs = false;
    for (size_t c = 0; c < 4; ++c) {
      const double d = double(a[i + c]) - double(b[i + c]);
      squares += d * d;
      differs |= d != 0;
    }
    differing += differs;
  }
  const double mse = squares / double(a.size());
  return {mse == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse), double(differing) / double(a.size() / 4)};
}

class FieldsAccuracy : public testenv::PluginFixture {
 protected:
  void setOption(host::HostSession& s, const char* name, const char* label) {
    const int index = lib_.findParameter(name);
    ASSERT_GE(index, 0) << name;
    const uint32_t n = lib_.numElements(uint32_t(index));
    for (uint32_t e = 0; e < n; ++e)
      if (lib_.elementName(uint32_t(index), e) == label) {
        EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(index), lib_.elementValue(uint32_t(index), e)),
                  FF_SUCCESS);
        return;
      }
    ADD_FAILURE() << name << " has no option " << label;
  }

  // Every frame of a fresh instance, handed to `each` as it is read back;
  // `reference` instantiates with FX_FIELDS_REFERENCE set.
  template <typename Each>
  void render(const Case& c, bool reference, Each each) {
    testenv::setEnv("FX_FIELDS_REFERENCE", reference ? "1" : nullptr);
    host::HostSession s(lib_);
    const bool opened = s.open(uint32_t(c.w), uint32_t(c.h));
    testenv::setEnv("FX_FIELDS_REFERENCE", nullptr);
    ASSERT_TRUE(opened) << "instantiation failed";
    for (const auto& o : c.options) setOption(s, o.first, o.second);
    const int inertia = lib_.findParameter("Inertia");
    EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(inertia), 2.0f), FF_SUCCESS);
    // The reveal's threshold, as the frame settings make it from "Motion_Sens".
    const int sens = lib_.findParameter("Motion_Sens");
    ASSERT_GE(sens, 0);
    const float thr = 0.14f - 0.11f * lib_.getParameter(s.instance(), uint32_t(sens));
    host::InputTexture input;
    for (int f = 0; f < framesFor(c); ++f) {
      const double t = kFirstFrameTime + kFrameStep * f;
      input.upload(uint32_t(c.w), uint32_t(c.h), testenv::demoFigure(c.w, c.h, t));
      EXPECT_EQ(s.process(&input, t), FF_SUCCESS);
      Frame frame;
      frame.picture = s.output().read();
      frame.pieces = c.debris ? census::liveDebrisPieces() : -1;
      std::vector<uint8_t> stab[2], changes;
      for (const testenv::LiveTexture& live : testenv::liveTextures()) {
        if (live.name == input.handle() || live.name == s.output().colourTexture()) continue;  // the host's own
        if (live.format == GL_RGBA16F && live.width == kFieldWidth) {
          const size_t k = frame.fieldTextures++;
          if (k - kMaskField < 2) frame.maskField[k - kMaskField] = hashOf(storedBytes(live));
          if (k - kMotion < 2) frame.motion[k - kMotion] = channelsOf(live, 0, 1);
          if (k - kDisplacement < 2) frame.displacement[k - kDisplacement] = channelsOf(live, 2, 2);
        }
        if (live.format == GL_RGBA8 && live.width == c.w && live.height == c.h) {
          const size_t k = frame.pictureTextures++;
          if (k - kStab < 2) {
            stab[k - kStab] = storedBytes(live);
            frame.stab[k - kStab] = hashOf(stab[k - kStab]);
          }
          if (k - kReveal < 2) frame.reveal[k - kReveal] = redOf(live);
          if (k == kChanges && !reference) changes = storedBytes(live);  // (with debris the reference's is its picture)
        }
      }
      frame.changesMade = !changes.empty() && !stab[1].empty();
      if (frame.changesMade) frame.changes = checkChanges(stab[0], stab[1], changes, thr);
      each(size_t(f), frame);
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
  }

  // The reference's frames are kept; each frame of the fast path is compared
  // with its counterpart as it comes.
  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    std::vector<Frame> reference;
    render(c, true, [&](size_t, Frame& frame) { reference.push_back(std::move(frame)); });
    const size_t frames = size_t(framesFor(c));
    ASSERT_EQ(reference.size(), frames);
    double worstShift = 0, worstMotion = 1, worstReveal = 1, worstPsnr = INFINITY, worstShare = 0;
    int worstPieces = 0, piecesSeen = 0;
    size_t uncounted = 0, compared = 0, changesChecked = 0, changedTexels = 0, ties = 0;
    render(c, false, [&](size_t f, const Frame& b) {
      SCOPED_TRACE("frame " + std::to_string(f));
      ++compared;
      Frame& a = reference[f];
      ASSERT_EQ(a.fieldTextures, kFieldTextures) << "the reference's field textures are not the ones expected";
      ASSERT_EQ(b.fieldTextures, kFieldTextures) << "the field textures are not the ones expected";
      ASSERT_GE(a.pictureTextures, kPictureTextures);
      ASSERT_GE(b.pictureTextures, kPictureTextures);
      for (size_t side = 0; side < 2; ++side) {
        EXPECT_EQ(a.maskField[side], b.maskField[side]) << "the mask field moved (side " << side << ")";
        EXPECT_EQ(a.stab[side], b.stab[side]) << "the stabilised input moved (side " << side << ")";
        const double shift = largestShiftApart(a.displacement[side], b.displacement[side], c.w, c.h, 2.0f);
        EXPECT_LE(shift, kMaxShiftPixels) << "the displacement reaching the picture (side " << side << ")";
        worstShift = std::max(worstShift, shift);
        const double motion = shareWithin(a.motion[side].v, b.motion[side].v, kTrailStep);
        EXPECT_GE(motion, kTrailShare) << "the motion trail (side " << side << ")";
        worstMotion = std::min(worstMotion, motion);
        const double reveal = shareWithin(a.reveal[side], b.reveal[side], kTrailStep * 255.0);  // 8-bit steps
        EXPECT_GE(reveal, kTrailShare) << "the reveal trail (side " << side << ")";
        worstReveal = std::min(worstReveal, reveal);
      }
      if (b.changesMade) {
        ++changesChecked;
        changedTexels += b.changes.changed;
        ties += b.changes.ties;
        EXPECT_EQ(b.changes.wrong, 0u) << "texels whose changed test is not that of the stabilised pictures as stored "
                                       << "(the first at (" << b.changes.firstWrong % size_t(c.w) << ", "
                                       << b.changes.firstWrong / size_t(c.w) << "))";
      }
      const PictureDifference d = compare(a.picture, b.picture);
      worstPsnr = std::min(worstPsnr, d.psnr);
      worstShare = std::max(worstShare, d.share);
      if (!c.debris) {
        EXPECT_GE(d.psnr, kMinPsnr) << "the picture, " << d.share * 100 << " % of pixels differing";
      } else if (a.pieces < 0 || b.pieces < 0) {
        ++uncounted;  // the census cannot always tell which half is current: left out, counted
      } else {
        EXPECT_LE(std::abs(a.pieces - b.pieces), kMaxPiecesApart)
            << "pieces alive: " << b.pieces << " against the reference's " << a.pieces;
        worstPieces = std::max(worstPieces, std::abs(a.pieces - b.pieces));
        piecesSeen = std::max(piecesSeen, a.pieces);
      }
      a = Frame{};  // compared: its memory goes
    });
    ASSERT_EQ(compared, frames);
    EXPECT_EQ(changesChecked, frames) << "frames without the stabiliser's changed test";
    EXPECT_GT(changedTexels, frames * 100) << "hardly a texel changed: the changed test was checked on nothing";
    std::printf("%s, %zu frames: largest shift apart %.4f px; motion trail within 2/255 at >= %.5f, reveal trail at "
                ">= %.5f of texels; pictures: lowest PSNR %.1f dB, at most %.3f %% of pixels differing",
                c.name, frames, worstShift, worstMotion, worstReveal, worstPsnr, worstShare * 100.0);
    std::printf("; the changed test as the stored pictures': %zu texels changed, %zu ties left out", changedTexels,
                ties);
    if (c.debris)
      std::printf("; pieces at most %d apart (up to %d alive; %zu frames not counted)", worstPieces, piecesSeen,
                  uncounted);
    std::printf("\n");
    if (c.debris) {
      EXPECT_GT(piecesSeen, 0) << "no piece was ever alive: the count checks nothing";
      EXPECT_LE(uncounted, frames / 4) << "too many frames whose pieces could not be counted";
    }
  }
};

TEST_F(FieldsAccuracy, At1280x720TheFieldsAndPicturesStayWithinTheBudget) {
  check({"1280x720", 1280, 720, 60, {{"Scope", "Person"}, {"Motion_Mode", "Motion"}, {"Material", "None"}}, false});
}

TEST_F(FieldsAccuracy, At4To3TheFieldsAndPicturesStayWithinTheBudget) {
  check({"960x720", 960, 720, 60, {{"Scope", "Person"}, {"Motion_Mode", "Motion"}, {"Material", "None"}}, false});
}

TEST_F(FieldsAccuracy, WithDebrisThePiecesAliveStayWithinOne) {
  check({"1280x720, debris Auto", 1280, 720, 60,
         {{"Scope", "Person"}, {"Motion_Mode", "Motion"}, {"Material", "Auto"}}, true});
}

}  // namespace
