// Benchmark: renders the plugin through the headless host at several output
// sizes next to a plain texture copy drawn by the same host in the same run,
// each frame finished with glFinish. For each size it prints the process CPU
// time per frame (every thread of the process: llvmpipe draws on worker
// threads, so this is the rendering's cost, and it stays steady on a busy
// machine where the wall clock does not) and the wall clock, both as ratios to
// the copy; min and median over several runs. Figures, not a test: nothing
// here passes or fails.
//
// With the plugin's pass timer on (FX_PASS_TIMES, set here before the plugin
// loads), the GPU time of each stage is read from the plugin's own summary
// lines on standard error, giving the share of the frame the analysis takes.
// Then the debris rows (below), one per material, unless --no-debris.
//
// --split sets FX_PASS_TIMES=cpu instead: the plugin finishes each pass group
// with glFinish and charges it the process CPU time it took; the bench prints
// that split per group at each size, and nothing else.
//
//   kelo_bench [--plugin FILE] [--frames N] [--runs N] [--sizes 1280x720,1920x1080,3840x2160] [--set NAME=VALUE]...
//              [--no-debris] [--no-scope] [--split] [--debris-windows N] [--debris-unbinned] [--debris-switch]
//              [--materials all|LABEL,...] [--debris-sizes 1280x720,1920x1080] [--debris-only]
//
// --debris-switch prints only the moment the debris turns on, at 160x90: per
// run a new instance (its instantiation timed), 20 frames with "Debris" 0,
// then "Debris" 1; the longest of the 30 frames from the switch on, the
// median frame before it, and the frame on which the output first differs
// from a second instance kept at "Debris" 0 (the pieces shown). Process CPU
// and wall ms, min / median of the runs.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/gl_context.h"
#include "host/host_session.h"
#include "host/loaded_plugin.h"
#include "host/plugin_library.h"
#include "tools/bench_clock.h"
#include "tools/kelo_bench/bench_run.h"
#include "tools/kelo_bench/cpu_split.h"
#include "tools/kelo_bench/debris_rows.h"
#include "tools/kelo_bench/debris_switch.h"
#include "tools/kelo_bench/main_table.h"
#include "tools/kelo_bench/options.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/params.h"

using namespace bench;

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a stopped run keeps the rows it finished
  BenchOptions options;
  if (const auto code = parseCommandLine(argc, argv, options)) return *code;
  const std::string& plugin = options.plugin;
  const int frames = options.frames;
  const std::vector<Size>& sizes = options.sizes;
  const std::vector<std::string>& sets = options.sets;

  // Read by the plugin when it loads: GPU times per group, or the CPU split.
  setenv("FX_PASS_TIMES", options.split ? "cpu" : "1", 1);
  g_passTimes.start();
  host::GLContext context;
  if (!context.create()) {
    std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
    return 1;
  }
  // As every host takes it (host/loaded_plugin.h): checked, initialised, the
  // demo clock set, so two instances given the same times draw alike.
  host::LoadedPlugin loaded;
  if (!loaded.open(plugin, "--plugin")) {
    std::fprintf(stderr, "%s\n", loaded.error().c_str());
    return 1;
  }
  const host::PluginLibrary& lib = loaded.library();
  // Parameters every measured instance gets, by name or display name, options by label.
  std::vector<std::pair<int, float>> settings;
  DebrisPlan debris;
  try {
    const render::ParamTable table = render::ParamTable::fromPlugin(lib);
    const render::ParamInfo* material = table.find("Material");
    std::optional<DebrisMaterialCase> setMaterial;
    for (const std::string& s : sets) {
      const render::ParamValue v = table.parseAssignment(s);
      settings.push_back({int(v.index), v.value});
      if (material && v.index == material->index)
        setMaterial = DebrisMaterialCase{v.label, v.value};
      else
        debris.params.push_back({int(v.index), v.value});
    }
    // The debris rows: Debris 1 and a person scope unless --set says otherwise,
    // one row per material.
    for (const char* name : {"Debris", "Scope"})
      if (const render::ParamInfo* p = table.find(name))
        debris.params.insert(debris.params.begin(), {int(p->index), 1.0f});
    if (material && material->isOption()) {
      debris.materialIndex = int(material->index);
      debris.noneValue = table.parseValue(*material, "None").value;
      std::vector<std::string> labels;
      if (options.materials == "all") {
        const std::string skip[] = {"None", "Auto"};  // "Auto" is one of the ten
        for (const std::string& label : material->options)
          if (label != skip[0] && label != skip[1]) labels.push_back(label);
      } else {
        for (size_t start = 0; !options.materials.empty() && start <= options.materials.size();) {
          size_t end = options.materials.find(',', start);
          if (end == std::string::npos) end = options.materials.size();
          labels.push_back(options.materials.substr(start, end - start));
          start = end + 1;
        }
      }
      for (const std::string& label : labels) {
        const render::ParamValue v = table.parseValue(*material, label);
        debris.materials.push_back({v.label, v.value});
      }
      if (debris.materials.empty())
        debris.materials.push_back(setMaterial ? *setMaterial
                                               : DebrisMaterialCase{"Auto", table.parseValue(*material, "Auto").value});
    }
    debris.sizes = options.debrisSizes;
    debris.windows = options.debrisWindows;
    debris.unbinnedToo = options.debrisUnbinned;
  } catch (const render::Error& e) {
    std::printf("kelo_bench: %s\n", e.what());  // standard error is the pass-time pipe by now
    return 2;
  }
  std::printf("renderer: %s\nplugin:   %s\nload average at the start: %s\n", context.renderer().c_str(),
              plugin.c_str(), loadAverage().c_str());
  for (const std::string& s : sets) std::printf("set:      %s\n", s.c_str());
  std::printf("\n");

  if (options.debrisSwitch) {
    printDebrisSwitch(lib, options.runs);
    return 0;
  }

  // Instantiation: the first compiles every program, the second takes them from the cache.
  {
    host::HostSession first(lib), second(lib);
    double t0 = nowMs();
    first.open(1280, 720);
    double t1 = nowMs();
    second.open(1280, 720);
    double t2 = nowMs();
    std::printf("first instantiation %.1f ms (programs compiled), second on the same context %.1f ms\n\n", t1 - t0,
                t2 - t1);
  }

  // With the fields at work: a person scope (input stabiliser) and motion reveal on.
  const int scope = lib.findParameter("Scope"), motionMode = lib.findParameter("Motion_Mode");
  std::vector<std::pair<int, float>> fieldsOn = settings;
  if (scope >= 0) fieldsOn.push_back({scope, 1.0f});
  if (motionMode >= 0) fieldsOn.push_back({motionMode, 1.0f});

  if (options.split) {
    std::vector<SplitSetting> splitSettings = {{"defaults", settings}};
    if (options.scopeColumns) splitSettings.push_back({"person scope + motion reveal", fieldsOn});
    printCpuSplit(lib, sizes, frames, options.runs, splitSettings);
  } else {
    if (!options.debrisOnly)
      printMainTable(lib, sizes, frames, options.runs, settings,
                     options.scopeColumns ? std::optional<std::vector<std::pair<int, float>>>(fieldsOn) : std::nullopt);
    if (options.debrisRow && debris.materialIndex < 0)
      std::printf("\ndebris: the plugin has no \"Material\" option; no debris rows\n");
    else if (options.debrisRow)
      printDebrisRows(lib, debris);
  }
  std::printf("\nload average at the end: %s\n", loadAverage().c_str());
  return 0;
}
