// The element's conversions between a stream's rows and what an FFGL 2 plugin
// takes and gives: RGBA8, premultiplied, bottom row first. A stream's rows are
// top row first, RGBA or BGRA, with straight or premultiplied alpha, and may
// be padded (stride above width * 4).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kgst {

enum class ChannelOrder { RGBA, BGRA };
enum class AlphaMode { Straight, Premultiplied };

struct StreamLayout {
  uint32_t width = 0, height = 0;
  size_t stride = 0;  // bytes from one row's start to the next
  ChannelOrder order = ChannelOrder::RGBA;
  AlphaMode alpha = AlphaMode::Straight;
};

// Straight to premultiplied, rounded to nearest: (c * a + 127) / 255.
inline uint8_t premultiplied(unsigned c, unsigned a) { return uint8_t((c * a + 127) / 255); }
// Premultiplied to straight, rounded to nearest and capped at 255; black where
// alpha is 0.
inline uint8_t straight(unsigned c, unsigned a) {
  if (a == 0) return 0;
  const unsigned v = (c * 255u + a / 2) / a;
  return uint8_t(v > 255u ? 255u : v);
}

// Stream rows -> the plugin's input (width * height * 4 bytes, resized to fit).
void toPlugin(const uint8_t* rows, const StreamLayout& layout, std::vector<uint8_t>& pixels);
// The plugin's output (width * height * 4 bytes) -> stream rows.
void fromPlugin(const std::vector<uint8_t>& pixels, const StreamLayout& layout, uint8_t* rows);

}  // namespace kgst
