/*
 * Wraps the texture a host feeds to a plugin and the framebuffer it draws into; each object owns
 * its GL names and deletes them in release(). Uploads, clears and reads put the binding they
 * change back afterwards. Pixel alignment and clear colour are instead set to the GL defaults,
 * whatever they were before. The context that made the names must be current for this work, also
 * when a destructor does the releasing.
 */
#include "host/host_gl_objects.h"

#include "host/gl.h"

namespace host {

InputTexture::~InputTexture() { release(); }

void InputTexture::upload(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, uint32_t hardwareWidth,
                          uint32_t hardwareHeight, uint32_t padding) {
  w_ = width;
  h_ = height;
  // 0 means the texture is as large as its content. A size that is given must not be smaller than
  // the content in either direction, or the copy below would write past a row or past the buffer.
  hw_ = hardwareWidth ? hardwareWidth : width;
  hh_ = hardwareHeight ? hardwareHeight : height;
  std::vector<uint8_t> full(size_t(hw_) * hh_ * 4);
  for (size_t i = 0; i < size_t(hw_) * hh_; ++i) {
    // padding is read as 0xRRGGBBAA: the default 0xFF00FFFF gives the bytes 255, 0, 255, 255,
    // opaque magenta.
    full[i * 4 + 0] = uint8_t(padding >> 24);
    full[i * 4 + 1] = uint8_t(padding >> 16);
    full[i * 4 + 2] = uint8_t(padding >> 8);
    full[i * 4 + 3] = uint8_t(padding);
  }
  // Source rows are w_ pixels apart and target rows hw_: with content 2 wide in a texture 4 wide,
  // row 1 is read from byte 8 and written at byte 16.
  for (uint32_t y = 0; y < h_; ++y)
    for (uint32_t x = 0; x < w_ * 4; ++x) full[(size_t(y) * hw_) * 4 + x] = pixels[(size_t(y) * w_) * 4 + x];
  if (!tex_) glGenTextures(1, &tex_);
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, tex_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(hw_), GLsizei(hh_), 0, GL_RGBA, GL_UNSIGNED_BYTE, full.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The default minifying filter needs mipmaps. None are made here, so without this line the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
}

void InputTexture::update(uint32_t width, uint32_t height, const uint8_t* pixels) {
  // Has to be worked out before the sizes are overwritten. It compares with the hardware size, the
  // true size of the storage: after upload() put 50 x 50 content in a 64 x 64 texture, an update()
  // of 50 x 50 remakes it.
  const bool remake = !tex_ || width != hw_ || height != hh_;
  w_ = hw_ = width;
  h_ = hh_ = height;
  if (!tex_) glGenTextures(1, &tex_);
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, tex_);
  if (remake) {
    // Null reserves the storage without filling it; the glTexSubImage2D below writes the pixels on
    // this path too.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w_), GLsizei(h_), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w_), GLsizei(h_), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
}

void InputTexture::release() {
  if (tex_) glDeleteTextures(1, &tex_);
  // With the name at 0 a second release() does nothing, and the next upload() or update() makes a
  // new texture.
  tex_ = 0;
}

HostFramebuffer::~HostFramebuffer() { release(); }

bool HostFramebuffer::create(uint32_t width, uint32_t height, bool floatColour) {
  // The old objects go first, so create() can be called again for another size.
  release();
  w_ = width;
  h_ = height;
  GLint prevFbo = 0, prevTex = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
  glGenTextures(1, &tex_);
  glBindTexture(GL_TEXTURE_2D, tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, floatColour ? GL_RGBA32F : GL_RGBA8, GLsizei(w_), GLsizei(h_), 0, GL_RGBA,
               floatColour ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, GLuint(prevTex));
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prevFbo));
  // After a failure fbo() is 0, while width() and height() still give the size asked for.
  if (!ok) release();
  return ok;
}

void HostFramebuffer::release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (tex_) glDeleteTextures(1, &tex_);
  fbo_ = tex_ = 0;
}

void HostFramebuffer::clear(float r, float g, float b, float a) {
  GLint prev = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prev);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glClearColor(r, g, b, a);
  // glClear obeys the scissor test and the colour mask, so both must be at their defaults for the
  // whole buffer to be cleared.
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(prev));
}

std::vector<uint8_t> HostFramebuffer::read() const {
  std::vector<uint8_t> out(size_t(w_) * h_ * 4);
  readInto(out.data());
  return out;
}

void HostFramebuffer::readInto(uint8_t* out) const {
  GLint prev = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // From an RGBA32F buffer, values are clamped to 0..1 on the way to bytes: 1.5 arrives as 255.
  // readFloat() avoids that.
  glReadPixels(0, 0, GLsizei(w_), GLsizei(h_), GL_RGBA, GL_UNSIGNED_BYTE, out);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev));
}

std::vector<float> HostFramebuffer::readFloat() const {
  std::vector<float> out(size_t(w_) * h_ * 4);
  GLint prev = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // A pixel is 16 bytes here, so rows fit the pack alignment whatever it is, and it needs no
  // change.
  glReadPixels(0, 0, GLsizei(w_), GLsizei(h_), GL_RGBA, GL_FLOAT, out.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev));
  return out;
}

}  // namespace host
