// The cell pre-pass: an effect whose picture is made of square cells, each
// one colour and alpha computed from the cell's id alone, may declare it. Its
// `vec4 cellValue(vec2 cid)` then runs once per cell into a small RGBA32F
// target (one texel per cell, exact floats), and a second main program,
// assembled with FX_CELL_FETCH, reads the texel instead of computing the cell
// for each of its pixels. Both programs are compiled at initialisation. When
// anything is missing (a program that failed, a target that cannot be made,
// values outside the parameters' ranges that no grid covers) the main program
// proper draws per pixel: the same bytes either way.
#pragma once
#include <string>

#include "framework/cell_grid.h"
#include "framework/pass.h"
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
};

// The fetching form of a main program: its complete source with the fetch
// define and the read side before its code (which ends that source).
std::string fetchingSource(const std::string& mainSource, const std::string& mainCode);

class CellPass {
 public:
  // Declared by the effect: the parameter holding the cell size, in lines of a
  // picture `lines` high, and the pre-pass's fragment code (no header).
  void declare(const ffglqs::Param* sizeParam, float lines, std::string passCode);
  bool declared() const { return sizeParam_ != nullptr; }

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
  // Sets the main program's fxCellOrigin for the frame's grid.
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
};

}  // namespace fxcell
