// The look of the pieces: the atlas of birth snapshots and the composite of
// pieces and effect picture into the output.
#include "debris/debris_system.h"

void DebrisSystem::refreshDebrisAtlas(const ffglex::FFGLScreenQuad& quad) {
  if (!debrisAtlasProgram.IsReady() || !state.exists() || !debrisTarget) return;
  const int write = 1 - debrisReadSet;
  draw(state.atlas[write], debrisAtlasProgram, quad,
       {{"fxTex", debrisTarget->target.GetTextureID()},
        {"prevAtlas", state.atlas[debrisReadSet].GetTextureID()},
        {"s0Tex", state.stages[write][0].GetTextureID()},
        {"s2Tex", state.stages[write][2].GetTextureID()}},
       [&](ffglex::FFGLShader& p) { p.Set("aspect", aspect_); });
  debrisReadSet = write;
}

bool DebrisSystem::ensureBins(const fxpass::Viewport& viewport) {
  // A row of tiles, and one more for the pieces casting floor shadows.
  const int w = (viewport.width + kBinTile - 1) / kBinTile, h = (viewport.height + kBinTile - 1) / kBinTile + 1;
  if (binTarget.Exists() && binTarget.GetWidth() == w && binTarget.GetHeight() == h) return true;
  return binTarget.Create(w, h, GL_RGBA32F);  // re-made only when the output size changes
}

bool DebrisSystem::ensurePieceTarget() {
  if (pieceTarget.Exists()) return true;
  return pieceTarget.Create(DebrisState::kPieces, kPieceRows, GL_RGBA32F);  // made once
}

void DebrisSystem::compositeDebris(const ffglex::FFGLScreenQuad& quad, GLuint framebuffer,
                                   const fxpass::Viewport& viewport) {
  if (!debrisCompositeProgram.IsReady() || !state.exists() || !debrisTarget) return;
  const auto& now = state.stages[debrisReadSet];
  const DebrisMaterial& m = kDebrisMaterials[row_];
  const float outW = float(viewport.width), outH = float(viewport.height);
  // The material, step and clock of this frame, for every program that reads
  // the pieces' values.
  const auto materialUniforms = [&](ffglex::FFGLShader& p) {
    p.Set("outSize", outW, outH);
    p.Set("lastDt", stepDt_);
    p.Set("aspect", aspect_);
    p.Set("ptime", ptime);
    p.Set("mLife", m.mLife);
    p.Set("mStretch", m.mStretch);
    p.Set("mExpand", m.mExpand);
    p.Set("mTwinkle", m.mTwinkle);
    p.Set("mAdditive", m.mAdditive);
    p.Set("mQuant", m.mQuant);
    p.Set("mFlutA", m.mFlutA);
    p.Set("mFlutW", m.mFlutW);
    p.SetInt("mShape", m.mShape);
  };
  // Without a program or target of its own the fast path steps aside: the
  // full loop gives the same pixels.
  const bool fast = useBins && debrisPieceProgram.IsReady() && debrisBinProgram.IsReady() && ensurePieceTarget() &&
                    ensureBins(viewport);
  if (fast) {
    draw(pieceTarget, debrisPieceProgram, quad,
         {{"atlasTex", state.atlas[debrisReadSet].GetTextureID()},
          {"s0Tex", now[0].GetTextureID()},
          {"s1Tex", now[1].GetTextureID()},
          {"s2Tex", now[2].GetTextureID()},
          {"s3Tex", now[3].GetTextureID()}},
         materialUniforms);
    draw(binTarget, debrisBinProgram, quad, {{"pieceTex", pieceTarget.GetTextureID()}}, materialUniforms);
  }
  const std::initializer_list<fxpass::Input> inputs = {{"fxTex", debrisTarget->target.GetTextureID()},
                                                       {"atlasTex", state.atlas[debrisReadSet].GetTextureID()},
                                                       {"s0Tex", now[0].GetTextureID()},
                                                       {"s1Tex", now[1].GetTextureID()},
                                                       {"s2Tex", now[2].GetTextureID()},
                                                       {"s3Tex", now[3].GetTextureID()},
                                                       {"binTex", fast ? binTarget.GetTextureID() : 0u},
                                                       {"pieceTex", fast ? pieceTarget.GetTextureID() : 0u}};
  const auto uniforms = [&](ffglex::FFGLShader& p) {
    p.Set("useBins", fast ? 1.0f : 0.0f);
    materialUniforms(p);
  };
  // While warming, the program having its first draw stands in for this
  // material's, so a shape's program is drawn with its own inputs and output.
  ffglex::FFGLShader& chosen = fast ? compositeProgram(row_) : debrisCompositeProgram;
  ProgramRow* warming = warming_ ? rowOf(*warming_) : nullptr;
  const bool warmingComposite = warming && warming->firstDraw != FirstDraw::BeforeShowing;
  ffglex::FFGLShader& program = warmingComposite ? *warming_ : chosen;
  if (!warming_) {
    // One shape's program not drawn yet has its first draw here, on one
    // pixel the full draw below covers, so that a driver finishing a program
    // at its first draw does it now and not on the frame the material changes.
    for (ProgramRow& r : rows_)
      if (r.firstDraw == FirstDraw::WhileShowing && !r.drawn && r.program->IsReady() && r.program != &program) {
        fxpass::run(framebuffer, fxpass::Viewport{viewport.x, viewport.y, 1, 1}, *r.program, quad, inputs,
                    uniforms);
        r.drawn = true;
        break;
      }
  }
  draw(framebuffer, viewport, program, quad, inputs, uniforms);
  if (ProgramRow* r = warming_ ? nullptr : rowOf(program)) r->drawn = true;
}
