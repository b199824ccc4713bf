// kelo_render: renders pictures, numbered pictures, a video or the built-in
// demo scene through an FFGL 2 effect plugin on a headless OpenGL context.
// `kelo_render --help` lists the options.
#include <cstdio>
#include <exception>

#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/options.h"
#include "tools/kelo_render/out_folder.h"
#include "tools/kelo_render/renderer.h"

int main(int argc, char** argv) {
  render::installSignalHandlers();
  try {
    render::Options options;
    if (const auto code = render::parseCommandLine(argc, argv, options)) return *code;
    if (!options.outGiven) options.outDir = render::defaultOutFolder(options);
    return render::run(options);
  } catch (const render::UsageError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kelo_render: error: %s\n", e.what());
    return 2;
  } catch (const render::Error& e) {
    std::fflush(stdout);
    if (render::interrupted()) {
      std::fprintf(stderr, "kelo_render: interrupted; the frames written so far are complete\n");
      return 130;
    }
    std::fprintf(stderr, "kelo_render: error: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "kelo_render: error: %s\n", e.what());
    return 1;
  }
}
