#pragma once
#include "sdk/ffgl_abi.h"

namespace ffgl {

// The host's log function, as given through SetLogCallback (null when none).
void setHostLog(FFLogFn fn);
FFLogFn hostLog();

// Writes one diagnostic line: to the debugger output channel with a newline, to
// standard output with a newline and a flush, and to the host's log function.
void writeLogLine(const char* line);

}  // namespace ffgl
