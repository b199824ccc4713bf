/*
 * Points descriptor 1 at a temporary file until finish() restores the saved duplicate and reads
 * the file back; if setup fails, file_ stays null and finish() returns an empty string.
 */
#include "tools/kelo_render/stdout_capture.h"

#include <unistd.h>

#include <cstdio>

namespace render {

StdoutCapture::StdoutCapture() {
  // Text buffered earlier must go to the real output, not into the capture.
  std::fflush(stdout);
  FILE* file = std::tmpfile();
  if (!file) return;
  saved_ = dup(STDOUT_FILENO);
  if (saved_ < 0 || dup2(fileno(file), STDOUT_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    std::fclose(file);
    return;
  }
  file_ = file;
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
  if (!file_) return {};
  FILE* file = static_cast<FILE*>(file_);
  file_ = nullptr;
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  saved_ = -1;
  std::string text;
  std::rewind(file);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  std::fclose(file);
  return text;
}

}  // namespace render
