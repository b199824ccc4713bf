// The yardstick: a plain texture copy drawn by the host itself into its
// framebuffer, the cheapest full-screen pass there is.
#pragma once
#include <cstdint>
#include <vector>

#include "host/host_gl_objects.h"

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

// The copy pass with what it draws: an input texture and an output
// framebuffer of one size, the framebuffer bound with its viewport.
class CopyScene {
 public:
  ~CopyScene() { release(); }
  void make(uint32_t width, uint32_t height, const std::vector<uint8_t>& picture);
  void draw() const { copy_.draw(input_.handle()); }
  void release();  // framebuffer 0 bound again

 private:
  host::HostFramebuffer out_;
  host::InputTexture input_;
  CopyPass copy_;
  bool made_ = false;
};

}  // namespace bench
