// The element's row conversions alone: rows whose stride holds padding (a
// buffer with a video meta of aligned rows) are read and written at their
// stride, the padding left as it was, and the plugin's rows run bottom up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gst/pixels.h"

namespace {

struct LayoutCase {
  const char* name;
  uint32_t width, height;
  size_t padding;  // bytes after each row
  kgst::ChannelOrder order;
};

TEST(GstPixels, PaddedRowsAreReadAndWrittenAtTheirStrideBottomUpForThePlugin) {
  const LayoutCase cases[] = {
      {"RGBA, rows padded by 12 bytes", 5, 3, 12, kgst::ChannelOrder::RGBA},
      {"BGRA, rows padded by 4 bytes", 3, 4, 4, kgst::ChannelOrder::BGRA},
      {"RGBA, no padding", 4, 2, 0, kgst::ChannelOrder::RGBA},
  };
  const uint8_t kPad = 0xAB;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    kgst::StreamLayout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.stride = c.width * 4 + c.padding;
    layout.order = c.order;
    layout.alpha = kgst::AlphaMode::Premultiplied;  // bytes pass unchanged: the rows alone are tested
    const bool bgra = c.order == kgst::ChannelOrder::BGRA;
    // Each stream pixel's bytes name its row and column.
    std::vector<uint8_t> rows(layout.stride * c.height, kPad);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        uint8_t* p = &rows[y * layout.stride + x * 4];
        p[0] = uint8_t(10 * y + x);
        p[1] = uint8_t(100 + y);
        p[2] = uint8_t(200 + x);
        p[3] = 255;
      }
    std::vector<uint8_t> pixels;
    kgst::toPlugin(rows.data(), layout, pixels);
    ASSERT_EQ(pixels.size(), size_t(c.width) * c.height * 4);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        const uint8_t* p = &pixels[(size_t(c.height - 1 - y) * c.width + x) * 4];  // GL rows bottom up
        const uint8_t* s = &rows[y * layout.stride + x * 4];
        EXPECT_EQ(p[0], bgra ? s[2] : s[0]) << "red of stream pixel " << x << "," << y;
        EXPECT_EQ(p[1], s[1]) << "green of stream pixel " << x << "," << y;
        EXPECT_EQ(p[2], bgra ? s[0] : s[2]) << "blue of stream pixel " << x << "," << y;
      }
    std::vector<uint8_t> back(rows.size(), kPad);
    kgst::fromPlugin(pixels, layout, back.data());
    EXPECT_TRUE(back == rows) << "out and in again, the stream's rows and their padding are as they were";
  }
}

}  // namespace
