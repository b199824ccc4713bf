// What every bench of kelo_bench shares: the output sizes, the measured
// picture, the plugin's pass-time lines read from standard error, one timed
// run of the plugin through the headless host and one of the copy pass, and
// the "min/median" figure.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/plugin_library.h"
#include "tools/pass_time_lines.h"

namespace bench {

struct Size {
  uint32_t w, h;
};

// A picture with detail everywhere: gradients and a bright disc, opaque. The
// disc swings across the picture with the frame (a period of 60 frames) when
// the bench measures a moving picture; frame 0 is the still picture's.
std::vector<uint8_t> picture(uint32_t w, uint32_t h, int frame = 0);

// The plugin prints one pass-time line per 30 frame calls of all its
// instances; standard error goes through a pipe so the bench can read them.
class PassTimeReader {
 public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    readFd_ = fds[0];
    fcntl(readFd_, F_SETFL, O_NONBLOCK);
    savedErr_ = dup(2);
    dup2(fds[1], 2);
    close(fds[1]);
    return true;
  }
  // Every complete summary line since the last call; other lines are passed on.
  std::vector<bench::PassTimesLine> collect() {
    char buf[4096];
    ssize_t n;
    while ((n = read(readFd_, buf, sizeof buf)) > 0) pending_.append(buf, size_t(n));
    std::vector<bench::PassTimesLine> found;
    size_t eol;
    while ((eol = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, eol);
      pending_.erase(0, eol + 1);
      bench::PassTimesLine parsed;
      std::vector<std::pair<std::string, double>> parts;
      if (bench::parsePassTimesLine(line, parsed)) {
        found.push_back(std::move(parsed));
      } else if (bench::parsePassPartsLine(line, parts)) {
        parts_.push_back(std::move(parts));
      } else if (savedErr_ >= 0) {
        const std::string other = line + "\n";
        if (write(savedErr_, other.data(), other.size()) < 0) break;  // not ours: pass it on
      }
    }
    return found;
  }
  // Stage times (ms) of the last complete summary line since the last call.
  bool last(double stages[8]) {
    const std::vector<bench::PassTimesLine> lines = collect();
    if (lines.empty()) return false;
    std::copy(lines.back().ms.begin(), lines.back().ms.end(), stages);
    return true;
  }
  // The pass-part lines (CPU split) read by collect() since the last call.
  std::vector<std::vector<std::pair<std::string, double>>> takeParts() { return std::exchange(parts_, {}); }

 private:
  int readFd_ = -1, savedErr_ = -1;
  std::string pending_;
  std::vector<std::vector<std::pair<std::string, double>>> parts_;
};

extern PassTimeReader g_passTimes;
extern bool g_movingPicture;  // --moving: a new picture every frame, uploaded before the frame is timed
extern long g_frameCalls;  // every FF_PROCESS_OPENGL of this process, for the plugin's 30-call windows
constexpr int kWindow = 30;

// One run's window: median wall clock and process CPU time per frame, and the
// pass-time lines the plugin printed meanwhile, averaged.
struct Timing {
  double medianMs = 0, cpuMs = 0;
  double stages[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::string> stageNames;
  bool haveStages = false;
  std::vector<std::pair<std::string, double>> parts;  // the passes inside the groups (CPU split)
};


// Renders `frames` measured frames (a multiple of 30, aligned with the plugin's
// pass-time windows) after a warm-up of at least three.
Timing timePlugin(const host::PluginLibrary& lib, Size s, int frames, const std::vector<std::pair<int, float>>& params);

struct CopyTiming {
  double wallMs = 0, cpuMs = 0;
};

CopyTiming timeCopy(Size s, int frames);

// "min/median" of a list, in a field of `width` characters.
std::string minMedian(const std::vector<double>& v, int decimals, int width);

// The machine's load (1, 5 and 15 minute averages), for the record.
std::string loadAverage();

}  // namespace bench
