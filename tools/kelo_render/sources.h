// Where the frames come from: the demo scene, a still picture, numbered
// pictures (a folder or a pattern), or a video decoded by the ffmpeg program.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/kelo_render/footage.h"
#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/plan.h"
#include "tools/kelo_render/subprocess.h"

namespace render {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // One line for the summary: "demo scene", "still picture in.png 1280x720"...
  virtual std::string describe() const = 0;
  // The pictures' size as shown; 0x0 when the source draws at any size (demo).
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // How many frames there are; none when the source never ends.
  virtual std::optional<int> frameCount() const = 0;
  // A video's own frame rate and length: its time can be resampled.
  virtual std::optional<Rational> rate() const { return std::nullopt; }
  virtual std::optional<double> duration() const { return std::nullopt; }
  // Whether a video output can take its sound.
  virtual bool hasAudio() const { return false; }
  SourceFacts facts() const;
  // Gets ready to give the plan's frames, at its rate, placed in its output size.
  virtual void begin(const RenderPlan& plan) = 0;
  // The next frame at the plan's size, premultiplied, top row first. False at the end.
  virtual bool next(Image& frame) = 0;
  // Errors the decoder reported on the way (a damaged video), and their last lines.
  virtual int decodeErrors() const { return 0; }
  virtual std::string decodeErrorText(size_t lines) const {
    (void)lines;
    return {};
  }
  // The files it reads, and the folder when the input names one: what no
  // output may overwrite.
  virtual std::vector<std::string> files() const { return {}; }
  virtual std::string folder() const { return {}; }
};

// Recognises the input: empty for the demo scene; a folder; a pattern with
// %d, %0Nd, a run of '#' or the wildcards * and ?; a picture; a video.
// Throws render::Error with what is wrong (missing, unreadable, neither
// picture nor video, a pattern that matches nothing).
std::unique_ptr<FrameSource> openSource(const std::string& input);

// The numbered pictures a folder or pattern names, in frame order. Throws
// render::Error when there are none.
std::vector<std::string> numberedImages(const std::string& folderOrPattern);
bool isPattern(const std::string& input);

}  // namespace render
