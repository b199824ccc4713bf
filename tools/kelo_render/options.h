// The renderer's command line (CLI11) and the defaults that depend on the input.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kelo_render/encoder.h"
#include "tools/kelo_render/footage.h"

namespace render {

struct Options {
  std::string input;                 // empty: the demo scene
  std::string outDir = "out";        // numbered PNG frames, the contact sheet and the preview go here
  bool outGiven = false;             // -o given; else main takes defaultOutFolder (out/NAME)
  std::string prefix = "frame_";     // frame file names: prefix + 0001 + .png
  bool writeFrames = true;           // --no-frames: only the MP4
  std::string mp4;                   // --video FILE (or --mp4 FILE)
  VideoOptions video;                // --codec, --crf, --quality
  uint32_t width = 0, height = 0;    // --size WxH; 0: from the input
  int frames = 0;                    // --frames N; 0: from the input
  std::optional<Rational> fps;       // --fps F: a video's time resampled at F; none: the video's own rate, else 30
  FitMode fit = FitMode::Fit;        // --fit: how a picture of another shape meets --size
  bool audio = true;                 // --no-audio: no sound in the video
  bool keepGoing = false;            // --keep-going: a source that ends early is a warning, not a failure
  double start = 0.0;                // --start S: seconds into the input
  double duration = 0.0;             // --duration S; 0: to the end (or the usual count)
  std::optional<double> bpm;         // --bpm: beat times in --set, beat information to the plugin
  double loop = 0.0;                 // --loop S: crossfade the end into the start over S seconds
  std::optional<double> preview;     // --preview T: one small picture of the frame at T seconds
  std::vector<std::string> sets;     // --set NAME=VALUE, in order
  std::string plugin;                // --plugin FILE; empty: Kelo Torvane
  std::string sheet;                 // --sheet NAME
  int sheetSteps = 5;                // --sheet-steps N: values of a ranged parameter
  bool listParams = false;           // --list-params
  enum class Progress { Auto, Always, Never } progress = Progress::Auto;
};

// Parses argv. Returns an exit code when the program should stop at once
// (--help, --version); throws render::UsageError for a bad command line.
std::optional<int> parseCommandLine(int argc, char** argv, Options& options);

// "1280x720" -> 1280, 720; throws render::UsageError.
void parseSize(const std::string& text, uint32_t& width, uint32_t& height);

}  // namespace render
