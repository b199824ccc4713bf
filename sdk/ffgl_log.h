#pragma once
#include "sdk/ffgl_abi.h"

namespace ffgl {

// The host's log function, as given through SetLogCallback (null when none).
// It is stored and never called: diagnostics go to the debugger and stdout.
void setHostLog(FFLogFn fn);
FFLogFn hostLog();

// Writes one diagnostic line: to the debugger output channel with a newline,
// and to standard output with a newline and a flush.
void writeLogLine(const char* line);

}  // namespace ffgl
