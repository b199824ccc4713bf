/*
 * Turns argv into a BenchOptions with CLI11. Most options write straight into the caller's struct,
 * so it must already hold the defaults: they stay in place when an option is absent. The size
 * lists and the two "no" flags go through locals and are converted after the parse. Conversion
 * errors are thrown as CLI11 errors and so reach the same handler as a mistyped option.
 */
#include "tools/kelo_bench/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

namespace bench {

namespace {

// "1280x720,1920x1080" -> sizes; throws CLI::ValidationError for anything else.
std::vector<Size> parseSizes(const std::string& text) {
  std::vector<Size> sizes;
  size_t start = 0;
  // The <= gives a trailing comma an empty last item, which is then refused: "1280x720," has 9
  // characters and start reaches 9. Without the comma start is 9 against a size of 8, and the loop
  // ends.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    unsigned w = 0, h = 0;
    char x = 0, extra = 0;
    // Exactly three conversions must succeed. The fourth, extra, is there to catch trailing text:
    // "1280x720p" converts four and is refused, "1280" only one.
    if (std::sscanf(item.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w == 0 || h == 0)
      throw CLI::ValidationError("--sizes", "takes WIDTHxHEIGHT[,WIDTHxHEIGHT...], not \"" + item + "\"");
    sizes.push_back(Size{w, h});
    start = end + 1;
  }
  return sizes;
}

}  // namespace

std::optional<int> parseCommandLine(int argc, char** argv, BenchOptions& o) {
  CLI::App app{"Measures the plugin's process CPU time and wall clock per frame at several output sizes next to a "
               "plain texture copy drawn by the same host in the same run. Figures, not a test.",
               "kelo_bench"};
  std::string sizes, debrisSizes;
  app.add_option("--plugin", o.plugin, "the FFGL 2 plugin file to measure")->capture_default_str();
  app.add_option("--frames", o.frames, "measured frames per median, rounded up to a multiple of 30")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--runs", o.runs, "runs per size; each figure is printed as min/median of the runs")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_flag("--split", o.split,
               "the per-pass CPU split instead of the tables: each pass group finished with glFinish and charged its "
               "process CPU time (FX_PASS_TIMES=cpu)");
  app.add_option("--sizes", sizes, "output sizes, WIDTHxHEIGHT separated by commas (default 1280x720,1920x1080,3840x2160)");
  // Each --set takes a single value, so several settings need the option repeated; otherwise it
  // would also swallow the plain arguments after it.
  app.add_option("--set", o.sets, "a parameter for every measured instance: NAME=VALUE, as kelo_render takes it; repeatable")
      ->allow_extra_args(false);
  bool noDebris = false, noScope = false;
  app.add_flag("--no-debris", noDebris, "leave out the debris rows");
  // Written to a global, not to BenchOptions, so it does not travel with o.
  app.add_flag("--moving", g_movingPicture,
               "a moving picture (its disc swings across) instead of a still one: the inertia disc is taken only "
               "where the picture moves");
  app.add_flag("--no-scope", noScope, "leave out the columns with a person scope and motion reveal (half the time)");
  app.add_option("--debris-windows", o.debrisWindows, "windows of 30 frames per debris row")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_flag("--debris-unbinned", o.debrisUnbinned,
               "measure the debris rows again with the screen-tile bins off (the full loop)");
  app.add_option("--materials", o.materials,
                 "debris rows for these \"Material\" labels, separated by commas, or \"all\" for the ten materials "
                 "(default: the one --set Material names, else Auto)");
  app.add_option("--debris-sizes", debrisSizes, "output sizes of the debris rows (default 1280x720,1920x1080)");
  app.add_flag("--debris-only", o.debrisOnly, "only the debris rows: no main table");
  app.add_flag("--debris-switch", o.debrisSwitch,
               "only the moment the debris turns on: instantiation, the longest frame after the switch, the frame "
               "pieces show");
  app.set_version_flag("--version", "kelo_bench " KELO_VERSION);
  // The help and version exceptions derive from ParseError, so their handlers must come first, or
  // --help would end with code 2.
  try {
    app.parse(argc, argv);
    if (!sizes.empty()) o.sizes = parseSizes(sizes);
    if (!debrisSizes.empty()) o.debrisSizes = parseSizes(debrisSizes);
    o.debrisRow = !noDebris;
    if (o.debrisOnly && noDebris) throw CLI::ValidationError("--debris-only", "and --no-debris leave nothing to measure");
    o.scopeColumns = !noScope;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << "kelo_bench " KELO_VERSION "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "kelo_bench: error: %s (kelo_bench --help lists the options)\n", e.what());
    return 2;
  }
  // Integer division rounds up to whole windows: with a window of 30, 31 frames become 30 * (60 /
  // 30) = 60, and 30 stay 30.
  o.frames = kWindow * ((o.frames + kWindow - 1) / kWindow);
  return std::nullopt;
}

}  // namespace bench
