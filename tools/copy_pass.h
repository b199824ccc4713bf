// The yardstick: a plain texture copy drawn by the host itself into its
// framebuffer, the cheapest full-screen pass there is.
#pragma once

namespace bench {

class CopyPass {
 public:
  bool create();
  void release();
  // Draws `texture` over the whole viewport of the bound framebuffer.
  void draw(unsigned texture) const;

 private:
  unsigned program_ = 0, vao_ = 0;
};

}  // namespace bench
