#include "framework/cell_pass.h"

#include <algorithm>

#include "shader_texts.h"

namespace fxcell {

namespace {
// Cell targets above this many texels (16 bytes each) are not made: only
// pictures of extreme shape need them, and those draw per pixel.
constexpr double kMostTexels = double(1 << 21);
}  // namespace

std::string fetchingSource(const std::string& mainSource, const std::string& mainCode) {
  // The header and the parameters' uniforms come before the code.
  const std::string header = mainSource.substr(0, mainSource.size() - mainCode.size());
  return header + "#define FX_CELL_FETCH 1\n" + shader_text::cell_fetch + mainCode;
}

void CellPass::declare(const ffglqs::Param* sizeParam, float lines, std::string passCode) {
  sizeParam_ = sizeParam;
  lines_ = lines;
  passCode_ = std::move(passCode);
}

bool CellPass::compileAtInit(const std::string& mainSource, const std::string& mainCode) {
  release();
  if (!declared() || mainSource.size() < mainCode.size()) return false;
  const std::string header = mainSource.substr(0, mainSource.size() - mainCode.size());
  if (pass_.Compile(shader_text::quickstart_vertex, header + passCode_) &&
      fetchMain_.Compile(shader_text::quickstart_vertex, fetchingSource(mainSource, mainCode)))
    return true;
  release();
  return false;
}

bool CellPass::prepare(const FrameGeometry& f) {
  frame_ = Grid{};
  if (!pass_.IsReady() || !fetchMain_.IsReady()) return false;
  const float aspect = f.resolutionX / std::max(f.resolutionY, 1.0f);  // as the program's ASPECT()
  const FFRange range = sizeParam_->GetRange();
  const Grid capacity = reachableCells(aspect, std::min(range.min, range.max) / lines_, f.largestReach);
  if (!capacity.valid || capacity.width > f.maxTextureSize || capacity.height > f.maxTextureSize ||
      double(capacity.width) * double(capacity.height) > kMostTexels)
    return false;
  if (capacity.width != capacity_.width || capacity.height != capacity_.height) {
    target_.Release();
    capacity_ = capacity;
    // Made once per picture shape; a failure is not retried until the shape changes.
    targetFailed_ = !target_.Create(capacity.width, capacity.height, GL_RGBA32F);
  }
  if (targetFailed_ || !target_.Exists()) return false;
  const Grid g = reachableCells(aspect, sizeParam_->GetRenderValue() / lines_, f.reach);
  if (!fitsIn(g, capacity_)) return false;
  frame_ = g;
  return true;
}

void CellPass::draw(const ffglex::FFGLScreenQuad& quad, GLuint input, const fxpass::Uniforms& uniforms) {
  fxpass::run(target_.GetGLID(), fxpass::Viewport{0, 0, frame_.width, frame_.height}, pass_, quad,
              {{"inputTexture", input, 0}}, [&](ffglex::FFGLShader& p) {
                if (uniforms) uniforms(p);
                setOrigin(p);
              });
}

void CellPass::setOrigin(ffglex::FFGLShader& program) const {
  program.Set("fxCellOrigin", float(frame_.originX), float(frame_.originY));
}

void CellPass::release() {
  pass_.FreeGLResources();
  fetchMain_.FreeGLResources();
  target_.Release();
  capacity_ = Grid{};
  frame_ = Grid{};
  targetFailed_ = false;
}

}  // namespace fxcell
