#include "debris/debris_system.h"

#include "platform/platform.h"
#include "shader_texts.h"

DebrisProgramTexts defaultDebrisProgramTexts() {
  DebrisProgramTexts t;
  t.simulation = shader_text::debris_sim;
  t.atlas = shader_text::debris_atlas;
  t.composite = shader_text::debris_composite;
  t.bin = shader_text::debris_bin;
  t.piece = shader_text::debris_piece;
  t.pieceValues = shader_text::debris_piece_values;
  return t;
}

bool debrisBinsWanted() { return platform::envValue("FX_DEBRIS_BINS") != "0"; }

std::vector<DebrisSystem::ProgramRow> DebrisSystem::programRows() {
  auto text = [](const char* t) { return t ? std::string(t) : std::string(); };
  // The piece pass, the bins and the composite read the piece values text,
  // and know the side of a bin's tile when compiled (a division by it is a
  // shift, not one integer division per pixel).
  const std::string tile = "#define DEBRIS_BIN_TILE " + std::to_string(kBinTile) + "\n";
  auto withValues = [&](const char* t, const std::string& defines = "") {
    return t && texts.pieceValues ? debrisProgramText(t, texts.pieceValues, tile + defines) : std::string();
  };
  std::vector<ProgramRow> rows = {
      {"debris simulation", &debrisSimProgram, text(texts.simulation), true, FirstDraw::BeforeShowing},
      {"debris atlas", &debrisAtlasProgram, text(texts.atlas), true, FirstDraw::BeforeShowing},
      {"debris piece values", &debrisPieceProgram, withValues(texts.piece), true, FirstDraw::BeforeShowing},
      {"debris bins", &debrisBinProgram, withValues(texts.bin), true, FirstDraw::BeforeShowing},
      {"debris composite", &debrisCompositeProgram, withValues(texts.composite), true, FirstDraw::WhenChosen},
  };
  if (texts.composite && texts.pieceValues)
    for (int s = 0; s < DebrisShapePrograms::kShapes; ++s) {
      shapePrograms.facts[s] = debrisShapeFacts(s);
      rows.push_back({"debris composite, shape " + std::to_string(s), &shapePrograms.programs[s],
                      withValues(texts.composite, debrisShapeDefines(s, shapePrograms.facts[s])), false,
                      FirstDraw::WhileShowing});
    }
  return rows;
}

ProgramSources DebrisSystem::programSources() {
  ProgramSources sources;
  for (const ProgramRow& r : programRows())
    if (!r.fragment.empty()) sources.push_back({r.name, shader_text::passthrough_vertex, r.fragment});
  return sources;
}

void DebrisSystem::beginPrograms() {
  // Frees earlier programs and clears warming_ before the table is rebuilt. The new rows start
  // with `drawn` false, so rebuilt programs get their first draws again.
  releasePrograms();
  debrisCompileFailed = false;
  rows_ = programRows();
  for (ProgramRow& r : rows_) {
    if (r.fragment.empty()) {
      if (r.required) debrisCompileFailed = true;
      continue;
    }
    r.program->BeginCompile(shader_text::passthrough_vertex, r.fragment);
  }
  // One missing required text gives up the whole set, including compiles already begun in the loop
  // above.
  if (debrisCompileFailed) {
    releasePrograms();
    return;
  }
  pollPrograms();  // a driver without parallel compilation has them all now
}

bool DebrisSystem::buildProgramsNow() {
  beginPrograms();
  Programs p = pollPrograms();
  while (p == Programs::Pending) p = pollPrograms();
  return p == Programs::Ready;
}

DebrisSystem::Programs DebrisSystem::pollPrograms() {
  if (debrisCompileFailed) return Programs::Failed;
  // No rows means beginPrograms has not run since the last release. This differs from Failed,
  // which is tested first because a failure empties the table too.
  if (rows_.empty()) return Programs::None;
  bool pending = false, failed = false;
  for (ProgramRow& r : rows_) {
    // A program that is no longer pending was settled by an earlier poll or at once; only its
    // result is checked.
    if (!r.program->IsPending()) {
      failed = failed || (r.required && !r.program->IsReady());
      continue;
    }
    const ffglex::CompileState c = r.program->PollCompile();
    pending = pending || c == ffglex::CompileState::Pending;
    failed = failed || (r.required && c == ffglex::CompileState::Failed);
  }
  if (failed) {
    releasePrograms();
    // Set after the release, which has emptied rows_; without the flag the next poll would answer
    // None instead of Failed.
    debrisCompileFailed = true;  // off until the GL resources are torn down
    return Programs::Failed;
  }
  return pending ? Programs::Pending : Programs::Ready;
}

void DebrisSystem::releasePrograms() {
  debrisSimProgram.FreeGLResources();
  debrisCompositeProgram.FreeGLResources();
  debrisAtlasProgram.FreeGLResources();
  debrisBinProgram.FreeGLResources();
  debrisPieceProgram.FreeGLResources();
  shapePrograms.release();
  rows_.clear();
  warming_ = nullptr;
}

DebrisSystem::ProgramRow* DebrisSystem::rowOf(const ffglex::FFGLShader& program) {
  // Matched by address, since rows point at this instance's own shader members. The returned
  // pointer holds only until rows_ is rebuilt or cleared.
  for (ProgramRow& r : rows_)
    if (r.program == &program) return &r;
  return nullptr;
}

ffglex::FFGLShader& DebrisSystem::compositeProgram(int materialRow) {
  const int row = materialRow < 0 ? 0 : materialRow >= kDebrisMaterialCount ? kDebrisMaterialCount - 1 : materialRow;
  // The full loop is the general program; the fast path a shape's own.
  if (!useBins) return debrisCompositeProgram;
  return shapePrograms.choose(kDebrisMaterials[row], debrisCompositeProgram);
}

bool DebrisSystem::ensureDebrisResources(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // None, Pending and Failed all end here, so no target is acquired before the required programs
  // are ready.
  if (pollPrograms() != Programs::Ready) return false;
  if (!acquireSharedTarget(debrisTarget, width, height)) return false;
  if (width == debrisWidth && height == debrisHeight && state.exists()) return true;
  // A new render size keeps the pieces (positions are normalised); only the
  // picture target follows the size.
  if (!state.exists() && !state.create(makeTarget)) return false;
  debrisWidth = width;
  debrisHeight = height;
  return true;
}

bool DebrisSystem::prepareDebris(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in,
                                 GLuint framebuffer, const fxpass::Viewport& viewport, int width, int height) {
  if (!ensureDebrisResources(width, height)) return false;
  ProgramRow* next = nullptr;
  for (ProgramRow& r : rows_)
    if (!r.drawn && r.program->IsReady() && r.firstDraw == FirstDraw::BeforeShowing) {
      next = &r;
      break;
    }
  // Only the composite this material will use is waited for. With every program ready and bins on,
  // the four passes and one shape's composite take five calls that return false, and the sixth
  // returns true.
  if (!next) {
    ProgramRow* composite = rowOf(compositeProgram(in.materialRow));
    if (composite && !composite->drawn) next = composite;
  }
  if (!next) return true;
  firstDrawOf(*next, quad, in, framebuffer, viewport);
  // False even though the draw is done: the debris is shown on a later call at the earliest, which
  // keeps this frame to one first draw.
  return false;
}

void DebrisSystem::firstDrawOf(ProgramRow& row, const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in,
                               GLuint framebuffer, const fxpass::Viewport& viewport) {
  // The passes of a debris frame with one program drawing: the same inputs
  // and targets as its real draws, so the driver finishes the program it will
  // run then. The simulation's and atlas's pixel is in the write half, which
  // the next step writes whole; the composite's is the host's, which this
  // frame's main pass draws over.
  const uint32_t frame = debrisFrame;
  // simulateDebris advances the counter and the clock, and refreshDebrisAtlas flips the read half,
  // so all three are saved and put back. stepDt_, aspect_ and row_ need no saving, as the next
  // simulateDebris sets them again.
  const int32_t readSet = debrisReadSet;
  const float clock = ptime;
  warming_ = row.program;
  simulateDebris(quad, in);
  refreshDebrisAtlas(quad);
  compositeDebris(quad, framebuffer, viewport);
  warming_ = nullptr;
  debrisFrame = frame;
  debrisReadSet = readSet;
  ptime = clock;
  row.drawn = true;
}

void DebrisSystem::draw(GLuint framebuffer, const fxpass::Viewport& viewport, ffglex::FFGLShader& program,
                        const ffglex::FFGLScreenQuad& quad, std::initializer_list<fxpass::Input> inputs,
                        const fxpass::Uniforms& uniforms) {
  if (warming_) {
    if (&program == warming_)
      fxpass::run(framebuffer, fxpass::Viewport{viewport.x, viewport.y, 1, 1}, program, quad, inputs, uniforms);
    return;
  }
  fxpass::run(framebuffer, viewport, program, quad, inputs, uniforms);
}

// debrisReadSet can keep either value, because DebrisState::create clears both halves alike. With
// rows_ empty and the failure flag reset, polls answer None, so the debris stays off until
// beginPrograms runs again.
void DebrisSystem::releaseDebris() {
  releasePrograms();
  releaseSharedTarget(debrisTarget);
  state.release();
  binTarget.Release();
  pieceTarget.Release();
  debrisWidth = debrisHeight = 0;
  debrisCompileFailed = false;
}
