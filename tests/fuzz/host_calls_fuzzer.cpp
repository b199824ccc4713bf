// libFuzzer harness: the hostile host's call mix (tools/host_call_mix.h) with
// its choices read from the fuzzer's bytes, against the plugin file on a
// headless GL context. Each input is a short session: the host's textures
// made, 48 calls chosen by its bytes, every instance released.
// A crash, a sanitizer report, the GL state left changed after a call, or a
// GL object alive after the release that was not there before the first
// instance is a finding. The plugin file is KELO_FUZZ_PLUGIN, else the one
// built with this harness.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/gl_census.h"
#include "host/gl_context.h"
#include "host/plugin_library.h"
#include "tools/host_call_mix.h"

namespace {

// A random bit generator over the fuzzer's bytes: two bytes a draw, spread
// over 64 bits; once they run out, a stream seeded by all of them (splitmix64),
// so every input is a whole session and its first choices are the fuzzer's own.
class ByteEngine {
 public:
  using result_type = uint64_t;
  ByteEngine(const uint8_t* data, size_t size) : data_(data), size_(size) {
    for (size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001B3ull;
  }
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type(0); }
  result_type operator()() {
    if (at_ + 2 <= size_) {
      const uint64_t v = uint64_t(data_[at_]) << 8 | data_[at_ + 1];
      at_ += 2;
      return v * 0x9E3779B97F4A7C15ull;
    }
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
  uint64_t state_ = 0xCBF29CE484222325ull;
};

constexpr int kMaxCalls = 48;

struct Host {
  host::GLContext context;
  host::PluginLibrary plugin;
  census::Counts before;
};

Host* g_host = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_host = new Host;
  if (!g_host->context.create()) {
    std::fprintf(stderr, "host_calls_fuzzer: no OpenGL 4.1 context: %s\n", g_host->context.error().c_str());
    std::exit(1);
  }
  const char* file = std::getenv("KELO_FUZZ_PLUGIN");
  if (!g_host->plugin.load(file && *file ? file : KELO_DEFAULT_PLUGIN)) {
    std::fprintf(stderr, "host_calls_fuzzer: %s\n", g_host->plugin.error().c_str());
    std::exit(1);
  }
  g_host->before = census::take();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Mix = host_fuzz::HostCallMix<ByteEngine>;
  Mix mix(g_host->plugin, ByteEngine(data, size));
  if (!mix.setUp()) {
    std::fprintf(stderr, "host_calls_fuzzer: the host's own setup left the GL state changed\n");
    std::abort();
  }
  std::string fault;
  for (int call = 0; call < kMaxCalls; ++call) {
    if (!mix.step(fault)) {
      std::fprintf(stderr, "host_calls_fuzzer: FAULT at call %d: %s\n", call + 1, fault.c_str());
      std::abort();
    }
  }
  mix.tearDown();
  const census::Counts after = census::take();
  if (!(after == g_host->before)) {
    std::fprintf(stderr, "host_calls_fuzzer: GL objects after every instance was released: %s (before the first: %s)\n",
                 after.text().c_str(), g_host->before.text().c_str());
    std::abort();
  }
  return 0;
}
