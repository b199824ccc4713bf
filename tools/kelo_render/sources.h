// Where the frames come from: the demo scene, a still picture, numbered
// pictures (a folder or a pattern), or a video decoded by the ffmpeg program.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/subprocess.h"

namespace render {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // One line for the summary: "demo scene", "still picture in.png 1280x720"...
  virtual std::string describe() const = 0;
  // The pictures' own size; 0x0 when the source draws at any size (demo).
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // How many frames there are; none when the source never ends.
  virtual std::optional<int> frameCount() const = 0;
  // The source's own frame rate, when it has one.
  virtual std::optional<double> fps() const { return std::nullopt; }
  // Gets ready to give `frames` frames at `fps`, drawn at `width`x`height` by sources without a size.
  virtual void begin(int frames, double fps, uint32_t width, uint32_t height) = 0;
  // The next frame, premultiplied, top row first. False at the end.
  virtual bool next(Image& frame) = 0;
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
