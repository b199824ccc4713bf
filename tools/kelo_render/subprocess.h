// A child program (ffmpeg, ffprobe) started without a shell, its standard
// output or input on a pipe and its standard error kept in a temporary file
// for the error message.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

class Subprocess {
 public:
  enum class Direction { ReadStdout, WriteStdin };

  Subprocess() = default;
  ~Subprocess();  // a child still running is terminated and reaped
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // Starts argv[0], looked up on PATH. Throws render::Error when the program
  // is missing or cannot be started.
  void start(const std::vector<std::string>& argv, Direction direction);
  bool running() const { return pid_ > 0; }

  // Reads exactly `size` bytes. Returns false at the end of the output when
  // nothing was read; throws render::Error on a short read.
  bool readExact(uint8_t* data, size_t size);
  // Reads everything until the end of the output.
  std::string readAll();
  // Writes all bytes. Returns false when the child has gone away.
  bool write(const uint8_t* data, size_t size);

  // Closes the pipe and waits. The child's exit status (128 + signal when a
  // signal ended it).
  int finish();
  // Terminates the child (SIGTERM) and waits.
  void terminate();
  // The last lines the child wrote to standard error, trimmed.
  std::string errorText(size_t maxLines = 6) const;
  // How many non-empty lines the child wrote to standard error.
  int errorLineCount() const;

 private:
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::string program_;
  std::string errorPath_;
};

// Runs a program to its end and returns its standard output; `status` gets
// its exit status and `error` its standard error's last lines.
std::string runCapture(const std::vector<std::string>& argv, int& status, std::string& error);

}  // namespace render
