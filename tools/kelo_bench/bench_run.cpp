/*
 * Times the plugin and a plain copy pass the same way: clock reads bracket each frame and glFinish
 * ends it, so queued GPU work is charged to the frame that issued it. Warm-up frames run at
 * negative indexes and stay out of the medians. The plugin's own pass-time lines come through the
 * shared g_passTimes, and g_frameCalls, which counts on from run to run, keeps those lines in step
 * with the measured frames.
 */
#include "tools/kelo_bench/bench_run.h"

#include <cmath>
#include <cstdio>

#include "host/gl.h"
#include "host/host_gl_objects.h"
#include "host/host_session.h"
#include "tools/bench_clock.h"
#include "tools/copy_pass.h"

namespace bench {

PassTimeReader g_passTimes;
long g_frameCalls = 0;

bool g_movingPicture = false;

std::vector<uint8_t> picture(uint32_t w, uint32_t h, int frame) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  // Distances are in units of the height, so the aspect scales the swing to 0.3 of the width: at
  // frame 15 the sine is 1 and the disc of a 1920 wide picture sits 576 pixels right of centre.
  const float swing = 0.3f * std::sin(6.2831853f * float(frame) / 60.0f) * float(w) / float(h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const float dx = (x - w * 0.5f) / h - swing, dy = (y - h * 0.5f) / h;
      const bool disc = dx * dx + dy * dy < 0.09f;
      p[0] = disc ? 250 : uint8_t(255 * x / w);
      p[1] = disc ? 230 : uint8_t(255 * y / h);
      p[2] = disc ? 200 : 60;
      p[3] = 255;
    }
  return px;
}

// The plugin prints one pass-time line per 30 frame calls of all its

Timing timePlugin(const host::PluginLibrary& lib, Size s, int frames, const std::vector<std::pair<int, float>>& params) {
  host::HostSession session(lib);
  if (!session.open(s.w, s.h)) {
    std::fprintf(stderr, "instantiation failed at %ux%u\n", s.w, s.h);
    std::exit(1);
  }
  for (const auto& p : params) lib.setParameter(session.instance(), uint32_t(p.first), p.second);
  host::InputTexture input;
  input.upload(s.w, s.h, picture(s.w, s.h));
  // Warm-up: targets made, lazy programs compiled; padded so the measured
  // frames fill whole pass-time windows.
  int warmup = 3;
  // With g_frameCalls at 0 the 3 frames grow by 27 to 30; at 57 they already end on a multiple of
  // 30 and the outer modulo adds nothing.
  warmup += int((kWindow - (g_frameCalls + warmup) % kWindow) % kWindow);
  std::vector<double> wall, cpu;
  Timing t;
  glFinish();  // nothing queued before the first frame is charged to it
  for (int i = -warmup; i < frames; ++i) {
    if (g_movingPicture) {
      input.upload(s.w, s.h, picture(s.w, s.h, i + warmup));
      glFinish();
    }
    const double t0 = nowMs(), c0 = processCpuMs();
    session.process(&input, (i + warmup) / 60.0);
    ++g_frameCalls;
    glFinish();
    const double t1 = nowMs(), c1 = processCpuMs();
    if (i >= 0) {
      wall.push_back(t1 - t0);
      cpu.push_back(c1 - c0);
    }
    // collect() also sets aside the part lines it meets, so takeParts() has to follow it, or
    // warm-up parts would enter the averages.
    if (i == -1) {  // drop the warm-up's lines
      g_passTimes.collect();
      g_passTimes.takeParts();
    }
  }
  if (!session.violations().empty()) std::fprintf(stderr, "GL state: %s\n", session.violationText().c_str());
  t.medianMs = medianOf(wall);
  t.cpuMs = medianOf(cpu);
  const std::vector<bench::PassTimesLine> lines = g_passTimes.collect();
  const std::vector<double> average = bench::averageOf(lines);
  if (average.size() == 8) {
    std::copy(average.begin(), average.end(), t.stages);
    t.stageNames = lines.front().names;
    t.haveStages = true;
  }
  t.parts = bench::averagePartsOf(g_passTimes.takeParts());
  return t;
}

CopyTiming timeCopy(Size s, int frames) {
  CopyScene scene;
  scene.make(s.w, s.h, picture(s.w, s.h));
  glFinish();
  std::vector<double> wall, cpu;
  for (int i = -3; i < frames; ++i) {
    const double t0 = nowMs(), c0 = processCpuMs();
    scene.draw();
    glFinish();
    const double t1 = nowMs(), c1 = processCpuMs();
    if (i >= 0) {
      wall.push_back(t1 - t0);
      cpu.push_back(c1 - c0);
    }
  }
  scene.release();
  return CopyTiming{medianOf(wall), medianOf(cpu)};
}

std::string minMedian(const std::vector<double>& v, int decimals, int width) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f/%.*f", decimals, minOf(v), decimals, medianOf(v));
  char field[80];
  // The width covers the whole text: 2, 3 and 4 with one decimal in width 8 give 2.0/3.0 after one
  // space, and width 0 pads nothing.
  std::snprintf(field, sizeof field, "%*s", width, text);
  return field;
}

std::string loadAverage() {
  char text[128] = "";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof text, f)) text[0] = '\0';
    std::fclose(f);
  }
  float a = 0, b = 0, c = 0;
  // A file that can't be read leaves nothing to convert, so it ends here too.
  if (std::sscanf(text, "%f %f %f", &a, &b, &c) != 3) return "unknown";
  char out[64];
  std::snprintf(out, sizeof out, "%.2f %.2f %.2f", double(a), double(b), double(c));
  return out;
}

}  // namespace bench
