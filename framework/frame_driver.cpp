// The frame driver: the render hook that turns the host's input into analysis
// fields, draws the effect's main program with them bound, and brings the
// picture into the host's framebuffer. It reads as the schedule of the stages;
// the passes live in fields/ and main_pass.h. Every stage restores the host
// viewport it changed; every pass restores its bindings.
#include <algorithm>

#include "fields/field_pass.h"
#include "fields/stabilisation.h"
#include "framework/frame_record.h"
#include "framework/fx_base.h"
#include "framework/main_pass.h"
#include "perf/pass_times.h"
#include "sdk/ffglex_scoped.h"
#include "shader_texts.h"

using fxperf::beginPassTiming;

namespace {

fxpass::Viewport readViewport() {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, v);
  return fxpass::Viewport{v[0], v[1], v[2], v[3]};
}

GLuint boundDrawFramebuffer() {
  GLint fbo = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
  return GLuint(fbo);
}

void clearTarget(GLuint framebuffer, const fxpass::Viewport& viewport) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

bool FXBase::compileLazily(ffglex::FFGLShader& program, const char* fragmentText, bool& failed) {
  if (program.IsReady()) return true;
  if (failed || !fragmentText) return false;
  if (!program.Compile(shader_text::passthrough_vertex, fragmentText)) failed = true;
  return program.IsReady();
}

DebrisFrameInputs FXBase::debrisInputs(const fxframe::FrameSettings& s) const {
  DebrisFrameInputs in;
  in.dt = s.dt;
  in.maskField = fields.maskField.newest().GetTextureID();
  in.physField = fields.phys.newest(fxfields::FieldSet::kDisplacement).GetTextureID();
  in.useMotion = motionFields;
  in.motionField = motionFields ? fields.motion.newest().GetTextureID() : in.maskField;
  in.amount = s.debris;
  in.collide = s.collide;
  in.ground = s.ground;
  in.inertia = s.inertia;
  in.materialRow = debrisMaterialRow(debrisOptionIndex(s.material), autoMaterial);
  return in;
}

fxframe::FrameSettings FXBase::readFrameSettings(const FFGLTextureStruct& input) const {
  const float maxU = float(input.Width) / float(std::max<uint32_t>(1, input.HardwareWidth));
  const float maxV = float(input.Height) / float(std::max<uint32_t>(1, input.HardwareHeight));
  return fxframe::frameSettings(frameworkParams.read(), config(), readViewport(), currentViewport.width,
                                currentViewport.height, maxU, maxV, frameDt);
}

bool FXBase::ensureFieldSet(const fxframe::FrameSettings& s) {
  const auto status = fields.ensure(s.field, config());
  // The disc's copy of the displacement is made with the fields, at their size.
  if (discCopy && !discTaps.ensure(s.field.width, s.field.height)) return false;
  if (status == fxfields::FieldSet::Status::Ready) return true;
  restoreViewport(s.host);  // the clears set their own viewports
  if (status == fxfields::FieldSet::Status::Failed) return false;
  lastFrameTime = -1.0;
  return true;
}

FXBase::MainTarget FXBase::chooseMainTarget(const fxframe::FrameSettings& s, GLuint hostFramebuffer) {
  const fxpass::Viewport renderViewport{0, 0, s.render.width, s.render.height};
  // Until its programs are linked and have drawn once (one of them per frame,
  // on a pixel the main pass draws over), the frame is drawn without debris.
  if (s.debrisWanted && debris.prepareDebris(quad, debrisInputs(s), hostFramebuffer, s.host, s.render.width,
                                             s.render.height)) {
    clearTarget(debris.pictureFramebuffer(), renderViewport);
    return MainTarget{MainTarget::Debris, debris.pictureFramebuffer(), renderViewport};
  }
  if (s.debrisWanted) restoreViewport(s.host);
  if (s.reduced) {
    if (compileLazily(blitProgram, programTexts.blit, blitCompileFailed) &&
        acquireSharedTarget(scaledTarget, s.render.width, s.render.height)) {
      scaledWidth = s.render.width;
      scaledHeight = s.render.height;
      clearTarget(scaledTarget->target.GetGLID(), renderViewport);
      return MainTarget{MainTarget::Scaled, scaledTarget->target.GetGLID(), renderViewport};
    }
    scaledWidth = scaledHeight = 0;
  }
  return MainTarget{MainTarget::Host, hostFramebuffer, s.host};
}

// As the main wrapper: the disc runs per pixel while "Inertia" is above 0 below
// the large-output size.
bool FXBase::discTapsDrawn(const fxframe::FrameSettings& s) const {
  return discCopy && s.inertia > 0.0f && !s.largeOutput;
}

void FXBase::drawMain(const fxframe::FrameSettings& s, const MainTarget& target, GLuint input) {
  using namespace fxmain;
  const bool inertiaBound = genericInertia && s.largeOutput;
  const bool revealBound = motionReveal && stabilisation.reveal.newest().Exists();
  // The main program's `resolution`: the quickstart layer's viewport, or the target's size.
  const bool ownTarget = target.kind != MainTarget::Host;
  const float resolutionX = ownTarget ? float(s.render.width) : float(currentViewport.width);
  const float resolutionY = ownTarget ? float(s.render.height) : float(currentViewport.height);
  if (cellPass.declared()) fxperf::beginPassPart("cell pre-pass");
  const bool cells = cellPass.declared() && drawCells(s, resolutionX, resolutionY, input);
  const GLuint physField = fields.phys.newest(fxfields::FieldSet::kDisplacement).GetTextureID();
  if (discTapsDrawn(s)) {
    fxperf::beginPassPart("disc taps");
    discTaps.draw(quad, physField);
  }
  fxpass::Input inputs[10];
  size_t n = 0;
  inputs[n++] = {"inputTexture", input, kUnitInput};
  inputs[n++] = {"maskField", fields.maskField.newest().GetTextureID(), kUnitMask};
  if (motionFields) inputs[n++] = {"motionField", fields.motion.newest().GetTextureID(), kUnitMotion};
  inputs[n++] = {"physField", physField, kUnitPhys};
  // Bound whenever the programs read it: the general program reads both inertia paths.
  if (discCopy) inputs[n++] = {"fxDiscField", discTaps.texture(), kUnitDisc};
  if (revealBound) inputs[n++] = {"revealField", stabilisation.reveal.newest().GetTextureID(), kUnitReveal};
  if (inertiaBound) inputs[n++] = {"inertiaField", fields.inertiaPre.GetTextureID(), kUnitInertia};
  if (cells) inputs[n++] = {"fxCellField", cellPass.texture(), kUnitCell};
  if (cells && cellPass.hasSlots()) inputs[n++] = {"fxSlotField", cellPass.slotTexture(), kUnitSlot};

  // The inertia disc reads the fields stage's tiles of where it can move a pixel.
  if (inertiaTiles && fields.inertiaTiles.Exists())
    inputs[n++] = {"inertiaTiles", fields.inertiaTiles.GetTextureID(), kUnitInertiaTiles};

  ffglex::FFGLShader& general = cells ? cellPass.mainProgram() : shader;
  ffglex::FFGLShader& program =
      mainVariants.select(mainVariantKey(s, cells), general, shader_text::quickstart_vertex,
                          [this](const fxvariants::Key& key) { return mainVariantText(key); });
  fxperf::beginPassPart("main program");
  fxpass::run(
      target.framebuffer, target.viewport, program, quad, inputs, n,
      [&](ffglex::FFGLShader& p) {
        if (&p != &shader) SendStandardUniforms(p);  // the general program had them before the frame began
        if (cells) cellPass.setOrigin(p);
        p.Set("maxUV", s.maxU, s.maxV);
        p.Set("fieldTexel", 1.0f / float(fxframe::kFieldWidth), 1.0f / float(s.field.height));
        if (target.kind != MainTarget::Host) p.Set("resolution", float(s.render.width), float(s.render.height));
        p.Set("beatClock", fxframe::beatClock(barPhase, barCount, lastBarPhase));
        if (genericInertia) p.Set("fxInertiaPre", s.largeOutput ? 1.0f : 0.0f);
        beforeMainDraw();
      },
      [&] { afterMainDraw(); });
}

// The switches below mirror the conditions written in the main wrapper and the
// effect's text, on the same float values the uniforms carry.
fxvariants::Key FXBase::mainVariantKey(const fxframe::FrameSettings& s, bool cells) const {
  using namespace fxvariants;
  Key key;
  key.values.fill(0);
  key.values[kRelief] = make3D_ && studio3D_ && studio3D_->GetRenderValue() > 0.001f ? 1 : 0;
  key.values[kReveal] = s.motionActive ? 1 : 0;
  key.values[kInertiaPath] = !genericInertia || !(s.inertia > 0.0f) ? kInertiaOff
                             : s.largeOutput                      ? kInertiaField
                                                                   : kInertiaDisc;
  key.values[kCellFetch] = cells ? 1 : 0;
  for (size_t i = 0; i < variantSwitches.size() && kFrameworkSwitches + i < size_t(kMaxSwitches); ++i) {
    const float v = variantParams_[i] ? variantParams_[i]->GetRenderValue() : 0.0f;
    key.values[kFrameworkSwitches + i] = effectSwitchValue(variantSwitches[i], v);
  }
  return key;
}

FFResult FXBase::Render(ProcessOpenGLStruct* frameRecord) {
  if (!fxframe::frameRecordUsable(frameRecord, maxTextureSize)) return FF_FAIL;
  const FFGLTextureStruct& input = *frameRecord->inputTextures[0];
  // The direct path and the blit draw into the framebuffer the host has bound.
  const GLuint hostFramebuffer = boundDrawFramebuffer();

  // Preamble: what this frame is, the field set, the time step.
  fxframe::FrameSettings s = readFrameSettings(input);
  perfLog.frameBegin();
  if (!ensureFieldSet(s)) return FF_FAIL;
  frameDt = s.dt = fxframe::nextFrameDt(hostTime, lastFrameTime);
  fxfields::FieldFrame frame{s, fields, stabilisation, input.Handle, input.Handle};
  if (fxperf::passTimesMode() == fxperf::PassTimesMode::Cpu) frame.passBegins = fxperf::beginPassPart;
  frame.referenceStage = referenceFields;
  frame.changedPositions = changedPositions;
  frame.inertiaReach = fxframe::inertiaTileReach(float(s.render.width), float(s.render.height), s.field);

  beginPassTiming(fxperf::kStab);
  fxfields::runStabilisationStage(input, fieldPrograms, programTexts, quad, frame);
  restoreViewport(s.host);

  beginPassTiming(fxperf::kFields);
  fxfields::runFieldStage(fieldPrograms, quad, frame);
  restoreViewport(s.host);
  afterFields();

  beginPassTiming(fxperf::kHist);
  beginPassTiming(fxperf::kPre);
  beginPassTiming(fxperf::kState);

  beginPassTiming(fxperf::kMain);
  MainTarget target;
  {
    // Restores the host's bindings after drawing into an intermediate target.
    ffglex::ScopedFBOBinding hostBindings(hostFramebuffer);
    target = chooseMainTarget(s, hostFramebuffer);
    drawMain(s, target, frame.currentInput);
  }

  beginPassTiming(fxperf::kBlit);
  if (target.kind == MainTarget::Scaled) {
    restoreViewport(s.host);
    fxpass::run(hostFramebuffer, s.host, blitProgram, quad, {{"src", scaledTarget->target.GetTextureID()}});
  }
  restoreViewport(s.host);

  beginPassTiming(fxperf::kDebris);
  if (target.kind == MainTarget::Debris) {
    fxperf::beginPassPart("debris simulation");
    debris.simulateDebris(quad, debrisInputs(s));
    fxperf::beginPassPart("debris atlas");
    debris.refreshDebrisAtlas(quad);
    restoreViewport(s.host);
    fxperf::beginPassPart("debris composite");  // piece values, bins and the composite
    debris.compositeDebris(quad, hostFramebuffer, s.host);
  }

  glActiveTexture(GL_TEXTURE0);  // hosts expect unit 0 active on return
  fxperf::reportPassTimes();
  perfLog.frameEnd(s.host.width, s.host.height, s.renderScale);
  return FF_SUCCESS;
}
