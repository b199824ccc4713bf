#include "framework/frame_record.h"

#include "pass_kit/frame_math.h"
#include "sdk/gl.h"

namespace fxframe {

namespace {

// A live texture name may still belong to another target (a cube map, a 3D
// texture): binding it as 2D is the one check GL 4.1 offers. A refused bind
// leaves the binding as it was and an error, which is taken back at once.
bool isLive2DTexture(GLuint name) {
  if (name == 0 || !glIsTexture(name)) return false;
  glBindTexture(GL_TEXTURE_2D, name);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  const bool is2D = GLuint(bound) == name;
  if (!is2D) {
    // Our own refused bind; any error the host left before is drained with it.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return is2D;
}

}  // namespace

bool frameRecordUsable(const ProcessOpenGLStruct* record, int maxTextureSize) {
  if (!record || record->numInputTextures < 1 || !record->inputTextures || !record->inputTextures[0]) return false;
  const FFGLTextureStruct& input = *record->inputTextures[0];
  if (!inputSizesUsable(input.Width, input.Height, input.HardwareWidth, input.HardwareHeight, maxTextureSize))
    return false;
  if (record->HostFBO != 0 && !glIsFramebuffer(record->HostFBO)) return false;
  return isLive2DTexture(input.Handle);
}

}  // namespace fxframe
