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
  // GL information logs end in a newline of their own; the line gets exactly
  // one, so a one-error log stays one line instead of a line and a blank one.
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string withNewline = text + "\n";
  platform::debugOutput(withNewline.c_str());
  std::fputs(withNewline.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace ffgl
