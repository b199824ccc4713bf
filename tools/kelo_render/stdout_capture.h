// What a plugin writes to standard output during one call: FFGL plugins in
// this family write their diagnostics there (and to the debugger), not to the
// host's log function. The plugin shares this process's C library, so its
// output goes to descriptor 1, which the capture points at a temporary file.
#pragma once
#include <string>

namespace render {

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Restores standard output and answers what was written meanwhile.
  std::string finish();

 private:
  void* file_ = nullptr;  // FILE*
  int saved_ = -1;
};

}  // namespace render
