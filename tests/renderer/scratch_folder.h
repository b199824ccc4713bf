// A test program's own folder under the temporary folder, made empty on first
// use and removed when the program ends.
#pragma once
#include <filesystem>

namespace fixtures {

// `name` and the process id name it: runs side by side never share one.
const std::filesystem::path& scratchFolder(const char* name);

}  // namespace fixtures
