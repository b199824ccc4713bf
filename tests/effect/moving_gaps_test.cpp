// The cell gap on moving pictures. Where the picture moves, the body's lag
// displaces every pixel's coordinate by its own fraction of a cell; the dark
// line must stay what it is on a still picture at that pitch: round(0.08 x
// pitch) whole pixels along each cell's left and bottom edges (none below a
// 6.25 px pitch), never a scatter of single dark pixels. The built plugin,
// driven through plugMain by the headless host, draws a textured opaque
// picture that slides and turns, at the defaults but "Sparks" 0, so every
// dark pixel (below 3/255 in every channel: the ramps' darkest colour is far
// above) is a gap pixel. Still pictures at whole pitches keep the bytes they
// had before the line was measured in the displaced coordinate's own step:
// their frames are recorded below as digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

enum Param : uint32_t { kBlock = 1, kSparks = 3 };

constexpr double kPi = 3.14159265358979323846;

// An opaque picture with detail at several scales and a bright disc, moved by
// `t` (in frames): the whole picture slides right and up and the disc circles,
// so the fields see motion everywhere and more of it around the disc.
std::vector<uint8_t> movingPicture(int w, int h, double t) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
  const double H = double(h), sx = 0.006 * H * t, sy = 0.003 * H * t;
  const double cx = 0.5 * double(w) + 0.2 * H * std::cos(0.35 * t), cy = 0.5 * H + 0.2 * H * std::sin(0.35 * t);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (double(x) - sx) / H, v = (double(y) - sy) / H;
      double l = 0.45 + 0.2 * std::sin(2 * kPi * 5.0 * u) * std::cos(2 * kPi * 3.0 * v) +
                 0.1 * std::sin(2 * kPi * 17.0 * (u + v));
      const double d = std::hypot(double(x) - cx, double(y) - cy) / (0.12 * H);
      if (d < 1.0) l = 0.95 - 0.2 * d;
      const auto g = uint8_t(std::lround(255.0 * std::fmin(std::fmax(l, 0.0), 1.0)));
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = g;
      p[1] = uint8_t(g * 3 / 4);
      p[2] = uint8_t(g / 2);
      p[3] = 255;
    }
  return px;
}

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // bottom row first
  bool dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return p[0] < 3 && p[1] < 3 && p[2] < 3;
  }
};

// The line as a user sees it on one frame.
struct GapCensus {
  long dark = 0;      // dark pixels
  long isolated = 0;  // dark pixels without a dark pixel among their 8 neighbours
  long blobs = 0;     // dark pixels whose (w + 2) x (w + 2) box is dark throughout
  std::string firstIsolated, firstBlob;
};

// A line w pixels wide holds no dark box w + 2 pixels wide: not where two
// lines cross (a w x w square), nor where a line follows a slanted displaced
// edge (w pixels thick across the edge, a little more along an axis).
GapCensus census(const Frame& f, int lineWidth) {
  GapCensus c;
  const int box = lineWidth + 2;
  auto at = [](int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; };
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      if (!f.dark(x, y)) continue;
      ++c.dark;
      bool neighbour = false;
      for (int dy = -1; dy <= 1 && !neighbour; ++dy)
        for (int dx = -1; dx <= 1 && !neighbour; ++dx) neighbour = (dx != 0 || dy != 0) && f.dark(x + dx, y + dy);
      if (!neighbour && c.isolated++ == 0) c.firstIsolated = at(x, y);
      bool filled = true;
      for (int dy = 0; dy < box && filled; ++dy)
        for (int dx = 0; dx < box && filled; ++dx) filled = f.dark(x + dx, y + dy);
      if (filled && c.blobs++ == 0) c.firstBlob = at(x, y);
    }
  return c;
}

int lineWidthAt(float block, int height) {
  const float pitch = block / 1080.0f * float(height);
  return int(std::ceil(0.08 * double(pitch) - 0.5));
}

class MovingGaps : public testenv::PluginFixture {
 protected:
  // Renders `frames` frames of the picture at 30 frames a second; returns the
  // last `keep` of them.
  std::vector<Frame> render(int w, int h, float block, int frames, int keep, bool still) {
    host::HostSession s(lib_);
    std::vector<Frame> out;
    EXPECT_TRUE(s.open(uint32_t(w), uint32_t(h))) << "instantiation failed";
    if (!s.isOpen()) return out;
    EXPECT_EQ(lib_.setParameter(s.instance(), kSparks, 0.0f), FF_SUCCESS);
    EXPECT_EQ(lib_.setParameter(s.instance(), kBlock, block), FF_SUCCESS);
    host::InputTexture input;
    for (int n = 0; n < frames; ++n) {
      input.upload(uint32_t(w), uint32_t(h), movingPicture(w, h, still ? 0.0 : double(n)));
      EXPECT_EQ(s.process(&input, 4.0 + double(n) / 30.0), FF_SUCCESS);
      EXPECT_TRUE(s.violations().empty()) << s.violationText();
      if (n >= frames - keep) out.push_back(Frame{w, h, s.output().read()});
    }
    return out;
  }
};

struct MovingCase {
  int width, height;
  float block;
};

TEST_F(MovingGaps, TheLineIsWholePixelsOrNoneNeverAScatter) {
  const std::vector<MovingCase> cases = {
      {1280, 720, 6},  {1280, 720, 12}, {1920, 1080, 6},    {1920, 1080, 12},
      {1080, 1920, 6}, {1080, 1920, 12}, {1920, 1080, 6.25},  // a pitch of 6.25 px: a half, no line
  };
  for (const MovingCase& c : cases) {
    std::ostringstream name;
    name << c.width << "x" << c.height << " at Block " << c.block;
    SCOPED_TRACE(name.str());
    const int lineWidth = lineWidthAt(c.block, c.height);
    const std::vector<Frame> frames = render(c.width, c.height, c.block, 10, 3, false);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t k = 0; k < frames.size(); ++k) {
      SCOPED_TRACE("frame " + std::to_string(8 + k));
      const GapCensus g = census(frames[k], lineWidth);
      if (lineWidth == 0) {
        EXPECT_EQ(g.dark, 0) << "dark pixels where the pitch is under 6.25 px and no line belongs, first isolated at "
                             << g.firstIsolated;
        continue;
      }
      // The lines are there: about lineWidth of every pitch rows and columns.
      const double pitch = double(c.block) / 1080.0 * double(c.height);
      const double expected = 1.0 - std::pow(1.0 - double(lineWidth) / pitch, 2.0);
      const double share = double(g.dark) / double(size_t(c.width) * size_t(c.height));
      EXPECT_NEAR(share, expected, 0.25 * expected) << "share of the picture on a gap line";
      // Never a scatter: an isolated dark pixel is a line broken into dots.
      // Where the displacement folds the picture over itself a cell may be cut
      // to a sliver of a pixel: at most one dark pixel in a thousand.
      EXPECT_LE(double(g.isolated), 1e-3 * double(g.dark))
          << g.isolated << " of " << g.dark << " dark pixels isolated, first at " << g.firstIsolated;
      EXPECT_LE(double(g.blobs), 2e-3 * double(g.dark))
          << g.blobs << " of " << g.dark << " dark pixels in a dark box wider than a line of " << lineWidth
          << " px, first at " << g.firstBlob;
    }
  }
}

// 64-bit FNV-1a of a frame's bytes.
uint64_t digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

struct StillCase {
  int width, height;
  float block;
  uint64_t recorded;  // the last frame's digest as the band of 8 % of the cell drew it
};

TEST_F(MovingGaps, StillPicturesAtWholePitchesKeepTheirBytes) {
  // Whole pitches of 4, 6, 12 and 16 px: no line, and lines of 1 px.
  const std::vector<StillCase> cases = {
      {640, 480, 9, 0x04ce0f0e941704c3ull},
      {1280, 720, 9, 0x0b2f11666e929febull},
      {1920, 1080, 12, 0xe794d7c993735397ull},
      {1080, 1920, 9, 0x18d4f67801a30dfdull},
  };
  const bool record = std::getenv("KELO_RECORD_STILLS") != nullptr;
  for (const StillCase& c : cases) {
    std::ostringstream name;
    name << c.width << "x" << c.height << " at Block " << c.block;
    SCOPED_TRACE(name.str());
    const std::vector<Frame> frames = render(c.width, c.height, c.block, 4, 1, true);
    ASSERT_EQ(frames.size(), 1u);
    const uint64_t d = digest(frames[0].rgba);
    if (record) std::printf("      {%d, %d, %g, 0x%016llxull},\n", c.width, c.height, double(c.block),
                            static_cast<unsigned long long>(d));
    EXPECT_EQ(d, c.recorded) << "the still frame's bytes changed";
  }
}

}  // namespace
