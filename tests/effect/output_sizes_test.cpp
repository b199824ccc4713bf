// One look at every output size. Hosts, cameras, projectors and portrait
// screens hand the plugin sizes whose cell pitch is no whole number of pixels;
// the picture must keep the look it has at 1920x1080 there: cells with a dark
// line on every cell or on none, each the same whole number of pixels wide,
// and never a dark picture. The built plugin, driven through plugMain by the
// headless host, draws a flat grey picture (no sparks) at a table of sizes and
// "Block" values; every pixel is either its cell's ramp colour (never black:
// the ramp's darkest colour is (0.107, 0.077, 0.076)) or a gap pixel (black),
// so the gap lines are read back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/reference/torvane_reference.h"
#include "tests/support/gl_test_env.h"

namespace {

enum Param : uint32_t { kBlock = 1, kIntensity = 2, kSparks = 3 };

struct Size {
  int width, height;
  float block;
};

// Landscape, portrait, odd, tiny and very wide; the whole-pitch sizes (where
// the line was already regular and must keep its exact pixels) are marked by
// their pitch being whole, worked out below.
const std::vector<Size> kSizes = {
    {1, 1, 6},        {2, 2, 6},        {16, 9, 6},       {160, 90, 6},     {320, 180, 6},
    {480, 270, 6},    {640, 360, 6},    {641, 359, 6},    {640, 480, 6},    {800, 600, 6},
    {1024, 768, 6},   {1280, 720, 6},   {1280, 800, 6},   {1366, 768, 6},   {1600, 1200, 6},
    {1920, 1200, 6},  {2560, 1440, 6},  {3840, 2160, 6},  {540, 960, 6},    {1080, 1920, 12},
    {1080, 1920, 6},  {4000, 10, 6},    {10, 4000, 6},    {1024, 768, 40},  {1920, 1200, 40},
    {1280, 720, 40},  {1366, 768, 12},  {640, 480, 12},   {2560, 1440, 12}, {1920, 1080, 3},
    {1920, 1080, 12}, {1920, 1080, 40}, {1920, 1080, 6},
    // A pitch of exactly 6.25 px, where round(0.08 x pitch) is a half and
    // rounds down to no line; pitches whose snapped cell edges fall so that a
    // pixel's own cell is the next one along.
    {2000, 1125, 6},  {1920, 1080, 6.25}, {1920, 1080, 6.5}, {1280, 720, 9.75}, {800, 450, 7.8},
};

// A flat, opaque white picture.
std::vector<uint8_t> whitePicture(int w, int h) { return std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255); }

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // bottom row first
  bool black(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
  }
  double meanLuma() const {
    double sum = 0.0;
    for (size_t i = 0; i < rgba.size(); i += 4) sum += 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
    return sum / 255.0 / double(size_t(width) * size_t(height));
  }
};

// The dark lines as a user sees them: a row (or column) whose mean luminance
// is under 0.6 of the median line's is dark; consecutive dark lines are one
// band. Returns each band's first line and width.
struct Band {
  int first, width;
};
std::vector<Band> darkBands(const Frame& f, bool rows) {
  const int lines = rows ? f.height : f.width, along = rows ? f.width : f.height;
  std::vector<double> mean(size_t(lines), 0.0);
  for (int l = 0; l < lines; ++l) {
    for (int a = 0; a < along; ++a) {
      const int x = rows ? a : l, y = rows ? l : a;
      const uint8_t* p = &f.rgba[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
      mean[size_t(l)] += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
  }
  std::vector<double> sorted = mean;
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::vector<Band> bands;
  for (int l = 0; l < lines; ++l) {
    if (!(mean[size_t(l)] < 0.6 * median)) continue;
    if (!bands.empty() && bands.back().first + bands.back().width == l)
      ++bands.back().width;
    else
      bands.push_back({l, 1});
  }
  return bands;
}

// The old rule, a point sample of the band 8 % of the cell wide, for the
// sizes where it was already regular (whole pitch): the pixel at index j is
// dark when the fraction of its centre across the cell is below 0.08.
bool pointSampleGap(int j, double pitch) {
  const double t = (double(j) + 0.5) / pitch;
  return t - std::floor(t) < 0.08;
}

class OutputSizes : public testenv::PluginFixture {
 protected:
  Frame render(host::HostSession& s, const Size& size) {
    Frame f{size.width, size.height, {}};
    if (s.isOpen()) {
      EXPECT_EQ(s.resize(uint32_t(size.width), uint32_t(size.height)), FF_SUCCESS);
    } else {
      EXPECT_TRUE(s.open(uint32_t(size.width), uint32_t(size.height))) << "instantiation failed";
      EXPECT_EQ(lib_.setParameter(s.instance(), kSparks, 0.0f), FF_SUCCESS);
      EXPECT_EQ(lib_.setParameter(s.instance(), kIntensity, 3.0f), FF_SUCCESS);
    }
    EXPECT_EQ(lib_.setParameter(s.instance(), kBlock, size.block), FF_SUCCESS);
    host::InputTexture input;
    input.upload(uint32_t(size.width), uint32_t(size.height), whitePicture(size.width, size.height));
    EXPECT_EQ(s.process(&input, 7.3), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    f.rgba = s.output().read();
    return f;
  }
};

TEST_F(OutputSizes, EveryCellHasTheSameWholePixelGapAndThePictureKeepsItsBrightness) {
  host::HostSession s(lib_);
  // The look to keep: 1920x1080 at each "Block" of the table.
  std::vector<std::pair<float, double>> referenceMean;
  auto meanAt1080 = [&](float block) {
    for (const auto& [b, m] : referenceMean)
      if (b == block) return m;
    const double m = render(s, {1920, 1080, block}).meanLuma();
    referenceMean.push_back({block, m});
    return m;
  };

  for (const Size& size : kSizes) {
    std::ostringstream name;
    name << size.width << "x" << size.height << " at Block " << size.block;
    SCOPED_TRACE(name.str());
    const double reference = meanAt1080(size.block);
    const Frame f = render(s, size);
    ASSERT_EQ(f.rgba.size(), size_t(size.width) * size_t(size.height) * 4);

    // The cell pitch in pixels, as the shader works it out (single precision).
    const float pitch = size.block / 1080.0f * float(size.height);
    const double wholePitch = std::round(double(pitch));
    const bool whole = std::fabs(double(pitch) - wholePitch) < 1e-3 && wholePitch >= 1.0;
    const int lineWidth = int(std::ceil(0.08 * double(pitch) - 0.5));

    // Every pixel: black exactly where the gap rule puts a line, and where
    // the pitch is whole, exactly where the old point sample put one.
    int wrong = 0, unlikeOld = 0;
    std::string firstWrong;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const bool gapX = ref::gapPixel(float(x) + 0.5f, pitch), gapY = ref::gapPixel(float(y) + 0.5f, pitch);
        if (f.black(x, y) != (gapX || gapY) && wrong++ == 0)
          firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        if (whole && (gapX || gapY) != (pointSampleGap(x, wholePitch) || pointSampleGap(y, wholePitch))) ++unlikeOld;
      }
    EXPECT_EQ(wrong, 0) << "pixels whose gap differs from the whole-pixel line rule, first at " << firstWrong;
    EXPECT_EQ(unlikeOld, 0) << "at a whole pitch of " << wholePitch << " px the lines moved from where they were";

    // As a user sees it: the dark rows and columns are one band per cell,
    // each lineWidth wide (the band of a cell cut by the picture's edge may be
    // narrower), or none at all.
    for (bool rows : {true, false}) {
      const int lines = rows ? f.height : f.width;
      const std::vector<Band> bands = darkBands(f, rows);
      const char* axis = rows ? "rows" : "columns";
      if (lineWidth < 1 || lines < 2) {
        EXPECT_TRUE(bands.empty()) << bands.size() << " dark bands of " << axis << " where no line belongs";
        continue;
      }
      // Cells holding a pixel centre along this axis.
      const int cells = int(std::floor((double(lines) - 0.5) / double(pitch))) + 1;
      EXPECT_EQ(int(bands.size()), cells) << "dark bands of " << axis << " against cells";
      for (size_t b = 0; b < bands.size(); ++b) {
        const bool cut = bands[b].first + lineWidth > lines;
        if (!cut) {
          EXPECT_EQ(bands[b].width, lineWidth) << "band " << b << " of " << axis << " at " << bands[b].first;
        }
        if (b > 0) {
          const int step = bands[b].first - bands[b - 1].first;
          EXPECT_TRUE(step == int(std::floor(pitch)) || step == int(std::ceil(pitch)))
              << "bands of " << axis << " " << step << " apart, the pitch is " << pitch;
        }
      }
    }

    // Never a dark picture: the mean luminance stays within 0.6 of the look
    // at 1920x1080 (pictures of a handful of pixels show a few cells' flicker
    // and are held to having no gap pixel above, not to the mean).
    if (size_t(size.width) * size_t(size.height) >= 1000) {
      const double ratio = f.meanLuma() / reference;
      EXPECT_GT(ratio, 0.6) << "mean luminance " << f.meanLuma() << " against " << reference << " at 1920x1080";
      EXPECT_LT(ratio, 1.0 / 0.6) << "mean luminance " << f.meanLuma() << " against " << reference << " at 1920x1080";
    }
  }
}

}  // namespace
