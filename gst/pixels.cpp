#include "gst/pixels.h"

namespace kgst {

namespace {
// Where red and blue sit in a stream pixel.
struct Channels {
  int r, b;
};
Channels channels(ChannelOrder order) { return order == ChannelOrder::RGBA ? Channels{0, 2} : Channels{2, 0}; }
}  // namespace

void toPlugin(const uint8_t* rows, const StreamLayout& layout, std::vector<uint8_t>& pixels) {
  const Channels ch = channels(layout.order);
  const size_t w = layout.width, h = layout.height;
  pixels.resize(w * h * 4);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = rows + y * layout.stride;
    uint8_t* dst = pixels.data() + (h - 1 - y) * w * 4;  // GL rows go bottom up
    for (size_t x = 0; x < w; ++x, src += 4, dst += 4) {
      const unsigned a = src[3];
      if (layout.alpha == AlphaMode::Straight) {
        dst[0] = premultiplied(src[ch.r], a);
        dst[1] = premultiplied(src[1], a);
        dst[2] = premultiplied(src[ch.b], a);
      } else {
        dst[0] = src[ch.r];
        dst[1] = src[1];
        dst[2] = src[ch.b];
      }
      dst[3] = uint8_t(a);
    }
  }
}

void fromPlugin(const std::vector<uint8_t>& pixels, const StreamLayout& layout, uint8_t* rows) {
  const Channels ch = channels(layout.order);
  const size_t w = layout.width, h = layout.height;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = pixels.data() + (h - 1 - y) * w * 4;
    uint8_t* dst = rows + y * layout.stride;
    for (size_t x = 0; x < w; ++x, src += 4, dst += 4) {
      const unsigned a = src[3];
      if (layout.alpha == AlphaMode::Straight) {
        dst[ch.r] = straight(src[0], a);
        dst[1] = straight(src[1], a);
        dst[ch.b] = straight(src[2], a);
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
