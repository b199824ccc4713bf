/*
 * Draws an effect's square cells, and its drifting slots if it has them, into small float targets
 * that a second main program fetches from. Declarations come first, because compileAtInit
 * assembles its sources from them. In a frame, prepare must return true before draw and setOrigin
 * are used: it leaves the frame's grid in frame_ and the slot windows that both of them read.
 * Targets are sized for the worst case of the parameter range and are remade only when that size,
 * the aspect or the largest reach changes.
 */
#include "framework/cell_pass.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "shader_texts.h"

namespace fxcell {

namespace {
// Cell targets above this many texels (16 bytes each) are not made: only
// pictures of extreme shape need them, and those draw per pixel.
constexpr double kMostTexels = double(1 << 21);
}  // namespace

std::string CellPass::fetchingSource(const std::string& mainSource, const std::string& mainCode) const {
  // The header and the parameters' uniforms come before the code, which ends the source.
  const std::string header = mainSource.substr(0, mainSource.size() - mainCode.size());
  // The defines stand above the fetch text because the preprocessor sees only what precedes a use.
  const std::string slots = hasSlots() ? "#define FX_SLOT_FETCH 1\n" + slotLayersDefine() : std::string();
  return header + "#define FX_CELL_FETCH 1\n" + slots + shader_text::cell_fetch + mainCode;
}

void CellPass::declareSlots(std::vector<float> sizes, std::vector<const ffglqs::Param*> driftParams,
                            std::string passCode) {
  // Returning before anything is stored keeps the layer count within the uniform names listed in
  // setSlotWindows.
  if (sizes.empty() || sizes.size() > kMostSlotLayers) return;
  slotSizes_ = std::move(sizes);
  driftParams_ = std::move(driftParams);
  slotPassCode_ = std::move(passCode);
}

std::string CellPass::slotLayersDefine() const {
  return hasSlots() ? "#define FX_SLOT_LAYERS " + std::to_string(slotSizes_.size()) + "\n" : std::string();
}

// The parameter is kept by pointer and read again in each prepare, so it has to outlive that use.
void CellPass::declare(const ffglqs::Param* sizeParam, float lines, std::string passCode) {
  sizeParam_ = sizeParam;
  lines_ = lines;
  passCode_ = std::move(passCode);
}

ProgramSources CellPass::programSources(const std::string& mainSource, const std::string& mainCode) const {
  // The size test keeps the unsigned subtraction below from wrapping; the call to fetchingSource
  // relies on it too.
  if (!declared() || mainSource.size() < mainCode.size()) return {};
  // The header and the parameters' uniforms come before the code, which ends the source.
  const std::string header = mainSource.substr(0, mainSource.size() - mainCode.size());
  ProgramSources sources = {{"cell pre-pass", shader_text::quickstart_vertex, header + passCode_}};
  if (hasSlots())
    sources.push_back({"slot pre-pass", shader_text::quickstart_vertex, header + slotLayersDefine() + slotPassCode_});
  sources.push_back({"fetching main program", shader_text::quickstart_vertex, fetchingSource(mainSource, mainCode)});
  return sources;
}

bool CellPass::compileAtInit(const std::string& mainSource, const std::string& mainCode) {
  release();
  const ProgramSources sources = programSources(mainSource, mainCode);
  if (sources.empty()) return false;
  // Same order as programSources, since the loop pairs the two lists by index: two programs, or
  // three with slots.
  std::vector<ffglex::FFGLShader*> programs = {&pass_};
  if (hasSlots()) programs.push_back(&slotPass_);
  programs.push_back(&fetchMain_);
  for (size_t i = 0; i < sources.size(); ++i)
    if (!programs[i]->Compile(sources[i].vertex, sources[i].fragment)) {
      // Also drops the programs already compiled, so the set is kept whole or not at all.
      release();
      return false;
    }
  return true;
}

bool CellPass::prepare(const FrameGeometry& f) {
  // Emptied first, so every false return leaves an invalid grid and not the last frame's.
  frame_ = Grid{};
  if (!pass_.IsReady() || !fetchMain_.IsReady()) return false;
  const float aspect = f.resolutionX / std::max(f.resolutionY, 1.0f);  // as the program's ASPECT()
  const FFRange range = sizeParam_->GetRange();
  // The smallest cell with the largest reach needs the most texels. For example, 135 of 1080 lines
  // is 0.125; at aspect 2 without reach that makes 21 x 13 cells, slack included.
  const Grid capacity = reachableCells(aspect, std::min(range.min, range.max) / lines_, f.largestReach);
  if (!capacity.valid || capacity.width > f.maxTextureSize || capacity.height > f.maxTextureSize ||
      double(capacity.width) * double(capacity.height) > kMostTexels)
    return false;
  // Origins are not compared: they shift which cells are drawn, not the storage needed.
  if (capacity.width != capacity_.width || capacity.height != capacity_.height) {
    target_.Release();
    capacity_ = capacity;
    // Made once per picture shape; a failure is not retried until the shape changes.
    targetFailed_ = !target_.Create(capacity.width, capacity.height, GL_RGBA32F);
  }
  if (targetFailed_ || !target_.Exists()) return false;
  // The live value may lie outside the declared range, so the grid is checked against the target
  // again.
  const Grid g = reachableCells(aspect, sizeParam_->GetRenderValue() / lines_, f.reach);
  if (!fitsIn(g, capacity_)) return false;
  // One fetching program reads both targets, so failed slots turn the cells off as well.
  if (hasSlots() && !prepareSlots(aspect, f.largestReach, f.time)) return false;
  frame_ = g;
  return true;
}

bool CellPass::prepareSlots(float aspect, float largestReach, double time) {
  // Written as a negated comparison so that a NaN time is refused too; the range test below does
  // the same.
  if (!slotPass_.IsReady() || !(std::fabs(time) <= kSlotClockLimit)) return false;
  for (const ffglqs::Param* p : driftParams_) {
    const FFRange r = p->GetRange();
    const float v = p->GetRenderValue();
    if (!(v >= std::min(r.min, r.max) && v <= std::max(r.min, r.max))) return false;
  }
  // The windows hold every slot under the largest reach; made once per picture shape.
  if (largestReach != slotReach_ || aspect != slotAspect_) {
    // The new reach and aspect are stored before the target is tried, so a failure is remembered
    // and not repeated each frame.
    slotTarget_.Release();
    slotWindows_.clear();
    slotReach_ = largestReach;
    slotAspect_ = aspect;
    slotLowX_ = -largestReach * aspect;
    slotLowY_ = -largestReach;
    int width = 0, height = 0;
    for (float size : slotSizes_) {
      const SlotWindow w = slotWindow(aspect, size, largestReach);
      if (!w.valid) {
        slotWindows_.clear();
        break;
      }
      slotWindows_.push_back(w);
      // Layers lie side by side: windows of 64 x 32 and 128 x 64 need a 192 x 64 target.
      width += w.width;
      height = std::max(height, w.height);
    }
    slotTargetFailed_ = slotWindows_.empty() || !slotTarget_.Create(width, height, GL_RGBA32F);
  }
  return !slotTargetFailed_ && slotTarget_.Exists();
}

void CellPass::draw(const ffglex::FFGLScreenQuad& quad, GLuint input, const fxpass::Uniforms& uniforms) {
  // The viewport covers this frame's grid only, which may be smaller than the target.
  fxpass::run(target_.GetGLID(), fxpass::Viewport{0, 0, frame_.width, frame_.height}, pass_, quad,
              {{"inputTexture", input, 0}}, [&](ffglex::FFGLShader& p) {
                if (uniforms) uniforms(p);
                setOrigin(p);
              });
  if (!hasSlots()) return;
  fxpass::run(slotTarget_.GetGLID(), fxpass::Viewport{0, 0, slotTarget_.GetWidth(), slotTarget_.GetHeight()},
              slotPass_, quad, {{"inputTexture", input, 0}}, [&](ffglex::FFGLShader& p) {
                if (uniforms) uniforms(p);
                setSlotWindows(p);
                p.Set("fxSlotLow", slotLowX_, slotLowY_);
              });
}

void CellPass::setOrigin(ffglex::FFGLShader& program) const {
  program.Set("fxCellOrigin", float(frame_.originX), float(frame_.originY));
  if (hasSlots()) setSlotWindows(program);
}

void CellPass::setSlotWindows(ffglex::FFGLShader& program) const {
  static const char* const kNames[kMostSlotLayers] = {"fxSlotWindow[0]", "fxSlotWindow[1]", "fxSlotWindow[2]",
                                                      "fxSlotWindow[3]"};
  int column = 0;
  for (size_t i = 0; i < slotWindows_.size() && i < std::size(kNames); ++i) {
    const SlotWindow& w = slotWindows_[i];
    // Each layer gets its first column and its bit masks: after a window 64 wide, one 128 wide
    // gets column 64 and mask 127.
    program.Set(kNames[i], float(column), float(w.width - 1), float(w.height - 1), 0.0f);
    column += w.width;
  }
}

// Declarations survive, which lets compileAtInit start with this call; the -1 values match no real
// reach or aspect, so the next prepare rebuilds the windows.
void CellPass::release() {
  pass_.FreeGLResources();
  fetchMain_.FreeGLResources();
  slotPass_.FreeGLResources();
  target_.Release();
  slotTarget_.Release();
  slotWindows_.clear();
  slotReach_ = slotAspect_ = -1.0f;
  slotTargetFailed_ = false;
  capacity_ = Grid{};
  frame_ = Grid{};
  targetFailed_ = false;
}

}  // namespace fxcell
