// Soaks: long runs a show would make, printing the GL objects alive in the
// host's context and the process's resident memory as they go. Figures, not
// a test: nothing here passes or fails except a plugin call that does.
//
//   kelo_soak viewports [--frames 1000] [--plugin FILE]   one slot, the output size alternating every
//                                                         frame between sizes of different aspect,
//                                                         a landscape/portrait flip among them
//   kelo_soak cycles [--cycles 1000] [--plugin FILE]      instantiate, draw one frame, release
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/gl.h"
#include "host/gl_context.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "host/gl_census.h"

namespace {

// Resident set size in MiB, from /proc/self/statm.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::vector<uint8_t> picture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const bool person = (x - w / 2.0) * (x - w / 2.0) + (y - h / 2.0) * (y - h / 2.0) < 0.1 * w * h;
      p[0] = uint8_t(person ? 220 : 0);
      p[1] = uint8_t(person ? 180 * y / h : 0);
      p[2] = uint8_t(person ? 90 : 0);
      p[3] = uint8_t(person ? 255 : 0);
    }
  return px;
}

void report(const char* when, long step) {
  const census::Counts c = census::take();
  std::printf("%-8s %6ld  RSS %7.1f MiB  %s\n", when, step, residentMiB(), c.text().c_str());
  std::fflush(stdout);
}

int viewports(const host::PluginLibrary& lib, long frames) {
  // Landscape, portrait (the flip), a narrow LED strip, a wide line, square.
  const uint32_t sizes[][2] = {{320, 180}, {180, 320}, {16, 540}, {640, 8}, {96, 96}};
  const size_t kinds = sizeof sizes / sizeof sizes[0];
  host::HostSession s(lib);
  if (!s.open(sizes[0][0], sizes[0][1])) return 1;
  // Person scope and motion reveal: every target the plugin has is made.
  lib.setParameter(s.instance(), uint32_t(lib.findParameter("Scope")), 1.0f);
  lib.setParameter(s.instance(), uint32_t(lib.findParameter("Motion_Mode")), 1.0f);
  std::vector<host::InputTexture> inputs(kinds);
  for (size_t k = 0; k < kinds; ++k) inputs[k].upload(sizes[k][0], sizes[k][1], picture(sizes[k][0], sizes[k][1]));
  report("start", 0);
  for (long f = 0; f < frames; ++f) {
    const size_t k = size_t(f) % kinds;
    if (s.resize(sizes[k][0], sizes[k][1]) != FF_SUCCESS || s.process(&inputs[k], double(f) / 60.0) != FF_SUCCESS ||
        !s.violations().empty()) {
      std::printf("frame %ld at %ux%u failed: %s\n", f, sizes[k][0], sizes[k][1], s.violationText().c_str());
      return 1;
    }
    if ((f + 1) % 250 == 0) report("frame", f + 1);
  }
  s.close();
  for (auto& in : inputs) in.release();
  report("released", frames);
  return 0;
}

int cycles(const host::PluginLibrary& lib, long count) {
  // Wide and low: the frame's analysis fields are 480 x 60, so the cycle's
  // cost is mostly the instantiation itself.
  const uint32_t w = 96, h = 12;
  host::InputTexture input;
  input.upload(w, h, picture(w, h));
  report("start", 0);
  for (long c = 0; c < count; ++c) {
    host::HostSession s(lib);
    if (!s.open(w, h) || s.process(&input, double(c) / 60.0) != FF_SUCCESS || !s.violations().empty()) {
      std::printf("cycle %ld failed: %s\n", c, s.violationText().c_str());
      return 1;
    }
    s.close();
    if ((c + 1) % 250 == 0) report("cycle", c + 1);
  }
  input.release();
  report("released", count);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: kelo_soak viewports [--frames N] [--plugin FILE]\n"
                       "       kelo_soak cycles [--cycles N] [--plugin FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::string plugin = KELO_DEFAULT_PLUGIN;
  long count = 1000;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--plugin") {
      plugin = argv[i + 1];
    } else if (a == "--frames" || a == "--cycles") {
      count = std::atol(argv[i + 1]);
    } else {
      return usage();
    }
  }
  if ((mode != "viewports" && mode != "cycles") || count <= 0 || argc % 2 != 0) return usage();

  host::GLContext context;
  if (!context.create()) {
    std::fprintf(stderr, "kelo_soak: error: no OpenGL 4.1 context: %s\n", context.error().c_str());
    return 1;
  }
  host::PluginLibrary lib;
  if (!lib.load(plugin)) {
    std::fprintf(stderr, "kelo_soak: error: %s\n", lib.error().c_str());
    return 1;
  }
  std::printf("kelo_soak %s: %ld %s of %s on %s\n", mode.c_str(), count, mode == "cycles" ? "cycles" : "frames",
              plugin.c_str(), context.renderer().c_str());
  const int status = mode == "viewports" ? viewports(lib, count) : cycles(lib, count);
  lib.callU32(FF_DEINITIALISE);
  return status;
}
