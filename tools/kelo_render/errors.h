// The renderer's two kinds of failure. Both carry a message meant for a
// person; main() prints it and exits with 2 (usage) or 1 (everything else).
#pragma once
#include <stdexcept>
#include <string>

namespace render {

// Something went wrong while rendering: a file, the plugin, ffmpeg, GL.
struct Error : std::runtime_error {
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The command line asks for something impossible: an unknown parameter, a
// value out of range, flags that do not go together.
struct UsageError : Error {
  explicit UsageError(const std::string& message) : Error(message) {}
};

}  // namespace render
