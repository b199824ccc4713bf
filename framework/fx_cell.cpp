// FXBase's side of the cell pre-pass: declaring it, compiling its programs at
// initialisation, and running it before the main pass.
#include <algorithm>

#include "framework/fx_base.h"
#include "framework/program_assembly.h"
#include "platform/platform.h"
#include "shader_texts.h"

namespace {
// The main wrapper moves the coordinate by at most this length (uv) times "Inertia".
constexpr float kLargestInertiaShift = 0.02f;
}  // namespace

void FXBase::SetupCellPass(const std::string& shaderText, const char* sizeParam, float lines) {
  const ffglqs::Param* size = GetParam(sizeParam).get();
  if (!size || !(lines > 0.0f)) return;
  // The main program's text with the pre-pass's entry in place of the main wrapper.
  fxassembly::Switches s;
  s.genericInertia = genericInertia;
  s.make3D = static_cast<bool>(GetParam("Studio_3D"));
  s.motionReveal = motionReveal;
  std::string body = std::string(shader_text::common) + fxassembly::renameEffectEntry(shaderText) +
                     shader_text::cell_pass;
  fxassembly::safeMathRewrite(body);
  cellPass.declare(size, lines,
                   fxassembly::definesBlock(s) + shader_text::main_preamble + shader_text::safe_math + body);
}

void FXBase::compileCellPass() {
  // FX_NO_CELL_PASS leaves every pixel to the main program proper (comparisons, measurements).
  if (!cellPass.declared() || platform::envExists("FX_NO_CELL_PASS")) return;
  cellPass.compileAtInit(CompleteFragmentSource(), GetFragmentShaderCode());
}

bool FXBase::drawCells(const fxframe::FrameSettings& s, float resolutionX, float resolutionY, GLuint input) {
  fxcell::FrameGeometry g;
  g.resolutionX = resolutionX;
  g.resolutionY = resolutionY;
  if (genericInertia && frameworkParams.inertia) {
    g.reach = kLargestInertiaShift * std::max(s.inertia, 0.0f);
    g.largestReach = kLargestInertiaShift * std::max(frameworkParams.inertia->GetRange().max, 0.0f);
  }
  g.maxTextureSize = s.maxTextureSize;
  if (!cellPass.prepare(g)) return false;
  cellPass.draw(quad, input, [&](ffglex::FFGLShader& p) {
    SendStandardUniforms(p);
    p.Set("resolution", resolutionX, resolutionY);
    p.Set("maxUV", s.maxU, s.maxV);
  });
  return true;
}
