// FXBase: the framework object every effect of the family derives from. It
// owns the framework's programs and render targets, declares the framework
// parameters (SetupFX), and drives each frame through its passes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "debris/debris_system.h"
#include "framework/cell_pass.h"
#include "framework/disc_taps.h"
#include "fields/field_programs.h"
#include "fields/field_set.h"
#include "fields/stabilisation_set.h"
#include "pass_kit/frame_math.h"
#include "pass_kit/frame_settings.h"
#include "framework/main_variants.h"
#include "framework/param_handles.h"
#include "perf/perf_log.h"
#include "pass_kit/pass.h"
#include "pass_kit/program_source.h"
#include "pass_kit/program_texts.h"
#include "pass_kit/shared_targets.h"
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

  // Every program this instance can compile, whatever its parameters and
  // environment: the main program, its cell pre-pass programs, the main
  // program's variant for every key this configuration can produce, the
  // analysis passes, the debris programs and the blit. Text only, no GL.
  ProgramSources everyProgram();
  // Every variant key mainVariantKey can produce in this configuration.
  std::vector<fxvariants::Key> everyVariantKey() const;

  // Configuration, fixed once the constructor has run.
  int32_t autoMaterial = 0;
  bool motionFields = false;
  bool motionReveal = false;
  bool genericInertia = false;
  bool effectReadsMotion = false;
  // The per-pixel inertia disc reads the displacement's two-channel copy
  // (framework/disc_taps.h); decided when the main program is assembled.
  bool discCopy = false;

 protected:
  // Declares the framework parameters after the effect's own, sets every
  // display name and assembles the main program from the effect's text.
  void SetupFX(const std::string& shaderText, int make3D, int autoMaterial, int maskDefault);

  // Declares the cell pre-pass (framework/cell_pass.h), after SetupFX: the
  // effect's text defines `vec4 cellValue(vec2 cid)` for square cells the
  // parameter `sizeParam` times 1 / `lines` high in aspect space.
  void SetupCellPass(const std::string& shaderText, const char* sizeParam, float lines);
  // Adds slot layers to the cell pre-pass, after SetupCellPass: the effect's
  // text defines `fxSlotSize`, `fxSlotDrift` and `fxSlotValue` (cell_pass.h)
  // for layers of these sizes, and its drift reads these parameters.
  void SetupSlotPass(const std::string& shaderText, std::vector<float> sizes,
                     const std::vector<const char*>& driftParams);

  // Builds the main program text from the effect's text (the program assembly).
  void assembleMainProgram(const std::string& shaderText, bool make3D);
  // The main program's text for a variant's key (the general text plus its defines).
  std::string mainVariantText(const fxvariants::Key& key) const;

  // Value of the first parameter with exactly this name (0 when absent).
  float paramValue(const char* name) const;

  FXProgramTexts programTexts = defaultProgramTexts();

  // The effect's own parameters that decide which code of its text runs,
  // declared before SetupFX; each becomes a switch of the main-program variants.
  std::vector<fxvariants::EffectSwitch> variantSwitches;
  fxvariants::MainVariants mainVariants;

  // The framework's parameters, resolved by SetupFX.
  fxframe::ParamHandles frameworkParams;

  // The analysis passes: their programs, the field-size targets and the
  // stabilisation stage's targets.
  fxfields::FieldPrograms fieldPrograms;
  fxfields::FieldSet fields;
  fxfields::StabilisationSet stabilisation;

  // Reduced-scale rendering.
  ffglex::FFGLShader blitProgram;
  bool blitCompileFailed = false;
  SharedTarget* scaledTarget = nullptr;
  int32_t scaledWidth = 0, scaledHeight = 0;

  // The inertia disc's copy of the displacement (with discCopy).
  fxmain::DiscTaps discTaps;

  // The cell pre-pass, when the effect declared one.
  fxcell::CellPass cellPass;

  // Debris: its programs, state, picture target, counters and clock.
  DebrisSystem debris;

  // The context's GL_MAX_TEXTURE_SIZE, queried once in Init: no target is made larger.
  int32_t maxTextureSize = fxframe::kGuaranteedTextureSize;
  // The physics pass reads its paired taps: decided in Init (FX_NO_PAIRED_TAPS
  // set when the instance is made keeps every tap its own fetch).
  bool pairedTaps = false;
  // The physics window reads the gradients pass's differences: decided in
  // Init (not in the reference stage, nor with FX_FIELDS_EXACT).
  bool gradientWindow = false;
  bool inertiaTiles = false;
  // Only the bit-keeping fast paths (FX_FIELDS_EXACT at instantiation).
  bool exactFields = false;
  // The input stabiliser makes the reveal's changed test and the reveal
  // history counts its results: decided in Init (not in the reference stage,
  // nor with FX_FIELDS_EXACT).
  bool changedPositions = false;
  // The analysis passes draw their reference texts and stage (FX_FIELDS_REFERENCE
  // at instantiation): for comparisons and measurements.
  bool referenceFields = false;

  // Performance log of this instance.
  fxperf::PerfLog perfLog;

  // Clocks (times -1 while nothing is made).
  double lastFrameTime = -1.0;
  float frameDt = 1.0f / 60.0f;
  float barCount = 0.0f, lastBarPhase = 0.0f;

 private:
  // Where the main pass draws.
  struct MainTarget {
    enum Kind { Host, Scaled, Debris } kind = Host;
    GLuint framebuffer = 0;
    fxpass::Viewport viewport;
  };

  fxframe::Config config() const {
    return fxframe::Config{motionFields, motionReveal, genericInertia, maxTextureSize, effectReadsMotion, pairedTaps,
                           gradientWindow, !referenceFields, inertiaTiles};
  }
  fxframe::FrameSettings readFrameSettings(const FFGLTextureStruct& input) const;
  bool compileLazily(ffglex::FFGLShader& program, const char* fragmentText, bool& failed);
  bool ensureFieldSet(const fxframe::FrameSettings& s);
  // This frame takes the per-pixel inertia disc from the displacement's copy.
  bool discTapsDrawn(const fxframe::FrameSettings& s) const;
  MainTarget chooseMainTarget(const fxframe::FrameSettings& s, GLuint hostFramebuffer);
  void drawMain(const fxframe::FrameSettings& s, const MainTarget& target, GLuint input);
  // This frame's variant key; `cells`: the main pass fetches the cell pre-pass's cells.
  fxvariants::Key mainVariantKey(const fxframe::FrameSettings& s, bool cells) const;
  // A pre-pass program's text: the effect's text with `entry` in place of the main wrapper.
  std::string prePassText(const std::string& shaderText, const char* entry) const;
  // Compiles the cell pre-pass's programs (unless FX_NO_CELL_PASS is set).
  void compileCellPass();
  // Runs the cell pre-pass for a main pass with this `resolution`; false: the
  // main program proper draws per pixel.
  bool drawCells(const fxframe::FrameSettings& s, float resolutionX, float resolutionY, GLuint input);
  void restoreViewport(const fxpass::Viewport& v) const { glViewport(v.x, v.y, v.width, v.height); }
  // The debris passes' inputs of this frame (stage 7).
  DebrisFrameInputs debrisInputs(const fxframe::FrameSettings& s) const;

  // What a variant of the main program is assembled from, kept by SetupFX.
  std::string effectText_;
  bool make3D_ = false;
  const ffglqs::Param* studio3D_ = nullptr;
  std::vector<const ffglqs::Param*> variantParams_;
};
