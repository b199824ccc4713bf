// Milliseconds per frame through the "Kelo Torvane" filter inside libobs
// (headless, under Xvfb) against kelo_render's loop on the host library for
// the same pictures (convert, upload, process, read back, convert), and OBS
// drawing the source alone (its copy pass). Process CPU time (llvmpipe's
// worker threads included) and wall time, per frame, median of the frames
// after the first of each run; min / median over the runs.
//   xvfb-run -a obs_filter_bench [--size 1280x720] [--frames 16] [--runs 3]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl_context.h"
#include "host/host_gl_objects.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/obs/obs_rig.h"
#include "tools/bench_clock.h"
#include "tools/kelo_render/image_io.h"

namespace {

std::vector<uint8_t> picture(uint32_t w, uint32_t h, int k) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(y) * w + x) * 4];
      px[0] = uint8_t((x + uint32_t(k) * 8) & 255);
      px[1] = uint8_t(y & 255);
      px[2] = uint8_t((x ^ y) & 255);
      px[3] = uint8_t(128 + ((x + y) & 127));
    }
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Times {
  std::vector<double> cpu, wall;
};

void add(Times& t, const std::vector<double>& cpu, const std::vector<double>& wall) {
  t.cpu.push_back(median(std::vector<double>(cpu.begin() + 1, cpu.end())));
  t.wall.push_back(median(std::vector<double>(wall.begin() + 1, wall.end())));
}

void print(const char* what, const Times& t) {
  std::printf("%-58s cpu %8.1f / %8.1f ms   wall %8.1f / %8.1f ms\n", what, *std::min_element(t.cpu.begin(), t.cpu.end()),
              median(t.cpu), *std::min_element(t.wall.begin(), t.wall.end()), median(t.wall));
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t w = 1280, h = 720;
  int frames = 16, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%ux%u", &w, &h);
    if (!std::strcmp(argv[i], "--frames")) frames = std::max(2, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  std::vector<std::vector<uint8_t>> pictures;
  for (int k = 0; k < frames; ++k) pictures.push_back(picture(w, h, k));

  std::string error;
  if (!obsrig::start(30, error) || !obsrig::openModule(KELO_OBS_MODULE, KELO_OBS_MODULE_DIR, error)) {
    std::fprintf(stderr, "obs_filter_bench: %s\n", error.c_str());
    return 1;
  }
  obsrig::registerPictureSource();
  Times filter, copy, loop;
  for (int run = 0; run < runs; ++run) {
    obs_source_t* source = obsrig::makePictureSource("bench", w, h);
    // Every picture shown and rendered once, each render's times into `into`.
    auto renderEach = [&](Times& into) {
      std::vector<double> cpu, wall;
      for (int k = 0; k < frames; ++k) {
        obsrig::showPicture(source, pictures[size_t(k)]);
        const double c0 = bench::processCpuMs(), w0 = bench::nowMs();
        obsrig::render(source, w, h);
        cpu.push_back(bench::processCpuMs() - c0);
        wall.push_back(bench::nowMs() - w0);
      }
      add(into, cpu, wall);
    };
    renderEach(copy);
    obs_source_t* fire = obs_source_create_private("kelo_torvane_filter", "fire", nullptr);
    obs_source_filter_add(source, fire);
    renderEach(filter);
    obs_source_filter_remove(source, fire);
    obs_source_release(fire);
    obs_source_release(source);
  }
  obsrig::stop();

  // kelo_render's loop on the host library, in the same process afterwards.
  host::GLContext context;
  host::PluginLibrary lib;
  if (!context.create() || !lib.load(KELO_PLUGIN)) {
    std::fprintf(stderr, "obs_filter_bench: no host context or plugin\n");
    return 1;
  }
  for (int run = 0; run < runs; ++run) {
    host::HostSession session(lib);
    host::InputTexture input;
    session.open(w, h);
    std::vector<double> cpu, wall;
    for (int k = 0; k < frames; ++k) {
      const double c0 = bench::processCpuMs(), w0 = bench::nowMs();
      render::Image in(w, h);
      in.rgba = pictures[size_t(k)];
      render::premultiply(in);
      render::flipRows(in);
      input.upload(w, h, in.rgba);
      session.process(&input, k / 30.0);
      render::Image out(w, h);
      out.rgba = session.output().read();
      render::unpremultiply(out);
      render::flipRows(out);
      cpu.push_back(bench::processCpuMs() - c0);
      wall.push_back(bench::nowMs() - w0);
    }
    add(loop, cpu, wall);
  }
  std::printf("%ux%u, %d frames, %d runs; per frame, frames 2..%d, min / median of the runs\n", w, h, frames, runs, frames);
  print("OBS: the source alone (draw, read back)", copy);
  print("OBS: through the Kelo Torvane filter (draw, read back)", filter);
  print("kelo_render's loop on the host library", loop);
  std::printf("filter / source alone (cpu, medians): %.1f; filter / kelo_render's loop: %.2f\n",
              median(filter.cpu) / median(copy.cpu), median(filter.cpu) / median(loop.cpu));
  return 0;
}
