#include "framework/cell_grid.h"

#include <cmath>

namespace fxcell {

namespace {
// Cells added on each side: the GPU's coordinate may round across a cell edge
// that the double-precision bound below does not cross.
constexpr double kSlackCells = 2.0;
// Cell ids and origins stay whole floats on the GPU (exact below 2^24).
constexpr double kLargestId = 8388608.0;  // 2^23

// The cells along one axis of `extent` (aspect units) widened by `reach`.
bool span(double extent, double cellSize, double reach, int& origin, int& size) {
  const double lo = std::floor(-reach * extent / cellSize) - kSlackCells;
  const double hi = std::floor((1.0 + reach) * extent / cellSize) + kSlackCells;
  if (!(std::fabs(lo) <= kLargestId && std::fabs(hi) <= kLargestId)) return false;
  origin = int(lo);
  size = int(hi - lo) + 1;
  return true;
}

// The slot pre-pass starts each window this many slots below the lowest one
// read (the GPU's rounding of the drift), the same number as its shader's.
constexpr double kSlotMargin = 2.0;
constexpr int kLargestWindow = 4096;

// The smallest power of two of at least `n`, or 0 above kLargestWindow.
int windowSide(double n) {
  int side = 1;
  while (side < n && side <= kLargestWindow) side *= 2;
  return side <= kLargestWindow ? side : 0;
}

}  // namespace

SlotWindow slotWindow(float aspect, float size, float reach) {
  SlotWindow w;
  if (!(std::isfinite(aspect) && aspect > 0.0f && std::isfinite(size) && size > 0.0f && std::isfinite(reach) &&
        reach >= 0.0f))
    return w;
  // From the margin below the lowest slot read to the highest one: the span's
  // slots, one more for each floor that may round against the other, and the
  // margin on both sides.
  auto side = [&](double extent) {
    return windowSide(std::floor((1.0 + 2.0 * double(reach)) * extent / double(size)) + 3.0 + 2.0 * kSlotMargin);
  };
  w.width = side(double(aspect));
  w.height = side(1.0);
  w.valid = w.width > 0 && w.height > 0;
  if (!w.valid) w.width = w.height = 0;
  return w;
}

Grid reachableCells(float aspect, float cellSize, float reach) {
  Grid g;
  if (!(std::isfinite(aspect) && aspect > 0.0f && std::isfinite(cellSize) && cellSize > 0.0f &&
        std::isfinite(reach) && reach >= 0.0f))
    return g;
  g.valid = span(aspect, cellSize, reach, g.originX, g.width) && span(1.0, cellSize, reach, g.originY, g.height);
  return g;
}

}  // namespace fxcell
