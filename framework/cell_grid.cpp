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

}  // namespace

Grid reachableCells(float aspect, float cellSize, float reach) {
  Grid g;
  if (!(std::isfinite(aspect) && aspect > 0.0f && std::isfinite(cellSize) && cellSize > 0.0f &&
        std::isfinite(reach) && reach >= 0.0f))
    return g;
  g.valid = span(aspect, cellSize, reach, g.originX, g.width) && span(1.0, cellSize, reach, g.originY, g.height);
  return g;
}

}  // namespace fxcell
