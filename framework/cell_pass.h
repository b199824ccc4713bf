// The cell pre-pass: an effect whose picture is made of square cells, each
// one colour and alpha computed from the cell's id alone, may declare it. Its
// `vec4 cellValue(vec2 cid)` then runs once per cell into a small RGBA32F
// target (one texel per cell, exact floats), and a second main program,
// assembled with FX_CELL_FETCH, reads the texel instead of computing the cell
// for each of its pixels. Both programs are compiled at initialisation. When
// anything is missing (a program that failed, a target that cannot be made,
// values outside the parameters' ranges that no grid covers) the main program
// proper draws per pixel: the same bytes either way.
//
// The same pass may also keep slots: layers of square slots drifting with the
// clock (the effect's sparks), each slot's `vec4 fxSlotValue(int layer, vec2
// sid)` computed once per frame into a second small target, read by the
// fetching program with FX_SLOT_LAYERS defined (cell_fetch.glsl).
#pragma once
#include <string>
#include <vector>

#include "framework/cell_grid.h"
#include "pass_kit/pass.h"
#include "pass_kit/program_source.h"
#include "sdk/ffglex_fbo.h"
#include "sdk/ffglex_shader.h"
#include "sdk/ffglqs_params.h"

namespace fxcell {

// What a frame's grid depends on.
struct FrameGeometry {
  float resolutionX = 0, resolutionY = 0;  // the main program's `resolution` this frame
  float reach = 0;                         // largest displacement of the coordinate this frame, uv
  float largestReach = 0;                  // the same at the end of the parameter's range
  int maxTextureSize = 0;
  double time = 0;                         // the programs' `time` this frame, seconds
};

// The slots serve while the clock is below this many seconds (12 days on the
// wall clock; the demo clock wraps at 4096): slot ids then stay whole numbers
// well inside an int on the GPU.
constexpr double kSlotClockLimit = 1048576.0;

class CellPass {
 public:
  // Declared by the effect: the parameter holding the cell size, in lines of a
  // picture `lines` high, and the pre-pass's fragment code (no header).
  void declare(const ffglqs::Param* sizeParam, float lines, std::string passCode);
  bool declared() const { return sizeParam_ != nullptr; }

  // Declared by the effect after `declare`: its slot layers' sizes (aspect
  // space; a size may be below the text's `fxSlotSize`, never above), the
  // parameters its `fxSlotDrift` reads (the slots serve while each is within
  // its range) and the slot pass's fragment code (no header, no layer count).
  // At most four layers; more declare nothing.
  void declareSlots(std::vector<float> sizes, std::vector<const ffglqs::Param*> driftParams,
                    std::string passCode);
  bool hasSlots() const { return !slotSizes_.empty(); }

  // The fetching form of a main program: the fetch defines and the read side
  // before its code.
  std::string fetchingSource(const std::string& mainSource, const std::string& mainCode) const;

  // The programs compileAtInit makes, in its order: the pre-pass, the slot
  // pre-pass (with slots) and the fetching main program (nothing undeclared).
  ProgramSources programSources(const std::string& mainSource, const std::string& mainCode) const;

  // Compiles the pre-pass and the fetching main program from the main
  // program's complete source and its code after the header. False (nothing
  // kept) when either fails; frames then draw per pixel.
  bool compileAtInit(const std::string& mainSource, const std::string& mainCode);

  // This frame's grid; makes or re-makes the target when the picture's shape
  // changed. False: the per-pixel program draws this frame.
  bool prepare(const FrameGeometry& f);
  // Draws the frame's cells. `uniforms` sets what the main program gets.
  void draw(const ffglex::FFGLScreenQuad& quad, GLuint input, const fxpass::Uniforms& uniforms);

  ffglex::FFGLShader& mainProgram() { return fetchMain_; }
  GLuint texture() const { return target_.GetTextureID(); }
  GLuint slotTexture() const { return slotTarget_.GetTextureID(); }
  // Sets the main program's fxCellOrigin for the frame's grid and its slot windows.
  void setOrigin(ffglex::FFGLShader& program) const;

  void release();

 private:
  const ffglqs::Param* sizeParam_ = nullptr;
  float lines_ = 1080.0f;
  std::string passCode_;
  ffglex::FFGLShader pass_, fetchMain_;
  ffglex::FFGLFBO target_;
  Grid capacity_;       // what the target was made for
  bool targetFailed_ = false;
  Grid frame_;          // this frame's cells

  static constexpr size_t kMostSlotLayers = 4;
  std::string slotLayersDefine() const;
  bool prepareSlots(float aspect, float largestReach, double time);
  void setSlotWindows(ffglex::FFGLShader& program) const;
  std::vector<float> slotSizes_;
  std::vector<const ffglqs::Param*> driftParams_;
  std::string slotPassCode_;
  ffglex::FFGLShader slotPass_;
  ffglex::FFGLFBO slotTarget_;
  std::vector<SlotWindow> slotWindows_;  // what the slot target was made for
  float slotReach_ = -1.0f, slotAspect_ = -1.0f;
  float slotLowX_ = 0, slotLowY_ = 0;    // the lowest coordinate a pixel reads, aspect space
  bool slotTargetFailed_ = false;
};

}  // namespace fxcell
