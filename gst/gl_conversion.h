// The element's byte conversions as two GL passes, for frames that stay in
// GL memory: the stream's texture (top row first, straight or premultiplied)
// into the plugin's input (bottom row first, premultiplied), and the plugin's
// output back. Integer arithmetic on the bytes, so the passes give exactly
// what premultiplied() and straight() of pixels.h give on the CPU.
#pragma once
#include <cstdint>
#include <string>

namespace kgst {

class GLConversion {
 public:
  GLConversion() = default;
  ~GLConversion() { release(); }
  GLConversion(const GLConversion&) = delete;
  GLConversion& operator=(const GLConversion&) = delete;

  // Compiles the two programs (once, at the context's start). False with `error`.
  bool make(std::string& error);
  // Draws `source` (an RGBA8 2D texture of width x height) into the bound
  // framebuffer, rows turned over; `premultiply`: colour * alpha on the way
  // in, `straighten`: colour / alpha on the way out (the same pass otherwise).
  void toPlugin(unsigned source, uint32_t width, uint32_t height, bool premultiply) const;
  void fromPlugin(unsigned source, uint32_t width, uint32_t height, bool straighten) const;
  void release();

 private:
  // A linked pass and its uniforms' locations, looked up once.
  struct Pass {
    unsigned program = 0;
    int height = -1, convert = -1;
  };
  static bool makePass(Pass& pass, const char* fragmentText, std::string& error);
  void draw(const Pass& pass, unsigned source, uint32_t height, bool convert) const;
  Pass toPlugin_, fromPlugin_;
  unsigned vao_ = 0;
};

}  // namespace kgst
