// Counts the GL objects alive in the current context, by kind. Mesa hands out
// names in increasing order, so probing every name below a fresh one finds
// every live object.
#pragma once
#include <string>

namespace census {

struct Counts {
  int textures = 0, buffers = 0, framebuffers = 0, renderbuffers = 0, vertexArrays = 0, programs = 0, shaders = 0,
      queries = 0;
  bool operator==(const Counts& o) const;
  std::string text() const;
};

Counts take();

}  // namespace census
