/*
 * Creates, checks and frees the piece textures as one set, so the passes can rely on exists()
 * alone before they use either half.
 */
#include "debris/debris_state.h"

bool DebrisState::create(const TargetMaker& make) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  bool ok = true;
  // The `ok` in both loop conditions stops at the first failure, so nothing more is allocated
  // before the release below.
  for (int half = 0; half < 2 && ok; ++half) {
    for (int s = 0; s < kStages && ok; ++s) ok = make(stages[half][s], kPieces, 1, GL_RGBA32F);
    ok = ok && make(atlas[half], kAtlasWidth, kAtlasHeight, GL_RGBA8);
  }
  if (!ok) {
    release();
    return false;
  }
  for (auto& half : stages)
    for (auto& s : half) s.Clear();
  for (auto& a : atlas) a.Clear();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return true;
}

bool DebrisState::exists() const {
  for (const auto& half : stages)
    for (const auto& s : half)
      if (!s.Exists()) return false;
  return atlas[0].Exists() && atlas[1].Exists();
}

void DebrisState::release() {
  for (auto& half : stages)
    for (auto& s : half) s.Release();
  for (auto& a : atlas) a.Release();
}
