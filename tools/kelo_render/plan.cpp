#include "tools/kelo_render/plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/kelo_render/demo_scene.h"
#include "tools/kelo_render/errors.h"

namespace render {

namespace fs = std::filesystem;

namespace {

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Makes a parameter name fit for a file name: "Render Scale" becomes "Render_Scale", and a slash
// cannot point to another folder.
std::string safeFileName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  return name;
}

// Contact-sheet tiles are at most this wide unless --size says otherwise.
constexpr uint32_t kSheetTileWidth = 480;
// A sheet shows the last of at most this many frames.
constexpr int kSheetFrames = 30;
// Frames of a still picture when --frames is not given.
constexpr int kStillFrames = 30;


// A frame count worked out in doubles, as an int: none when it is not a
// number or no int holds it (a container's length that is a guess), so it
// never wraps into "past the end".
std::optional<int> believableFrames(double frames) {
  if (!(frames > double(INT_MIN) && frames < double(kUntilSourceEnds))) return std::nullopt;
  return int(frames);
}

std::string secondsText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}


}  // namespace

std::string RenderPlan::frameName(int number) const {
  std::string digits = std::to_string(number);
  // Number 7 with four digits becomes "0007"; a number already wider is left whole.
  digits.insert(0, size_t(std::max(0, frameDigits - int(digits.size()))), '0');
  return prefix + digits + ".png";
}

std::string RenderPlan::framePath(int number) const { return (fs::path(framesFolder) / frameName(number)).string(); }

RenderPlan planRender(const Options& o, const SourceFacts& source, const std::string& sheetName) {
  RenderPlan plan;
  plan.sheet = !sheetName.empty();

  plan.width = o.width;
  plan.height = o.height;
  if (plan.width == 0) {
    plan.width = source.width ? source.width : 960;
    plan.height = source.height ? source.height : 540;
    if ((plan.sheet || o.preview) && plan.width > kSheetTileWidth) {
      plan.height = std::max<uint32_t>(16, uint32_t(std::lround(plan.height * double(kSheetTileWidth) / plan.width)));
      plan.width = kSheetTileWidth;
    }
    if (plan.width > 8192 || plan.height > 8192)
      throw UsageError("the input is " + sizeText(plan.width, plan.height) + "; give --size (at most 8192x8192)");
  }

  plan.rate = o.fps ? *o.fps : source.rate ? *source.rate : Rational{30, 1};
  plan.fit = o.fit;
  plan.audio = o.audio;
  plan.keepGoing = o.keepGoing;
  // Frames the source has at the output rate from --start on: a video's
  // length resampled, a sequence's count.
  const double rate = plan.rate.value();
  plan.start = o.start;
  if (o.preview) {  // the warm-up frames come from before T, never before the clip's start
    const int warmup = std::min(kPreviewWarmup, int(std::floor(*o.preview * rate + 1e-9)));
    plan.clipStart = *o.preview - warmup / rate;
    plan.start = o.start + plan.clipStart;
  }
  std::optional<int> expected;
  if (source.rate && source.duration) {
    expected = believableFrames(std::round((*source.duration - plan.start) * rate));
  } else if (source.frameCount && (!source.rate || !o.fps)) {
    expected = believableFrames(double(*source.frameCount) - std::round(plan.start * rate));
  }
  if (expected && *expected < 1)
    throw UsageError((o.preview ? "--preview " + secondsText(*o.preview) : "--start " + secondsText(o.start)) +
                     " s is past the end of the input");
  plan.loopFrames = o.loop > 0.0 ? std::max(1, int(std::lround(o.loop * rate))) : 0;
  if (expected && plan.loopFrames) {
    if (*expected - plan.loopFrames < plan.loopFrames)
      throw UsageError("the input is too short for --loop " + secondsText(o.loop) +
                       ": it needs twice the crossfade's length");
    *expected -= plan.loopFrames;  // the crossfade renders past the clip's end
  }
  int frames = o.frames;
  if (o.preview) frames = int(std::lround((*o.preview - plan.clipStart) * rate)) + 1;
  if (o.duration > 0.0) frames = std::max(1, int(std::lround(o.duration * rate)));
  if (frames == 0) {
    if (expected) frames = *expected;
    else if (source.demo) frames = int(std::lround(kDemoLoopSeconds * rate));
    else if (source.rate) frames = kUntilSourceEnds;
    else frames = kStillFrames;
    if (plan.sheet) frames = std::min(frames, kSheetFrames);
  }
  if (expected) frames = std::min(frames, *expected);
  if (plan.loopFrames && frames == kUntilSourceEnds)
    throw UsageError("--loop needs a clip of known length: give --duration");
  if (plan.loopFrames && plan.loopFrames > frames)
    throw UsageError("--loop " + secondsText(o.loop) + " is longer than the clip; give a shorter crossfade");
  plan.frames = frames;

  if (o.preview) {
    plan.previewPath = (fs::path(o.outDir) / ("preview_" + secondsText(*o.preview) + "s.png")).string();
  } else if (plan.sheet) {
    plan.sheetPath = (fs::path(o.outDir) / ("sheet_" + safeFileName(sheetName) + ".png")).string();
  } else {
    if (o.writeFrames) plan.framesFolder = o.outDir;
    plan.video = o.mp4;
    plan.videoOptions = o.video;
  }
  plan.prefix = o.prefix;
  plan.frameDigits = std::max(4, int(std::to_string(plan.knownFrames() ? plan.frames : 9999).size()));
  return plan;
}

}  // namespace render
