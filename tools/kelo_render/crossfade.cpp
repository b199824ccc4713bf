/*
 * Makes a clip loop by holding back its first frames and mixing them into the extra frames
 * rendered past its end.
 */
#include "tools/kelo_render/crossfade.h"

#include <cmath>

namespace render {

Image blend(const Image& a, const Image& b, float weight) {
  Image out(a.width, a.height);
  for (size_t i = 0; i < out.rgba.size() && i < b.rgba.size(); ++i)
    out.rgba[i] = uint8_t(std::lround(float(a.rgba[i]) * (1.0f - weight) + float(b.rgba[i]) * weight));
  return out;
}

// Frames must arrive in order from 0, as head_ fills by push_back. With 10 frames and 3
// crossfaded, 3 to 9 leave as 1 to 7 and 10 to 12 as 8 to 10.
std::vector<std::pair<int, Image>> Crossfade::take(int index, Image frame) {
  std::vector<std::pair<int, Image>> out;
  if (loopFrames_ <= 0) {
    out.emplace_back(index + 1, std::move(frame));
  } else if (index < loopFrames_) {
    head_.push_back(std::move(frame));
  } else if (index < frames_) {
    out.emplace_back(index - loopFrames_ + 1, std::move(frame));
  } else if (index < frames_ + loopFrames_) {
    const int j = index - frames_;
    out.emplace_back(frames_ - loopFrames_ + j + 1, blend(frame, head_[size_t(j)], headWeight(j)));
    head_[size_t(j)] = Image();
  }
  return out;
}

}  // namespace render
