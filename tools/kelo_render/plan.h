// The render's plan: what one command line asks of one source, worked out
// before anything is opened on the GPU or written. Sizes, frame count, frame
// rate and the outputs follow from the options and what the source says of
// itself; a pure function, so the rules read as a table in the tests.
#pragma once
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/kelo_render/options.h"

namespace render {

// What a source says of itself before it gives a frame.
struct SourceFacts {
  bool demo = false;               // the built-in scene: any size, never ends
  uint32_t width = 0, height = 0;  // as shown (rotation, sample aspect); 0x0: draws at any size
  std::optional<int> frameCount;   // at its own rate; none: never ends, or its length is unknown
  std::optional<Rational> rate;    // a video's own rate: its time can be resampled
  std::optional<double> duration;  // a video's length in seconds, when its container says
};

// Frames rendered before a preview's frame: the mask stabiliser's two
// frames of warm-up, and a few more for the motion trail and the inertia
// spring to have a past.
constexpr int kPreviewWarmup = 8;

// Frames until the source ends (a video of unknown length).
constexpr int kUntilSourceEnds = INT_MAX;

struct RenderPlan {
  uint32_t width = 0, height = 0;
  Rational rate;              // output frames per second, exact
  FitMode fit = FitMode::Fit;
  bool audio = true;          // a video input's sound goes into the video output
  bool keepGoing = false;     // a source ending early is a warning only
  int frames = 0;             // frames written; kUntilSourceEnds: every frame the source gives
  double start = 0.0;         // seconds into the source of the first frame rendered
  int loopFrames = 0;         // --loop: rendered after `frames`, crossfaded into the first ones
  bool sheet = false;         // one instance per sheet value, only the last frame kept
  std::string framesFolder;   // numbered PNG frames go here; empty: none
  std::string prefix;         // frame file names: prefix + number + ".png"
  int frameDigits = 4;        // at least four, more when the count needs them
  std::string video;          // the encoded video; empty: none
  VideoOptions videoOptions;
  std::string sheetPath;      // the contact sheet; empty: none
  std::string previewPath;    // --preview: the one picture written, of the last frame; empty: none
  double clipStart = 0.0;     // clip time of the first frame rendered (a preview's warm-up starts before T)

  // Host time of frame `index` (0 first): one frame step after the start,
  // so the first frame already has a time step.
  double hostTime(int index) const { return double(index + 1) * double(rate.den) / double(rate.num); }
  double fps() const { return rate.value(); }
  // The file name and path of frame `number` (1 first).
  std::string frameName(int number) const;
  std::string framePath(int number) const;
  // The count shown in the summary and the progress bar; 0 when unknown.
  int knownFrames() const { return frames == kUntilSourceEnds ? 0 : frames; }
  // Frames asked of the source and the plugin.
  int renderedFrames() const { return frames == kUntilSourceEnds ? frames : frames + loopFrames; }
  // Seconds of the clip at frame `index` (0 first): what --set keys count in.
  double clipTime(int index) const { return clipStart + double(index) * double(rate.den) / double(rate.num); }
};

// `sheetName` is the sheet parameter's name when --sheet was given (it names
// the sheet's file). Throws render::UsageError for an input too large to
// render at its own size.
RenderPlan planRender(const Options& options, const SourceFacts& source, const std::string& sheetName = "");

}  // namespace render
