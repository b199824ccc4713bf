// FXBase: the framework object every effect of the family derives from. It
// owns the framework's programs and render targets, declares the framework
// parameters (SetupFX), and drives each frame through its passes.
#pragma once
#include <cstdint>
#include <string>

#include "framework/frame_math.h"
#include "framework/pass.h"
#include "framework/program_texts.h"
#include "framework/shared_targets.h"
#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_shader.h"
#include "sdk/ffglqs_plugin.h"

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  // GL initialisation hook: compiles the framework programs, first failure stops.
  FFResult Init() override;
  // Render hook: the frame driver.
  FFResult Render(ProcessOpenGLStruct* frame) override;
  // Clean-up hook: releases every program and target, fresh bookkeeping.
  void Clean() override;

  // Hooks for effects, empty here.
  virtual void beforeMainDraw() {}
  virtual void afterMainDraw() {}
  virtual void afterFields() {}
  virtual void reservedHook1() {}
  virtual void reservedHook2() {}

  // Configuration, fixed once the constructor has run.
  int32_t autoMaterial = 0;
  bool motionFields = false;
  bool motionReveal = false;
  bool genericInertia = false;

 protected:
  // Declares the framework parameters after the effect's own, sets every
  // display name and assembles the main program from the effect's text.
  void SetupFX(const std::string& shaderText, int make3D, int autoMaterial, int maskDefault);

  // Builds the main program text from the effect's text (the program assembly).
  void assembleMainProgram(const std::string& shaderText, bool make3D);

  // Value of the first parameter with exactly this name (0 when absent).
  float paramValue(const char* name) const;

  FXProgramTexts programTexts = defaultProgramTexts();

  // Programs.
  ffglex::FFGLShader maskProgram, blurProgram, motionProgram, physicsProgram, stabProgram, maskStabProgram,
      inertiaPreProgram, revealProgram, blitProgram;
  ffglex::FFGLShader debrisSimProgram, debrisAtlasProgram, debrisCompositeProgram;

  // Render targets of this instance.
  ffglex::FFGLFBO maskTarget, blurTarget, maskFieldTargets[2], motionTargets[2], physTargets[2], physVelTargets[2],
      inertiaPreTarget, stabTargets[2], revealTargets[2];

  // Frame state (sizes 0 and times -1 while nothing is made).
  int32_t fieldWidth = 0, fieldHeight = 0;
  int32_t maskFieldIndex = 0, maskWarmup = 2;
  int32_t motionIndex = 0, motionWarmup = 0;
  int32_t physIndex = 0, physWarmup = 0;
  double lastFrameTime = -1.0;
  float frameDt = 1.0f / 60.0f;
  int32_t stabIndex = 0, stabWidth = 0, stabHeight = 0, stabWarmup = 2;
  int32_t revealIndex = 0, revealWarmup = 2;
  bool stabWasActive = false, revealWasActive = false;
  bool revealCompileFailed = false, blitCompileFailed = false;
  SharedTarget* scaledTarget = nullptr;
  int32_t scaledWidth = 0, scaledHeight = 0;
  SharedTarget* debrisTarget = nullptr;
  // The context's GL_MAX_TEXTURE_SIZE, queried once in Init: no target is made larger.
  int32_t maxTextureSize = fxframe::kGuaranteedTextureSize;
  int32_t debrisWidth = 0, debrisHeight = 0;
  bool debrisCompileFailed = false;
  float barCount = 0.0f, lastBarPhase = 0.0f;

 private:
  // What one frame knows after its preamble.
  struct Frame {
    const FFGLTextureStruct* input = nullptr;
    float maxU = 1, maxV = 1;
    fxframe::Size field;
    fxpass::Viewport host;
    GLuint hostFramebuffer = 0;  // bound by the host when the frame began
    float renderScale = 1;
    fxframe::Size render;
    bool largeOutput = false;
    GLuint currentInput = 0;
    float maskMode = 0, lumaKey = 0;
    bool scopeOn = false, motionActive = false;
    float edgeSmooth = 0, smoothing = 1;
  };
  enum class MainTarget { Host, Scaled, Debris };

  bool compileFrameworkProgram(ffglex::FFGLShader& program, const char* fragmentText);
  bool compileLazily(ffglex::FFGLShader& program, const char* fragmentText, bool& failed);
  bool ensureFieldSet(const fxframe::Size& size, const fxpass::Viewport& host);
  void runStabilisation(Frame& f);
  void runFields(const Frame& f);
  MainTarget chooseMainTarget(const Frame& f, bool debrisWanted);
  void drawMain(const Frame& f, MainTarget target);
  void restoreViewport(const fxpass::Viewport& v) const { glViewport(v.x, v.y, v.width, v.height); }

  // Debris: pieces breaking off the moving outline. Absent from this build:
  // the resources are never ready, so frames run without debris.
  bool ensureDebrisResources(int width, int height);
};
