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

bool DebrisSystem::buildPrograms() {
  if (debrisSimProgram.IsReady() && debrisAtlasProgram.IsReady() && debrisCompositeProgram.IsReady() &&
      debrisBinProgram.IsReady() && debrisPieceProgram.IsReady())
    return true;
  if (debrisCompileFailed) return false;
  const char* vs = shader_text::passthrough_vertex;
  const bool ok =
      texts.simulation && texts.composite && texts.atlas && texts.bin && texts.piece && texts.pieceValues &&
      debrisSimProgram.Compile(vs, texts.simulation) &&
      debrisCompositeProgram.Compile(vs, debrisProgramText(texts.composite, texts.pieceValues)) &&
      debrisAtlasProgram.Compile(vs, texts.atlas) &&
      debrisBinProgram.Compile(vs, debrisProgramText(texts.bin, texts.pieceValues)) &&
      debrisPieceProgram.Compile(vs, debrisProgramText(texts.piece, texts.pieceValues));
  if (!ok) {
    debrisSimProgram.FreeGLResources();
    debrisCompositeProgram.FreeGLResources();
    debrisAtlasProgram.FreeGLResources();
    debrisBinProgram.FreeGLResources();
    debrisPieceProgram.FreeGLResources();
    debrisCompileFailed = true;  // off until the GL resources are torn down
    return false;
  }
  shapePrograms.build(vs, texts.composite, texts.pieceValues);
  return true;
}

bool DebrisSystem::ensureDebrisResources(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (!buildPrograms()) return false;
  if (!acquireSharedTarget(debrisTarget, width, height)) return false;
  if (width == debrisWidth && height == debrisHeight && state.exists()) return true;
  // A new render size keeps the pieces (positions are normalised); only the
  // picture target follows the size.
  if (!state.exists() && !state.create(makeTarget)) return false;
  debrisWidth = width;
  debrisHeight = height;
  return true;
}

void DebrisSystem::releaseDebris() {
  debrisSimProgram.FreeGLResources();
  debrisCompositeProgram.FreeGLResources();
  debrisAtlasProgram.FreeGLResources();
  debrisBinProgram.FreeGLResources();
  debrisPieceProgram.FreeGLResources();
  shapePrograms.release();
  releaseSharedTarget(debrisTarget);
  state.release();
  binTarget.Release();
  pieceTarget.Release();
  debrisWidth = debrisHeight = 0;
  debrisCompileFailed = false;
}
