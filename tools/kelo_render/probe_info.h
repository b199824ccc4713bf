// What ffprobe says of a video file, read: its "flat" output as fields, and
// the first video stream's shape, rate, length and frame count. Pure, so a
// hostile file's numbers (a frame count of 0xFFFFFFFF, a size of 1e20) are
// tested and fuzzed without ffprobe.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tools/kelo_render/footage.h"
#include "tools/kelo_render/plan.h"

namespace render {

struct VideoInfo {
  uint32_t width = 0, height = 0;  // as shown
  uint32_t codedWidth = 0, codedHeight = 0;
  std::optional<int> frames;  // none: unknown, or more than an int holds
  std::optional<Rational> rate;
  std::optional<double> duration;
  bool audio = false;
};

// The largest stored side believed; a stream claiming more has no usable picture.
constexpr uint32_t kMaxVideoSide = 65536;

// "key=value" lines (values in double quotes unquoted).
std::map<std::string, std::string> flatFields(const std::string& text);

// The first video stream's facts; `counted` when the frames were counted
// (nb_read_packets) rather than declared (nb_frames). Throws render::Error
// "not a picture or video: PATH (no video stream)" when there is none with a size.
VideoInfo videoInfoFrom(const std::map<std::string, std::string>& fields, bool counted, const std::string& path);

// What the plan is told of a video with these facts.
SourceFacts factsOf(const VideoInfo& info);

}  // namespace render
