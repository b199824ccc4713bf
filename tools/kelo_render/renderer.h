// The render: plugin loaded and checked, parameters resolved, one host session
// (or one per contact-sheet value) fed the source's frames at host time
// (frame / fps) under the plugin's demo clock, frames read back and written.
#pragma once
#include <string>

#include "tools/kelo_render/options.h"

namespace render {

// The whole program after the command line: returns the exit code, throws
// render::Error / UsageError with a message for a person.
int run(const Options& options);

// The plugin file used when --plugin is not given: where the install puts it
// relative to the installed program (../lib/<arch>/kelotorvane/KeloTorvane.so
// from bin/), else the one in the build tree.
std::string defaultPluginPath();

// Set by SIGINT/SIGTERM: the render stops after the frame in hand, cleans up and exits 130.
bool interrupted();
void installSignalHandlers();

}  // namespace render
