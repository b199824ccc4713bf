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

// Reads genericInertia, motionReveal and the Studio_3D parameter, which SetupFX settles, so it
// must run after SetupFX or the defines would describe a different configuration.
std::string FXBase::prePassText(const std::string& shaderText, const char* entry) const {
  fxassembly::Switches s;
  s.genericInertia = genericInertia;
  s.make3D = static_cast<bool>(GetParam("Studio_3D"));
  s.motionReveal = motionReveal;
  std::string body = std::string(shader_text::common) + fxassembly::renameEffectEntry(shaderText) + entry;
  // The rewrite covers the shared code, the effect's text and the entry; the defines, preamble and
  // safe_math are put in front afterwards and stay as written.
  fxassembly::safeMathRewrite(body);
  return fxassembly::definesBlock(s) + shader_text::main_preamble + shader_text::safe_math + body;
}

void FXBase::SetupCellPass(const std::string& shaderText, const char* sizeParam, float lines) {
  const ffglqs::Param* size = GetParam(sizeParam).get();
  // Written as a negated comparison so that a NaN line count is refused along with zero and
  // negatives.
  if (!size || !(lines > 0.0f)) return;
  cellPass.declare(size, lines, prePassText(shaderText, shader_text::cell_pass));
}

void FXBase::SetupSlotPass(const std::string& shaderText, std::vector<float> sizes,
                           const std::vector<const char*>& driftParams) {
  if (!cellPass.declared()) return;
  std::vector<const ffglqs::Param*> params;
  for (const char* name : driftParams) {
    const ffglqs::Param* p = GetParam(name).get();
    // One unknown name drops the slot layers altogether, while the cell pass declared before
    // stays.
    if (!p) return;
    params.push_back(p);
  }
  cellPass.declareSlots(std::move(sizes), std::move(params), prePassText(shaderText, shader_text::slot_pass));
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
    // With s.inertia at 1 and a range up to 2, reach is 0.02 and largestReach 0.04: the first
    // follows the current value, the second the top of the range.
    g.reach = kLargestInertiaShift * std::max(s.inertia, 0.0f);
    g.largestReach = kLargestInertiaShift * std::max(frameworkParams.inertia->GetRange().max, 0.0f);
  }
  g.maxTextureSize = s.maxTextureSize;
  g.time = clock.time();
  // A refusal here comes before any drawing, so the caller can go straight to the per-pixel
  // program.
  if (!cellPass.prepare(g)) return false;
  cellPass.draw(quad, input, [&](ffglex::FFGLShader& p) {
    SendStandardUniforms(p);
    p.Set("resolution", resolutionX, resolutionY);
    p.Set("maxUV", s.maxU, s.maxV);
  });
  return true;
}
