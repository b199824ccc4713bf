// kelo_bench's command line (CLI11, as kelo_render's).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tools/kelo_bench/bench_run.h"
#include "tools/kelo_render/renderer.h"

namespace bench {

struct BenchOptions {
  std::string plugin = render::defaultPluginPath();  // the installed one, else the build tree's
  int frames = kWindow;
  int runs = 3;
  bool split = false;
  std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  std::vector<std::string> sets;
  bool debrisRow = true;
  bool scopeColumns = true;
  int debrisWindows = 3;
  bool debrisUnbinned = false;
  bool debrisOnly = false;
  std::string materials;  // "all" or labels separated by commas; empty: the --set one, else "Auto"
  std::vector<Size> debrisSizes = {{1280, 720}, {1920, 1080}};
  bool debrisSwitch = false;
};


// Parses argv. Returns an exit code when the program should stop at once: 0
// after --help, 2 for a bad command line.
std::optional<int> parseCommandLine(int argc, char** argv, BenchOptions& o);

}  // namespace bench
