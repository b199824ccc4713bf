// A hostile host: loads an FFGL plugin and sends it a seeded stream of random
// and adversarial plugMain calls: every code from 0 to 100, live, released and
// never-made instances, null and malformed records, frame records naming
// textures and framebuffers that are not there, extreme viewports, NaN and
// infinite values. After every call it checks that no GL error is pending and
// that the context is in its default state with the host's framebuffer and
// viewport. The same seed gives the same calls.
//
//   kelo_fuzz [--plugin FILE] [--seed N] [--calls N]
//
// Exit 0 when every call passed, 1 on the first fault (printed with the call
// that caused it), 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "host/gl_context.h"
#include "host/plugin_library.h"
#include "tools/host_call_mix.h"

namespace {

int usage(const char* message) {
  std::fprintf(stderr, "kelo_fuzz: error: %s\nusage: kelo_fuzz [--plugin FILE] [--seed N] [--calls N]\n", message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin = KELO_DEFAULT_PLUGIN;
  uint64_t seed = 1, calls = 3000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + a).c_str());
    const char* v = argv[++i];
    char* end = nullptr;
    if (a == "--plugin") {
      plugin = v;
    } else if (a == "--seed" || a == "--calls") {
      const unsigned long long n = std::strtoull(v, &end, 10);
      if (!end || *end || !*v) return usage(("not a number: " + std::string(v)).c_str());
      (a == "--seed" ? seed : calls) = n;
    } else {
      return usage(("unknown option " + a).c_str());
    }
  }

  host::GLContext context;
  if (!context.create()) {
    std::fprintf(stderr, "kelo_fuzz: error: no OpenGL 4.1 context: %s\n", context.error().c_str());
    return 1;
  }
  host::PluginLibrary lib;
  if (!lib.load(plugin)) {
    std::fprintf(stderr, "kelo_fuzz: error: %s\n", lib.error().c_str());
    return 1;
  }
  host_fuzz::HostCallMix<std::mt19937_64> fuzzer(lib, std::mt19937_64(seed));
  if (!fuzzer.setUp()) {
    std::fprintf(stderr, "kelo_fuzz: error: the host's own setup left the GL state changed\n");
    return 1;
  }
  std::printf("kelo_fuzz: seed %llu, %llu calls into %s\n", (unsigned long long)seed, (unsigned long long)calls,
              plugin.c_str());
  std::fflush(stdout);
  std::string fault;
  for (uint64_t i = 0; i < calls; ++i) {
    if (!fuzzer.step(fault)) {
      std::printf("kelo_fuzz: FAULT at call %llu of seed %llu: %s\n", (unsigned long long)(i + 1),
                  (unsigned long long)seed, fault.c_str());
      fuzzer.summary(stdout);
      return 1;
    }
  }
  fuzzer.tearDown();
  lib.callU32(FF_DEINITIALISE);
  fuzzer.summary(stdout);
  std::printf("kelo_fuzz: no fault\n");
  return 0;
}
