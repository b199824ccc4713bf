/*
 * Counts live pieces by reading two textures of lives from the current context and choosing the
 * half that holds the newer step. The GL work comes first and restores the bindings it changes;
 * the choice then runs on the copied floats alone.
 */
#include "host/debris_census.h"

#include <cstddef>
#include <vector>

#include "host/gl.h"

namespace census {

int liveDebrisPieces() {
  GLint activeUnit = GL_TEXTURE0, bound = 0, packBuffer = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  // With a pack buffer bound, glGetTexImage would take the pointer as an offset into that buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Errors left from earlier calls would make the check after glBindTexture skip a good 2D
  // texture.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint fresh = 0;
  glGenTextures(1, &fresh);
  std::vector<GLuint> stages;
  for (GLuint n = 1; n < fresh + 64; ++n) {
    if (n == fresh || !glIsTexture(n)) continue;
    glBindTexture(GL_TEXTURE_2D, n);
    if (glGetError() != GL_NO_ERROR) continue;  // a texture of another kind
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    if (w == 96 && h == 1 && format == GL_RGBA32F) stages.push_back(n);
  }
  std::vector<float> life[2] = {std::vector<float>(96 * 4, 0.0f), std::vector<float>(96 * 4, 0.0f)};
  if (stages.size() == 8)
    for (int half = 0; half < 2; ++half) {
      glBindTexture(GL_TEXTURE_2D, stages[size_t(1 + 4 * half)]);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, life[half].data());
    }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glDeleteTextures(1, &fresh);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
  glActiveTexture(GLenum(activeUnit));
  if (stages.size() != 8) return -1;

  int alive[2] = {0, 0}, agedIn[2] = {0, 0};
  // A half with nothing alive keeps its true.
  bool allNewborn[2] = {true, true};
  for (size_t i = 0; i < 96; ++i) {
    const float a = life[0][4 * i], b = life[1][4 * i];
    for (int half = 0; half < 2; ++half) {
      const float l = half == 0 ? a : b;
      alive[half] += l > 0.0f ? 1 : 0;
      if (l > 0.0f && l != 1.0f) allNewborn[half] = false;
    }
    // A piece alive in both halves votes for the half where its life is smaller: 0.4 in the first
    // against 0.5 in the second is a vote for the first. Equal lives cast no vote.
    if (a > 0.0f && b > 0.0f) agedIn[a < b ? 0 : 1] += a == b ? 0 : 1;
  }
  if (agedIn[0] != agedIn[1]) return alive[agedIn[0] > agedIn[1] ? 0 : 1];
  if (alive[0] == alive[1]) return alive[0];
  if (allNewborn[0] != allNewborn[1]) return alive[allNewborn[0] ? 0 : 1];
  return -1;
}

}  // namespace census
