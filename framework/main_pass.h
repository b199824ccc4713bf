// The main pass's texture units, fixed for every effect: the main wrapper's
// samplers are bound here and nowhere else.
#pragma once
#include "sdk/gl.h"

namespace fxmain {

enum Unit : int {
  kUnitInput = 0,
  kUnitMask = 1,
  kUnitMotion = 3,
  kUnitPhys = 5,
  kUnitReveal = 6,
  kUnitCell = 7,  // the cell pre-pass's cells, when the effect has one
  kUnitSlot = 8,  // and its slots, when the effect has them
  kUnitDisc = 9,  // the inertia disc's copy of the displacement
  kUnitInertiaTiles = 10,  // where the inertia disc can move a pixel
  kUnitInertia = 15,
};

}  // namespace fxmain
