/*
 * Assembles the shader texts of the debris programs and picks a shape's own composite at draw
 * time, with the general program as the fallback.
 */
#include "debris/debris_shape_programs.h"

std::string debrisProgramText(const char* text, const char* pieceValuesText, const std::string& defines) {
  const std::string all = text;
  const std::string inserted = defines + pieceValuesText + "\n";
  // GLSL accepts no code or defines ahead of the #version line, so the insertion goes after it.
  if (all.compare(0, 8, "#version") != 0) return inserted + all;
  const size_t eol = all.find('\n');
  if (eol == std::string::npos) return all + "\n" + inserted;
  return all.substr(0, eol + 1) + inserted + all.substr(eol + 1);
}

std::string debrisShapeDefines(int shape) {
  // DEBRIS_SHAPES is a bit mask: shape 3 gives 1 << 3 = 8.
  return "#define DEBRIS_FETCH_PIECES\n#define DEBRIS_SHAPE " + std::to_string(shape) + "\n#define DEBRIS_SHAPES " +
         std::to_string(1u << shape) + "\n";
}

ffglex::FFGLShader& DebrisShapePrograms::choose(int shape, ffglex::FFGLShader& general) {
  if (enabled && shape >= 0 && shape < kShapes && programs[shape].IsReady()) return programs[shape];
  return general;
}

void DebrisShapePrograms::release() {
  for (ffglex::FFGLShader& p : programs) p.FreeGLResources();
}
