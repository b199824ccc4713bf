// The demo scene's walking figure as a host hands it over in a GL texture
// (rows bottom up), for the tests that drive the plugin with a moving person.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/kelo_render/demo_scene.h"

namespace testenv {

inline std::vector<uint8_t> demoFigure(int w, int h, double seconds) {
  const render::Image image = render::drawDemoScene(uint32_t(w), uint32_t(h), seconds);
  std::vector<uint8_t> px(image.rgba.size());
  const size_t row = size_t(w) * 4;
  for (int y = 0; y < h; ++y) std::memcpy(&px[size_t(y) * row], &image.rgba[size_t(h - 1 - y) * row], row);
  return px;
}

// A stored half float as a float (subnormals, infinities and NaNs too).
inline float halfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 31u, mantissa = h & 1023u;
  uint32_t bits = 0;
  if (exponent == 0 && mantissa == 0) bits = sign;
  else if (exponent == 0) {  // subnormal: normalise
    int e = -1;
    uint32_t m = mantissa;
    do {
      ++e;
      m <<= 1;
    } while ((m & 1024u) == 0);
    bits = sign | uint32_t(127 - 15 - e) << 23 | (m & 1023u) << 13;
  } else if (exponent == 31) bits = sign | 0x7f800000u | mantissa << 13;
  else bits = sign | (exponent - 15 + 127) << 23 | mantissa << 13;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace testenv
