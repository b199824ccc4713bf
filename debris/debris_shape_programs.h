// The composite's programs for one shape each. The general composite takes
// the shape as the integer uniform `mShape` and holds the code of all nine;
// these are the same text with DEBRIS_SHAPES naming one shape, so the other
// shapes' bodies are left out while every branch stays, and with
// DEBRIS_FETCH_PIECES, so each piece's values come from the piece pass. Every
// material has one shape, so the program of that shape gives the pixels of
// the general one, and on a GPU that runs both sides of every branch
// (llvmpipe) a pixel no longer pays for eight shapes' code, nor for the
// values of a piece, on every piece it visits.
//
// They are rows of the debris program table (DebrisSystem): begun with the
// other debris programs when the instance is made, and each has its first
// draw on one pixel of a debris frame before a material change needs it, so
// a change of material neither compiles, links nor waits for a driver that
// finishes a program at its first draw. A shape whose program cannot be made
// is drawn by the general program.
#pragma once
#include <string>

#include "sdk/ffglex_shader.h"

// A debris program's text: its version line, then `defines`, then the piece
// values text, then the rest of `text` (defines and values first when it has
// no version line).
std::string debrisProgramText(const char* text, const char* pieceValuesText, const std::string& defines = "");
// The fetching composite's defines for the program of `shape` alone.
std::string debrisShapeDefines(int shape);

class DebrisShapePrograms {
 public:
  static constexpr int kShapes = 9;  // every value of `mShape`, 0 .. 8

  // The program of `shape` when it is made and `enabled`, else `general`.
  ffglex::FFGLShader& choose(int shape, ffglex::FFGLShader& general);
  void release();

  ffglex::FFGLShader programs[kShapes];
  bool enabled = true;
};
