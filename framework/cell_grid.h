// Which cells a main pass can read, worked out on the CPU so that a cell
// pre-pass can compute each of them once. Cells are square, `cellSize` high
// in the aspect space the effects use (P = (uv.x * aspect, uv.y)); a pixel
// reads cell floor(P / cellSize), with its coordinate moved by at most
// `reach` (in uv) by the body's inertia.
#pragma once

namespace fxcell {

// Cell (originX + i, originY + j) is texel (i, j) of a width x height grid.
struct Grid {
  bool valid = false;  // false: no grid covers these values (the per-pixel path draws)
  int originX = 0, originY = 0;
  int width = 0, height = 0;
};

// Every cell under uv -reach .. 1 + reach on both axes, with two cells more
// on each side for the rounding of the coordinate on the GPU. Invalid for a
// cell size that is not positive and finite, a negative or non-finite reach
// or aspect, or ids too large to stay whole numbers in a float.
Grid reachableCells(float aspect, float cellSize, float reach);

// Whether `g` can be drawn into and read from a target of `capacity`'s size.
inline bool fitsIn(const Grid& g, const Grid& capacity) {
  return g.valid && capacity.valid && g.width <= capacity.width && g.height <= capacity.height;
}

}  // namespace fxcell
