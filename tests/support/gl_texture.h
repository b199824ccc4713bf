// Fixture textures for the in-process rigs: RGBA float storage (so a model
// sees exactly the values a pass samples) or RGBA8 bytes, linear filtering
// and clamp-to-edge like the framework's targets.
#pragma once
#include "sdk/gl.h"

namespace testsupport {

// A new texture of width x height RGBA floats, rows from the bottom; the
// caller deletes it.
GLuint uploadFloatTexture(int width, int height, const void* rgba);
// The same of RGBA8 bytes, as the host's pictures and the 8-bit targets are.
GLuint uploadByteTexture(int width, int height, const void* rgba);
// Replaces the whole content of a texture of that size.
void replaceFloatTexture(GLuint texture, int width, int height, const void* rgba);

}  // namespace testsupport
