#include "sdk/ffgl_log.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace ffgl {

namespace {
std::atomic<FFLogFn> g_hostLog{nullptr};
}

void setHostLog(FFLogFn fn) { g_hostLog.store(fn); }
FFLogFn hostLog() { return g_hostLog.load(); }

void writeLogLine(const char* line) {
  std::string withNewline = std::string(line) + "\n";
  platform::debugOutput(withNewline.c_str());
  std::fputs(withNewline.c_str(), stdout);
  std::fflush(stdout);
  if (FFLogFn fn = hostLog()) fn(line);
}

}  // namespace ffgl
