// The renderer's command line (CLI11) and the defaults that depend on the input.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace render {

struct Options {
  std::string input;                 // empty: the demo scene
  std::string outDir = "out";        // numbered PNG frames and the contact sheet go here
  std::string prefix = "frame_";     // frame file names: prefix + 0001 + .png
  bool writeFrames = true;           // --no-frames: only the MP4
  std::string mp4;                   // --mp4 FILE
  uint32_t width = 0, height = 0;    // --size WxH; 0: from the input
  int frames = 0;                    // --frames N; 0: from the input
  double fps = 0.0;                  // --fps F; 0: the video's own, else 30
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
