// The frame driver: the render hook that turns the host's input into analysis
// fields, draws the effect's main program with them bound, and brings the
// picture into the host's framebuffer. Every stage restores the host viewport
// it changed; every pass restores its bindings.
#include <algorithm>
#include <cmath>

#include "framework/frame_record.h"
#include "framework/fx_base.h"
#include "framework/perf/pass_times.h"
#include "sdk/ffglex_scoped.h"
#include "shader_texts.h"

using fxperf::beginPassTiming;

namespace {

// Texture units of the main pass.
enum MainUnit : GLuint {
  kUnitInput = 0,
  kUnitMask = 1,
  kUnitMotion = 3,
  kUnitPhys = 5,
  kUnitReveal = 6,
  kUnitInertia = 15,
};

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

bool makeCleared(ffglex::FFGLFBO& target, const fxframe::Size& size, GLenum format = GL_RGBA16F) {
  if (!target.Create(size.width, size.height, format)) return false;
  target.Clear();
  return true;
}

}  // namespace

bool FXBase::compileLazily(ffglex::FFGLShader& program, const char* fragmentText, bool& failed) {
  if (program.IsReady()) return true;
  if (failed || !fragmentText) return false;
  if (!program.Compile(shader_text::passthrough_vertex, fragmentText)) failed = true;
  return program.IsReady();
}

bool FXBase::ensureDebrisResources(int, int) { return false; }

bool FXBase::ensureFieldSet(const fxframe::Size& size, const fxpass::Viewport& host) {
  const bool ready = fieldWidth == size.width && fieldHeight == size.height && maskTarget.Exists() &&
                     blurTarget.Exists() && maskFieldTargets[0].Exists() && maskFieldTargets[1].Exists() &&
                     (!motionFields || (motionTargets[0].Exists() && motionTargets[1].Exists())) &&
                     physTargets[0].Exists() && physTargets[1].Exists() && physVelTargets[0].Exists() &&
                     physVelTargets[1].Exists() && (!genericInertia || inertiaPreTarget.Exists());
  if (ready) return true;

  for (auto* t : {&maskTarget, &blurTarget, &maskFieldTargets[0], &maskFieldTargets[1], &motionTargets[0],
                  &motionTargets[1], &physTargets[0], &physTargets[1], &physVelTargets[0], &physVelTargets[1],
                  &inertiaPreTarget})
    t->Release();

  bool ok = maskTarget.Create(size.width, size.height, GL_RGBA16F) &&
            blurTarget.Create(size.width, size.height, GL_RGBA16F) &&
            maskFieldTargets[0].Create(size.width, size.height, GL_RGBA16F) &&
            maskFieldTargets[1].Create(size.width, size.height, GL_RGBA16F);
  if (ok) {
    fieldWidth = size.width;
    fieldHeight = size.height;
    maskWarmup = 2;
  }
  if (ok && motionFields) {
    ok = makeCleared(motionTargets[0], size) && makeCleared(motionTargets[1], size);
    motionWarmup = 2;
  }
  ok = ok && makeCleared(physTargets[0], size) && makeCleared(physVelTargets[0], size) &&
       (!genericInertia || inertiaPreTarget.Create(size.width, size.height, GL_RGBA16F)) &&
       makeCleared(physTargets[1], size) && makeCleared(physVelTargets[1], size);
  restoreViewport(host);  // the clears set their own viewports
  if (!ok) return false;
  physWarmup = 2;
  lastFrameTime = -1.0;
  return true;
}

void FXBase::runStabilisation(Frame& f) {
  if (!((f.scopeOn && f.edgeSmooth > 0.001f) || f.motionActive)) {
    stabWasActive = revealWasActive = false;
    return;
  }
  if (!stabWasActive) stabWarmup = revealWarmup = 2;
  if (f.motionActive && !revealWasActive) revealWarmup = 2;
  stabWasActive = true;
  revealWasActive = f.motionActive;

  const fxframe::Size stab =
      fxframe::stabilisationSize(f.input->Width, f.input->Height, f.input->HardwareWidth, f.input->HardwareHeight,
                                 fxframe::isReduced(f.renderScale), f.render, maxTextureSize);
  const int sw = stab.width, sh = stab.height;
  if (sw != stabWidth || sh != stabHeight || !stabTargets[0].Exists()) {
    for (auto* t : {&stabTargets[0], &stabTargets[1], &revealTargets[0], &revealTargets[1]}) t->Release();
    // Cleared, so the first frames read zeros on every driver, not old memory.
    const bool made = makeCleared(stabTargets[0], stab, GL_RGBA8) && makeCleared(stabTargets[1], stab, GL_RGBA8);
    stabWidth = sw;
    stabHeight = sh;
    stabWarmup = revealWarmup = 2;
    if (!made) return;  // the host's texture is used directly this frame
  }
  // A pair whose second target failed earlier has no place to draw into.
  if (!stabTargets[1].Exists()) return;

  bool revealRuns = false;
  if (f.motionActive && compileLazily(revealProgram, programTexts.reveal, revealCompileFailed)) {
    if (!revealTargets[0].Exists()) {
      if (!(makeCleared(revealTargets[0], stab, GL_RGBA8) && makeCleared(revealTargets[1], stab, GL_RGBA8))) {
        revealTargets[0].Release();
        revealTargets[1].Release();
      }
      revealWarmup = 2;
    }
    revealRuns = revealTargets[0].Exists() && revealTargets[1].Exists();
  }
  if (!stabProgram.IsReady()) return;  // no stabiliser in this build: the input goes on as it is

  const float dtPrev = frameDt;  // renewed in the fields stage
  fxpass::run(stabTargets[1 - stabIndex], stabProgram, quad,
              {{"inputTexture", f.input->Handle}, {"prevTex", stabTargets[stabIndex].GetTextureID()}},
              [&](ffglex::FFGLShader& p) {
                p.Set("amin", 1.0f - fxframe::perFrameRate(0.9f * f.edgeSmooth, dtPrev));
                p.Set("warm", fxpass::warm(stabWarmup));
              });
  const GLuint previous = stabTargets[stabIndex].GetTextureID();
  stabIndex = 1 - stabIndex;
  if (stabWarmup > 0) --stabWarmup;
  f.currentInput = stabTargets[stabIndex].GetTextureID();

  if (revealRuns) {
    fxpass::run(revealTargets[1 - revealIndex], revealProgram, quad,
                {{"curTex", f.currentInput}, {"prevTex", previous}, {"histTex", revealTargets[revealIndex].GetTextureID()}},
                [&](ffglex::FFGLShader& p) {
                  p.Set("texel", 1.0f / float(sw), 1.0f / float(sh));
                  p.Set("thr", 0.14f - 0.11f * paramValue("Motion_Sens"));
                  p.Set("decay", fxframe::perFrameRate(std::clamp(paramValue("Motion_Decay"), 0.0f, 0.999f), dtPrev));
                  p.Set("warm", revealWarmup < 1 && stabWarmup < 1 ? 1.0f : 0.0f);
                });
    revealIndex = 1 - revealIndex;
    if (revealWarmup > 0) --revealWarmup;
  }
}

void FXBase::runFields(const Frame& f) {
  const float texelX = 1.0f / float(fxframe::kFieldWidth), texelY = 1.0f / float(f.field.height);
  auto fieldUniforms = [&](ffglex::FFGLShader& p) {
    p.Set("maxUV", f.maxU, f.maxV);
    p.Set("fieldTexel", texelX, texelY);
  };
  if (maskProgram.IsReady()) {
    fxpass::run(maskTarget, maskProgram, quad, {{"inputTexture", f.currentInput}}, [&](ffglex::FFGLShader& p) {
      fieldUniforms(p);
      p.Set("maskMode", f.maskMode);
      p.Set("lumaKey", f.lumaKey);
    });
  }
  if (blurProgram.IsReady()) {
    fxpass::run(blurTarget, blurProgram, quad, {{"src", maskTarget.GetTextureID()}}, [&](ffglex::FFGLShader& p) {
      p.Set("dir", texelX, 0.0f);
      p.Set("passIndex", 0.0f);
    });
    fxpass::run(maskTarget, blurProgram, quad, {{"src", blurTarget.GetTextureID()}}, [&](ffglex::FFGLShader& p) {
      p.Set("dir", 0.0f, texelY);
      p.Set("passIndex", 1.0f);
    });
  }
  if (maskStabProgram.IsReady()) {
    fxpass::run(maskFieldTargets[1 - maskFieldIndex], maskStabProgram, quad,
                {{"curTex", maskTarget.GetTextureID()}, {"prevTex", maskFieldTargets[maskFieldIndex].GetTextureID()}},
                [&](ffglex::FFGLShader& p) {
                  p.Set("amin", f.smoothing);
                  p.Set("warm", fxpass::warm(maskWarmup));
                });
    maskFieldIndex = 1 - maskFieldIndex;
    if (maskWarmup > 0) --maskWarmup;
  }
  if (motionFields && motionProgram.IsReady()) {
    const float dtPrev = frameDt;
    fxpass::run(motionTargets[1 - motionIndex], motionProgram, quad,
                {{"inputTexture", f.currentInput}, {"prevTex", motionTargets[motionIndex].GetTextureID()}},
                [&](ffglex::FFGLShader& p) {
                  fieldUniforms(p);
                  p.Set("sens", paramValue("Motion_Sens"));
                  p.Set("decay", fxframe::perFrameRate(std::clamp(paramValue("Motion_Decay"), 0.0f, 0.999f), dtPrev));
                  p.Set("warm", fxpass::warm(motionWarmup));
                });
    motionIndex = 1 - motionIndex;
    if (motionWarmup > 0) --motionWarmup;
  }

  frameDt = fxframe::nextFrameDt(hostTime, lastFrameTime);
  const float inertia = paramValue("Inertia");
  if (physicsProgram.IsReady()) {
    const std::initializer_list<fxpass::Input> state = {{"fieldTex", maskFieldTargets[maskFieldIndex].GetTextureID()},
                                                        {"physTex", physTargets[physIndex].GetTextureID()},
                                                        {"physVTex", physVelTargets[physIndex].GetTextureID()}};
    for (int stage = 0; stage < 2; ++stage) {
      ffglex::FFGLFBO& target = stage == 0 ? physVelTargets[1 - physIndex] : physTargets[1 - physIndex];
      fxpass::run(target, physicsProgram, quad, state, [&](ffglex::FFGLShader& p) {
        p.Set("fieldTexel", texelX, texelY);
        p.Set("dt", frameDt);
        p.Set("warm", fxpass::warm(physWarmup));
        p.Set("inertia", inertia);
        p.Set("stage", float(stage));
      });
    }
    physIndex = 1 - physIndex;
    if (physWarmup > 0) --physWarmup;
  }
  if (f.largeOutput && inertia > 0.0f && inertiaPreTarget.Exists() && inertiaPreProgram.IsReady()) {
    fxpass::run(inertiaPreTarget, inertiaPreProgram, quad, {{"physTex", physTargets[physIndex].GetTextureID()}},
                [&](ffglex::FFGLShader& p) {
                  p.Set("aspYX", float(f.host.height) / float(std::max(1, f.host.width)));
                });
  }
}

FXBase::MainTarget FXBase::chooseMainTarget(const Frame& f, bool debrisWanted) {
  if (debrisWanted && ensureDebrisResources(f.render.width, f.render.height) && debrisTarget) {
    glBindFramebuffer(GL_FRAMEBUFFER, debrisTarget->target.GetGLID());
    glViewport(0, 0, f.render.width, f.render.height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return MainTarget::Debris;
  }
  if (fxframe::isReduced(f.renderScale)) {
    if (compileLazily(blitProgram, programTexts.blit, blitCompileFailed) &&
        acquireSharedTarget(scaledTarget, f.render.width, f.render.height)) {
      scaledWidth = f.render.width;
      scaledHeight = f.render.height;
      glBindFramebuffer(GL_FRAMEBUFFER, scaledTarget->target.GetGLID());
      glViewport(0, 0, f.render.width, f.render.height);
      glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      return MainTarget::Scaled;
    }
    scaledWidth = scaledHeight = 0;
  }
  return MainTarget::Host;
}

void FXBase::drawMain(const Frame& f, MainTarget target) {
  shader.Use();
  shader.SetInt("inputTexture", kUnitInput);
  shader.Set("maxUV", f.maxU, f.maxV);
  shader.Set("fieldTexel", 1.0f / float(fxframe::kFieldWidth), 1.0f / float(f.field.height));
  if (target != MainTarget::Host) shader.Set("resolution", float(f.render.width), float(f.render.height));
  shader.SetInt("maskField", kUnitMask);
  shader.Set("beatClock", fxframe::beatClock(barPhase, barCount, lastBarPhase));
  if (motionFields) shader.SetInt("motionField", kUnitMotion);
  shader.SetInt("physField", kUnitPhys);
  const bool inertiaBound = genericInertia && f.largeOutput;
  if (inertiaBound) shader.SetInt("inertiaField", kUnitInertia);
  if (genericInertia) shader.Set("fxInertiaPre", f.largeOutput ? 1.0f : 0.0f);
  const bool revealBound = motionReveal && revealTargets[revealIndex].Exists();
  if (revealBound) shader.SetInt("revealField", kUnitReveal);

  auto bind = [](GLuint unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
  };
  bind(kUnitInput, f.currentInput);
  bind(kUnitMask, maskFieldTargets[maskFieldIndex].GetTextureID());
  if (motionFields) bind(kUnitMotion, motionTargets[motionIndex].GetTextureID());
  bind(kUnitPhys, physTargets[physIndex].GetTextureID());
  if (revealBound) bind(kUnitReveal, revealTargets[revealIndex].GetTextureID());
  if (inertiaBound) bind(kUnitInertia, inertiaPreTarget.GetTextureID());

  beforeMainDraw();
  quad.Draw();
  afterMainDraw();

  for (GLuint unit : {kUnitPhys, kUnitReveal, kUnitInertia, kUnitMotion, kUnitMask, kUnitInput}) bind(unit, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
}

FFResult FXBase::Render(ProcessOpenGLStruct* frameRecord) {
  // Preamble.
  if (!fxframe::frameRecordUsable(frameRecord, maxTextureSize)) return FF_FAIL;
  Frame f;
  f.input = frameRecord->inputTextures[0];
  f.maxU = float(f.input->Width) / float(std::max<uint32_t>(1, f.input->HardwareWidth));
  f.maxV = float(f.input->Height) / float(std::max<uint32_t>(1, f.input->HardwareHeight));
  f.currentInput = f.input->Handle;
  f.field = fxframe::fieldSize(currentViewport.width, currentViewport.height, maxTextureSize);
  f.host = readViewport();
  f.hostFramebuffer = boundDrawFramebuffer();
  if (!ensureFieldSet(f.field, f.host)) return FF_FAIL;
  f.maskMode = paramValue("Scope") < 0.5f ? 2.0f : paramValue("Mask_Source");
  f.lumaKey = paramValue("Luma_Key");
  f.renderScale = fxframe::renderScale(paramValue("Render_Scale"), f.host.width, f.host.height);
  f.render = fxframe::renderSize(f.host.width, f.host.height, f.renderScale, maxTextureSize);
  f.largeOutput = genericInertia && double(f.render.width) * double(f.render.height) > 4000000.0;

  beginPassTiming(fxperf::kStab);
  f.edgeSmooth = paramValue("Edge_Smooth");
  f.smoothing = f.edgeSmooth > 0.001f ? 1.0f - fxframe::perFrameRate(0.9f * f.edgeSmooth, frameDt) : 1.0f;
  f.motionActive = motionReveal && paramValue("Motion_Mode") > 0.5f && paramValue("Motion") > 0.001f;
  f.scopeOn = paramValue("Scope") >= 0.5f;
  runStabilisation(f);
  restoreViewport(f.host);

  beginPassTiming(fxperf::kFields);
  runFields(f);
  restoreViewport(f.host);
  afterFields();

  beginPassTiming(fxperf::kHist);
  beginPassTiming(fxperf::kPre);
  beginPassTiming(fxperf::kState);

  beginPassTiming(fxperf::kMain);
  const bool debrisWanted = std::lround(paramValue("Material")) != 0 && paramValue("Debris") > 0.001f;
  MainTarget target;
  {
    // Restores the host's bindings after drawing into an intermediate target.
    ffglex::ScopedFBOBinding hostBindings(f.hostFramebuffer);
    target = chooseMainTarget(f, debrisWanted);
    drawMain(f, target);
  }

  beginPassTiming(fxperf::kBlit);
  if (target == MainTarget::Scaled) {
    restoreViewport(f.host);
    fxpass::run(f.hostFramebuffer, f.host, blitProgram, quad, {{"src", scaledTarget->target.GetTextureID()}});
  }
  restoreViewport(f.host);

  beginPassTiming(fxperf::kDebris);
  // Debris simulation and composite run here when debris is part of the build.

  glActiveTexture(GL_TEXTURE0);  // hosts expect unit 0 active on return
  fxperf::reportPassTimes();
  return FF_SUCCESS;
}
