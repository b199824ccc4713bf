// Small fixture fields for the debris tests, drawn on the CPU.
#pragma once
#include <cmath>

#include "tests/fields/field_rig.h"

namespace debristest {

constexpr int kFieldW = 96, kFieldH = 54;  // the render size's aspect, 16:9

// A mask field with a disc of radius `radius` (frame heights) at `centre`:
// r inside (0/1), g and b ramps that rise inward (b the wider one), as the
// blurs of a disc do.
inline fieldtest::Image discMask(ref::vec2 centre, float radius, float aspect) {
  fieldtest::Image m(kFieldW, kFieldH);
  for (int y = 0; y < kFieldH; ++y)
    for (int x = 0; x < kFieldW; ++x) {
      const ref::vec2 uv = m.centre(x, y);
      const float d = std::hypot((uv.x - centre.x) * aspect, uv.y - centre.y);
      m.at(x, y) = ref::vec4(d < radius ? 1.0f : 0.0f, ref::clamp(0.5f + (radius - d) / 0.1f, 0.0f, 1.0f),
                             ref::clamp(0.5f + (radius - d) / 0.3f, 0.0f, 1.0f), 0.5f);
    }
  return m;
}

// A field of one value everywhere.
inline fieldtest::Image uniformField(ref::vec4 v) { return fieldtest::Image(kFieldW, kFieldH, v); }

}  // namespace debristest
