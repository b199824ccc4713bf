/*
 * Uploads RGBA pixels into 2D textures through texture unit 0, and leaves that unit with no 2D
 * texture bound.
 */
#include "tests/support/gl_texture.h"

namespace testsupport {

namespace {

// Both storage formats share the GL_RGBA pixel layout; a null rgba allocates storage with
// undefined content.
GLuint uploadTexture(int width, int height, GLenum format, GLenum type, const void* rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, GL_RGBA, type, rgba);
  // The default minification filter needs mipmaps; with level 0 alone the texture would be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace

GLuint uploadFloatTexture(int width, int height, const void* rgba) {
  return uploadTexture(width, height, GL_RGBA32F, GL_FLOAT, rgba);
}

GLuint uploadByteTexture(int width, int height, const void* rgba) {
  return uploadTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, rgba);
}

void replaceFloatTexture(GLuint texture, int width, int height, const void* rgba) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Keeps the existing storage, so a size beyond level 0 is a GL error and changes nothing.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, rgba);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace testsupport
