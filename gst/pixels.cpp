/*
 * Converts frames between a stream's layout and the plugin's: tightly packed RGBA, bottom row
 * first. Each direction flips the rows, places red and blue by the stream's channel order and, for
 * straight alpha, converts colour through a shared table. Alpha itself is copied unchanged.
 */
#include "gst/pixels.h"

namespace kgst {

namespace {
// Where red and blue sit in a stream pixel.
struct Channels {
  int r, b;
};
Channels channels(ChannelOrder order) { return order == ChannelOrder::RGBA ? Channels{0, 2} : Channels{2, 0}; }

// Both conversions as tables by alpha and colour, made once: a lookup per
// channel instead of a division (the same bytes as the formulas).
struct AlphaTables {
  // Alpha is the first index, so one row serves all three colours of a pixel.
  uint8_t premultiplied[256][256], straight[256][256];
  AlphaTables() {
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) {
        // The qualifier is needed because the member arrays hide the functions of the same name.
        premultiplied[a][c] = kgst::premultiplied(c, a);
        straight[a][c] = kgst::straight(c, a);
      }
  }
};
const AlphaTables& tables() {
  // Built on the first call; C++ makes this initialisation happen once even with several threads.
  static const AlphaTables t;
  return t;
}
}  // namespace

void toPlugin(const uint8_t* rows, const StreamLayout& layout, std::vector<uint8_t>& pixels) {
  const Channels ch = channels(layout.order);
  const AlphaTables& t = tables();
  const size_t w = layout.width, h = layout.height;
  pixels.resize(w * h * 4);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = rows + y * layout.stride;
    // With 720 rows, stream row 0 lands in row 719.
    uint8_t* dst = pixels.data() + (h - 1 - y) * w * 4;  // GL rows go bottom up
    for (size_t x = 0; x < w; ++x, src += 4, dst += 4) {
      const unsigned a = src[3];
      if (layout.alpha == AlphaMode::Straight) {
        const uint8_t* byAlpha = t.premultiplied[a];
        dst[0] = byAlpha[src[ch.r]];
        dst[1] = byAlpha[src[1]];
        dst[2] = byAlpha[src[ch.b]];
      } else {
        dst[0] = src[ch.r];
        dst[1] = src[1];
        dst[2] = src[ch.b];
      }
      dst[3] = uint8_t(a);
    }
  }
}

// The caller provides both buffers at full size: width * height * 4 bytes of pixels, and rows
// reaching to the end of the last stream line. Neither is checked here.
void fromPlugin(const std::vector<uint8_t>& pixels, const StreamLayout& layout, uint8_t* rows) {
  const Channels ch = channels(layout.order);
  const AlphaTables& t = tables();
  const size_t w = layout.width, h = layout.height;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = pixels.data() + (h - 1 - y) * w * 4;
    // Stepping by the stride leaves any padding after a row's pixels untouched.
    uint8_t* dst = rows + y * layout.stride;
    for (size_t x = 0; x < w; ++x, src += 4, dst += 4) {
      const unsigned a = src[3];
      if (layout.alpha == AlphaMode::Straight) {
        const uint8_t* byAlpha = t.straight[a];
        dst[ch.r] = byAlpha[src[0]];
        dst[1] = byAlpha[src[1]];
        dst[ch.b] = byAlpha[src[2]];
      } else {
        dst[ch.r] = src[0];
        dst[1] = src[1];
        dst[ch.b] = src[2];
      }
      dst[3] = uint8_t(a);
    }
  }
}

}  // namespace kgst
