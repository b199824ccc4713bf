#include "debris/debris_shape_programs.h"

std::string debrisShapeText(const char* compositeText, unsigned shapes) {
  const std::string text = compositeText;
  const std::string define = "#define DEBRIS_SHAPES " + std::to_string(shapes) + "\n";
  if (text.compare(0, 8, "#version") != 0) return define + text;
  const size_t eol = text.find('\n');
  if (eol == std::string::npos) return text + "\n" + define;
  return text.substr(0, eol + 1) + define + text.substr(eol + 1);
}

ffglex::FFGLShader& DebrisShapePrograms::choose(int shape, ffglex::FFGLShader& general) {
  if (enabled && shape >= 0 && shape < kShapes && programs[shape].IsReady()) return programs[shape];
  return general;
}

void DebrisShapePrograms::release() {
  for (ffglex::FFGLShader& p : programs) p.FreeGLResources();
}
