// GL objects a host owns: the input texture it hands to the plugin and the
// framebuffer it has bound when it calls FF_PROCESS_OPENGL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// An RGBA8 input texture whose allocated (hardware) size may exceed its
// content; the area outside the content is filled with `padding`.
class InputTexture {
 public:
  InputTexture() = default;
  ~InputTexture();
  InputTexture(const InputTexture&) = delete;
  InputTexture& operator=(const InputTexture&) = delete;

  // pixels: width*height RGBA8, premultiplied, bottom row first.
  void upload(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, uint32_t hardwareWidth = 0,
              uint32_t hardwareHeight = 0, uint32_t padding = 0xFF00FFFFu);
  // The same without padding, for a host that uploads every frame: the
  // storage is made when the size changes and then updated in place.
  void update(uint32_t width, uint32_t height, const uint8_t* pixels);
  void release();
  unsigned handle() const { return tex_; }
  uint32_t width() const { return w_; }
  uint32_t height() const { return h_; }
  uint32_t hardwareWidth() const { return hw_; }
  uint32_t hardwareHeight() const { return hh_; }

 private:
  unsigned tex_ = 0;
  uint32_t w_ = 0, h_ = 0, hw_ = 0, hh_ = 0;
};

// The framebuffer the host draws into: an RGBA8 colour texture, or RGBA32F
// for a host that composites in floating point.
class HostFramebuffer {
 public:
  HostFramebuffer() = default;
  ~HostFramebuffer();
  HostFramebuffer(const HostFramebuffer&) = delete;
  HostFramebuffer& operator=(const HostFramebuffer&) = delete;

  bool create(uint32_t width, uint32_t height, bool floatColour = false);
  void release();
  void clear(float r, float g, float b, float a);
  unsigned fbo() const { return fbo_; }
  uint32_t width() const { return w_; }
  uint32_t height() const { return h_; }
  // Reads the whole colour buffer, RGBA8, bottom row first.
  std::vector<uint8_t> read() const;
  // The same into `out` (width * height * 4 bytes), for a host that reads
  // every frame into memory it keeps.
  void readInto(uint8_t* out) const;
  // The same as floats, exactly as stored (RGBA32F keeps what was drawn).
  std::vector<float> readFloat() const;

 private:
  unsigned fbo_ = 0, tex_ = 0;
  uint32_t w_ = 0, h_ = 0;
};

}  // namespace host
