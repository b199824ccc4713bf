#include "fields/stabilisation.h"

#include <algorithm>
#include <array>

namespace fxfields {

namespace {

void stabiliserUniforms(ffglex::FFGLShader& p, const FieldFrame& f) {
  p.Set("amin", f.settings.stabBlend);
  p.Set("warm", f.stab.stab.warm());
  p.Set("thr", f.settings.revealThreshold);  // with the changed test
}

constexpr std::array<PassInput, kMaxPassInputs> kStabiliserInputs = {
    {{"inputTexture", Source::HostInput}, {"prevTex", Source::Stab}}};

// [with the reveal's changed test][fetched where the input is the target's size]
const FieldPass kInputStabiliser[2][2] = {
    {{"input stabiliser", Program::Stab, kStabiliserInputs, Target::Stab, true, nullptr, stabiliserUniforms},
     {"input stabiliser", Program::StabFetched, kStabiliserInputs, Target::Stab, true, nullptr, stabiliserUniforms}},
    {{"input stabiliser", Program::StabChanges, kStabiliserInputs, Target::StabWithChanges, true, nullptr,
      stabiliserUniforms},
     {"input stabiliser", Program::StabFetchedChanges, kStabiliserInputs, Target::StabWithChanges, true, nullptr,
      stabiliserUniforms}}};

// Runs after the stabiliser has flipped: the newest side is this frame's
// picture, the other the previous frame's.
const FieldPass kRevealHistory = {
    "reveal history", Program::Reveal,
    {{{"curTex", Source::CurrentInput},
      {"prevTex", Source::StabOlder},
      {"histTex", Source::Reveal},
      {"changesTex", Source::Changes}}},
    Target::Reveal, true, nullptr,
    [](ffglex::FFGLShader& p, const FieldFrame& f) {
      p.Set("texel", 1.0f / float(f.stab.width), 1.0f / float(f.stab.height));
      p.Set("thr", f.settings.revealThreshold);
      p.Set("decay", f.settings.motionDecay);
      p.Set("warm", f.stab.reveal.warmup < 1 && f.stab.stab.warmup < 1 ? 1.0f : 0.0f);
    }};

}  // namespace

void runStabilisationStage(const FFGLTextureStruct& input, FieldPrograms& programs, const FXProgramTexts& texts,
                           const ffglex::FFGLScreenQuad& quad, FieldFrame& frame) {
  const fxframe::FrameSettings& s = frame.settings;
  StabilisationSet& st = frame.stab;
  if (!s.stabilise) {
    st.stabWasActive = st.revealWasActive = false;
    return;
  }
  // A reveal that starts again starts from an empty history: a trail kept from
  // before it stopped is of a picture that has moved on since.
  const bool revealRestarts = s.motionActive && (!st.stabWasActive || !st.revealWasActive);
  if (!st.stabWasActive) st.stab.warmup = st.reveal.warmup = 2;
  if (revealRestarts) st.reveal.warmup = 2;
  st.stabWasActive = true;
  st.revealWasActive = s.motionActive;

  const fxframe::Size size = fxframe::stabilisationSize(input.Width, input.Height, input.HardwareWidth,
                                                        input.HardwareHeight, s.reduced, s.render, s.maxTextureSize);
  const int sw = size.width, sh = size.height;
  if (sw != st.width || sh != st.height || !st.stab.side(0).Exists()) {
    st.stab.release();
    st.reveal.release();
    st.releaseChanges();
    // Cleared, so the first frames read zeros on every driver, not old memory.
    const bool made = st.stab.create(sw, sh, GL_RGBA8, true);
    st.width = sw;
    st.height = sh;
    st.stab.warmup = st.reveal.warmup = 2;
    if (!made) return;  // the host's texture is used directly this frame
  }
  // A pair whose second target failed earlier has no place to draw into.
  if (!st.stab.side(1).Exists()) return;

  // The target is the input texture's size: its texels are fetched.
  const bool fetched = programs.ready(Program::StabFetched) && uint32_t(sw) == input.HardwareWidth &&
                       uint32_t(sh) == input.HardwareHeight;
  const Program withChanges = fetched ? Program::StabFetchedChanges : Program::StabChanges;
  bool revealRuns = false;
  const bool counted = frame.changedPositions;
  if (s.motionActive && programs.ensure(Program::Reveal, texts, counted ? kRevealChangedPositions : nullptr) &&
      (!counted || programs.ensure(withChanges, texts))) {
    if (!st.reveal.side(0).Exists()) {
      if (!st.reveal.create(sw, sh, GL_RGBA8, true)) st.reveal.release();
      st.reveal.warmup = 2;
    }
    if (counted && !st.changesExist() && !st.createChanges()) st.releaseChanges();
    revealRuns = st.reveal.exists() && (!counted || st.changesExist());
    if (revealRuns && revealRestarts) st.reveal.clear();
  }
  const FieldPass& stabiliser = kInputStabiliser[revealRuns && counted][fetched];
  if (!runPass(stabiliser, programs, quad, frame)) return;  // no stabiliser in this build
  frame.currentInput = st.stab.newest().GetTextureID();
  if (revealRuns) runPass(kRevealHistory, programs, quad, frame);
}

}  // namespace fxfields
