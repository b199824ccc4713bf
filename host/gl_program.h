// A host's own small GL programs (the GStreamer GL element's conversions, the
// benches' copy pass): compiled and linked in one place.
#pragma once
#include <string>

namespace host {

// The linked program (its shaders already deleted), or 0 with `error`: "the
// <what> shader does not compile: <log>" or "the <what> program does not link".
unsigned linkProgram(const char* vertexText, const char* fragmentText, const std::string& what, std::string& error);

}  // namespace host
