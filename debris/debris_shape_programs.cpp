/*
 * Builds the text of the one-shape composites and picks between such a program and the general
 * one. Facts read from the material table become defines in the text; the same test on the drawn
 * material later decides the fit, so `facts` must match what each program was compiled with.
 */
#include "debris/debris_shape_programs.h"

std::string debrisProgramText(const char* text, const char* pieceValuesText, const std::string& defines) {
  const std::string all = text;
  const std::string inserted = defines + pieceValuesText + "\n";
  if (all.compare(0, 8, "#version") != 0) return inserted + all;
  const size_t eol = all.find('\n');
  // The added newline keeps the first define off the version line.
  if (eol == std::string::npos) return all + "\n" + inserted;
  return all.substr(0, eol + 1) + inserted + all.substr(eol + 1);
}

bool DebrisShapeFacts::fit(const DebrisMaterial& m) const {
  const DebrisShapeFacts of = debrisShapeFactsOf(m);
  // A kept branch still tests its uniform, so it suits either kind of material; a dropped one
  // rules out a material that needs it.
  return (snapped || !of.snapped) && (lit || !of.lit);
}

DebrisShapeFacts debrisShapeFactsOf(const DebrisMaterial& m) {
  DebrisShapeFacts f;
  f.snapped = m.mQuant > 0.5f;  // the composite's test
  // The lighting runs for a piece that does not glow: a droplet, a light
  // point and a spark never; a gas puff while `mAdditive` is below a half.
  const int s = m.mShape;
  f.lit = s != 3 && s != 5 && s != 6 && (s != 4 || m.mAdditive < 0.5f);
  return f;
}

DebrisShapeFacts debrisShapeFacts(int shape) {
  bool found = false;
  DebrisShapeFacts all;
  for (const DebrisMaterial& m : kDebrisMaterials) {
    if (m.mShape != shape) continue;
    const DebrisShapeFacts f = debrisShapeFactsOf(m);
    if (found && !(f == all)) return DebrisShapeFacts{};
    all = f;
    found = true;
  }
  // A shape no material uses ends here with both facts true.
  return all;
}

std::string debrisShapeDefines(int shape, const DebrisShapeFacts& facts) {
  // Shape 3 gives DEBRIS_SHAPE 3 and the bit mask DEBRIS_SHAPES 8.
  return "#define DEBRIS_FETCH_PIECES\n#define DEBRIS_SHAPE " + std::to_string(shape) + "\n#define DEBRIS_SHAPES " +
         std::to_string(1u << shape) + "\n#define DEBRIS_SNAPPED " + (facts.snapped ? "1" : "0") +
         "\n#define DEBRIS_LIT " + (facts.lit ? "1" : "0") + "\n";
}

ffglex::FFGLShader& DebrisShapePrograms::choose(const DebrisMaterial& m, ffglex::FFGLShader& general) {
  const int shape = m.mShape;
  // The range test has to come before `shape` indexes the arrays.
  if (enabled && shape >= 0 && shape < kShapes && programs[shape].IsReady() && facts[shape].fit(m))
    return programs[shape];
  return general;
}

void DebrisShapePrograms::release() {
  for (ffglex::FFGLShader& p : programs) p.FreeGLResources();
}
