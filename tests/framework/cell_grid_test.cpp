// The cell grid's bounds, as tables: every cell a displaced pixel can reach
// lies inside, and values no grid can serve give none.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/cell_grid.h"

namespace {

// The GPU's cell id of a uv (float arithmetic, as the effect computes it).
float cellId(float uv, float extent, float cellSize) { return std::floor((uv * extent) / cellSize); }

TEST(CellGrid, HoldsEveryCellADisplacedPixelReaches) {
  const struct {
    float aspect, cellSize, reach;
  } cases[] = {
      {16.0f / 9.0f, 3.0f / 1080.0f, 0.04f},  // the smallest "Block", the largest inertia shift
      {16.0f / 9.0f, 6.0f / 1080.0f, 0.02f},  // defaults
      {16.0f / 9.0f, 40.0f / 1080.0f, 0.0f},
      {0.4f, 10.0f / 1080.0f, 0.04f},         // a tall picture
      {4.0f, 3.0f / 1080.0f, 0.04f},          // a wide one
      {1.0f, 1.0f, 0.0f},                     // cells larger than the picture
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "aspect " << c.aspect << ", cell " << c.cellSize << ", reach " << c.reach);
    const fxcell::Grid g = fxcell::reachableCells(c.aspect, c.cellSize, c.reach);
    ASSERT_TRUE(g.valid);
    // uv from -reach to 1 + reach in fine steps, and the ends themselves.
    for (int axis = 0; axis < 2; ++axis) {
      const float extent = axis == 0 ? c.aspect : 1.0f;
      const int origin = axis == 0 ? g.originX : g.originY, size = axis == 0 ? g.width : g.height;
      int outside = 0;
      for (int i = 0; i <= 20000; ++i) {
        const float uv = -c.reach + (1.0f + 2.0f * c.reach) * float(i) / 20000.0f;
        const float id = cellId(uv, extent, c.cellSize);
        outside += id < float(origin) || id >= float(origin + size) ? 1 : 0;
      }
      EXPECT_EQ(outside, 0) << "axis " << axis;
      // Not much more than needed: the picture's cells, the reach and the slack.
      const double needed = std::ceil((1.0 + 2.0 * c.reach) * extent / c.cellSize) + 1.0;
      EXPECT_LE(size, needed + 5.0) << "axis " << axis;
    }
  }
}

TEST(CellGrid, SmallerCellsAndLongerReachNeedMore) {
  const float a = 16.0f / 9.0f;
  const fxcell::Grid capacity = fxcell::reachableCells(a, 3.0f / 1080.0f, 0.04f);
  const struct {
    float cellSize, reach;
    bool fits;
  } cases[] = {
      {3.0f / 1080.0f, 0.04f, true},  {6.0f / 1080.0f, 0.02f, true}, {40.0f / 1080.0f, 0.0f, true},
      {2.0f / 1080.0f, 0.0f, false},  // "Block" below its range
      {3.0f / 1080.0f, 0.1f, false},  // "Inertia" above its range
  };
  for (const auto& c : cases)
    EXPECT_EQ(fxcell::fitsIn(fxcell::reachableCells(a, c.cellSize, c.reach), capacity), c.fits)
        << c.cellSize * 1080.0f << ", " << c.reach;
}

TEST(CellGrid, NoGridForValuesThatCannotBeServed) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float aspect, cellSize, reach;
  } cases[] = {
      {1.0f, 0.0f, 0.0f},   {1.0f, -0.01f, 0.0f}, {1.0f, nan, 0.0f},   {1.0f, inf, 0.0f}, {1.0f, 0.01f, -0.1f},
      {1.0f, 0.01f, nan},   {1.0f, 0.01f, inf},   {0.0f, 0.01f, 0.0f}, {nan, 0.01f, 0.0f},
      {1.0f, 1e-9f, 0.0f},  // ids beyond a float's whole numbers
  };
  for (const auto& c : cases)
    EXPECT_FALSE(fxcell::reachableCells(c.aspect, c.cellSize, c.reach).valid)
        << c.aspect << ", " << c.cellSize << ", " << c.reach;
  EXPECT_FALSE(fxcell::fitsIn(fxcell::Grid{}, fxcell::reachableCells(1.0f, 0.01f, 0.0f)));
}

// The slot pre-pass's window, as its shader uses it: the window starts two
// slots below the lowest coordinate's slot, and a slot's texel is its id
// masked to the window. Every slot a pixel reads, whatever the drift, must
// lie inside the window's run of ids, so that no two share a texel.
TEST(SlotWindow, HoldsEverySlotAPixelReadsWhateverTheDrift) {
  const struct {
    float aspect, size, reach;
  } cases[] = {
      {16.0f / 9.0f, 0.05f, 0.04f},  {16.0f / 9.0f, 0.035f, 0.04f},  // the sparks' layers, the largest shift
      {16.0f / 9.0f, 0.035f, 0.0f},  {0.4f, 0.035f, 0.04f},          // a tall picture
      {4.0f, 0.035f, 0.04f},         {1.0f, 2.0f, 0.0f},             // slots larger than the picture
  };
  const float drifts[] = {0.0f, 0.37f, -2.5f, 1234.567f, 0.13f * 4.0f * 1048576.0f};  // the last: the clock limit
  for (const auto& c : cases)
    for (const float drift : drifts) {
      SCOPED_TRACE(::testing::Message() << "aspect " << c.aspect << ", size " << c.size << ", reach " << c.reach
                                        << ", drift " << drift);
      const fxcell::SlotWindow w = fxcell::slotWindow(c.aspect, c.size, c.reach);
      ASSERT_TRUE(w.valid);
      for (int axis = 0; axis < 2; ++axis) {
        const float extent = axis == 0 ? c.aspect : 1.0f;
        const int side = axis == 0 ? w.width : w.height;
        EXPECT_EQ(side & (side - 1), 0) << "a power of two";
        const float low = -c.reach * extent;
        const float lowest = std::floor((low - drift) / c.size) - 2.0f;
        int outside = 0;
        for (int i = 0; i <= 20000; ++i) {
          const float uv = -c.reach + (1.0f + 2.0f * c.reach) * float(i) / 20000.0f;
          const float id = std::floor((uv * extent - drift) / c.size);
          outside += id < lowest || id >= lowest + float(side) ? 1 : 0;
        }
        EXPECT_EQ(outside, 0) << "axis " << axis;
        // At most twice what the span, its rounding and the margins need.
        EXPECT_LE(side, 2.0 * (std::floor((1.0 + 2.0 * c.reach) * extent / c.size) + 7.0)) << "axis " << axis;
      }
    }
}

// The side is the smallest power of two that holds the slots a pixel reads
// (the span's, one more for the rounding, two margins of two: floor(1/size)
// + 7 for a square picture with no reach): a need of exactly a power of two
// gets that power, one more the next; 4096 is the largest window.
TEST(SlotWindow, TheSmallestPowerOfTwoThatHoldsTheNeed) {
  const struct {
    double slots;  // 1 / size
    int side;      // 0: no window
  } cases[] = {{8.5, 16}, {9.5, 16}, {10.5, 32}, {25.5, 32}, {26.5, 64}, {4089.5, 4096}, {4090.5, 0}};
  for (const auto& c : cases) {
    const fxcell::SlotWindow w = fxcell::slotWindow(1.0f, float(1.0 / c.slots), 0.0f);
    EXPECT_EQ(w.valid, c.side > 0) << "a need of " << std::floor(c.slots) + 7 << " slots";
    EXPECT_EQ(w.width, c.side) << "a need of " << std::floor(c.slots) + 7 << " slots: the width";
    EXPECT_EQ(w.height, c.side) << "a need of " << std::floor(c.slots) + 7 << " slots: the height";
  }
}

TEST(SlotWindow, NoWindowForValuesThatCannotBeServed) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float aspect, size, reach;
  } cases[] = {
      {1.0f, 0.0f, 0.0f}, {1.0f, -0.05f, 0.0f}, {1.0f, nan, 0.0f}, {1.0f, inf, 0.0f}, {1.0f, 0.05f, -0.1f},
      {1.0f, 0.05f, nan}, {0.0f, 0.05f, 0.0f},  {inf, 0.05f, 0.0f},
      {1.0f, 1e-4f, 0.0f},  // above 4096 slots on a side
  };
  for (const auto& c : cases)
    EXPECT_FALSE(fxcell::slotWindow(c.aspect, c.size, c.reach).valid) << c.aspect << ", " << c.size << ", " << c.reach;
}

}  // namespace
