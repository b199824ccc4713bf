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
// A shape's program also knows two facts of the materials of its shape when
// it is compiled (DebrisShapeFacts): whether a piece is ever snapped to its
// grid and whether it is ever lit like an object (a gas puff that glows by
// half is not). A branch the materials never take falls away whole; a
// material whose facts differ from its shape's program is drawn by the
// general program.
//
// They are rows of the debris program table (DebrisSystem): begun with the
// other debris programs when the instance is made, and each has its first
// draw on one pixel of a debris frame before a material change needs it, so
// a change of material neither compiles, links nor waits for a driver that
// finishes a program at its first draw. A shape whose program cannot be made
// is drawn by the general program.
#pragma once
#include <string>

#include "debris/debris_materials.h"
#include "sdk/ffglex_shader.h"

// A debris program's text: its version line, then `defines`, then the piece
// values text, then the rest of `text` (defines and values first when it has
// no version line).
std::string debrisProgramText(const char* text, const char* pieceValuesText, const std::string& defines = "");

// What a shape's program may take as known. A false fact leaves its branch
// out; a true one keeps the branch and its test on the material's uniform.
struct DebrisShapeFacts {
  bool snapped = true;  // a piece may be snapped to its grid (`mQuant`)
  bool lit = true;      // a piece may be lit like an object (not glowing)

  bool operator==(const DebrisShapeFacts& o) const { return snapped == o.snapped && lit == o.lit; }
  // True when a program with these facts draws `m` as the general one does.
  bool fit(const DebrisMaterial& m) const;
};
// The facts of material `m`.
DebrisShapeFacts debrisShapeFactsOf(const DebrisMaterial& m);
// The facts of `shape`'s program: those of its materials when they all agree,
// else every branch kept.
DebrisShapeFacts debrisShapeFacts(int shape);
// The fetching composite's defines for the program of `shape` alone.
std::string debrisShapeDefines(int shape, const DebrisShapeFacts& facts);

class DebrisShapePrograms {
 public:
  static constexpr int kShapes = 9;  // every value of `mShape`, 0 .. 8

  // The program of `m`'s shape when it is made, `enabled` and fits `m`,
  // else `general`.
  ffglex::FFGLShader& choose(const DebrisMaterial& m, ffglex::FFGLShader& general);
  void release();

  ffglex::FFGLShader programs[kShapes];
  DebrisShapeFacts facts[kShapes];  // what each program was compiled with
  bool enabled = true;
};
