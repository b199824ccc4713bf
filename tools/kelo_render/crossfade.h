// A clip that loops: the frames are rendered once more past the clip's end
// for the crossfade's length, and those extra frames are blended into the
// clip's first frames. The clip then starts after the crossfade: its last
// frame is the last blend, which is wholly the frame rendered just before
// the clip's first, so the end runs into the start as any two frames follow
// each other. The frames stream out in order; only the crossfade's first
// frames wait in memory.
#pragma once
#include <utility>
#include <vector>

#include "tools/kelo_render/image_io.h"

namespace render {

class Crossfade {
 public:
  // `frames` written, `loopFrames` of them crossfaded (0: none, every frame passes straight through).
  Crossfade(int frames, int loopFrames) : frames_(frames), loopFrames_(loopFrames) {}

  // The frame rendered at `index` (0 first, premultiplied): the output frames
  // it completes, numbered from 1, in order.
  std::vector<std::pair<int, Image>> take(int index, Image frame);

  // The weight of the clip's first frames in the blend of crossfade frame `j`:
  // from 1/loopFrames to 1 (the start alone).
  float headWeight(int j) const { return float(j + 1) / float(loopFrames_); }

 private:
  int frames_, loopFrames_;
  std::vector<Image> head_;
};

// a * (1 - weight) + b * weight per byte, rounded.
Image blend(const Image& a, const Image& b, float weight);

}  // namespace render
