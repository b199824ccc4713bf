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

// A layer of square slots `size` wide (aspect space) drifting with the clock:
// a pixel reads slot floor((P - drift) / size). The slot pre-pass keeps a
// window of slots per layer whose width and height are powers of two, so that
// a fetch finds a slot's texel by masking its id: ids a window apart share a
// texel, and the window is wide enough that no two slots one frame reads do.
struct SlotWindow {
  bool valid = false;  // false: no window of a sensible size holds the layer
  int width = 0, height = 0;
};

// The window for every slot under uv -reach .. 1 + reach, with margins for the
// rounding of the coordinate and of the drift on the GPU. Invalid for a size
// that is not positive and finite, a negative or non-finite reach or aspect,
// or a window above 4096 slots on a side.
SlotWindow slotWindow(float aspect, float size, float reach);

// Whether `g` can be drawn into and read from a target of `capacity`'s size.
inline bool fitsIn(const Grid& g, const Grid& capacity) {
  return g.valid && capacity.valid && g.width <= capacity.width && g.height <= capacity.height;
}

}  // namespace fxcell
