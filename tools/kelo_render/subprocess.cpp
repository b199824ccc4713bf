/*
 * Runs one child per object: start() spawns it with a single pipe and a temporary file for its
 * standard error, the read and write calls move bytes over that pipe, and finish() closes the pipe
 * and reaps the child. pid_ and pipe_ are -1 when there is nothing to reap or close, so the
 * destructor can follow finish() without repeating its work. The error file stays until
 * destruction, so its text can still be read after the child has ended.
 */
#include "tools/kelo_render/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/kelo_render/errors.h"

extern char** environ;

namespace render {

Subprocess::~Subprocess() {
  if (running()) terminate();
  if (pipe_ >= 0) close(pipe_);
  if (!errorPath_.empty()) std::remove(errorPath_.c_str());
}

void Subprocess::start(const std::vector<std::string>& argv, Direction direction) {
  program_ = argv.at(0);
  char errorTemplate[] = "/tmp/kelo_render_stderr_XXXXXX";
  const int errorFd = mkstemp(errorTemplate);
  if (errorFd < 0) throw Error(std::string("cannot make a temporary file: ") + std::strerror(errno));
  errorPath_ = errorTemplate;

  int fds[2];
  // Close-on-exec keeps the original ends out of the child, while the dup2 copies stay open. A
  // child that inherited the write end of its own input would never see that input end.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    close(errorFd);
    throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  const bool reading = direction == Direction::ReadStdout;
  const int childEnd = reading ? fds[1] : fds[0];
  pipe_ = reading ? fds[0] : fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, reading ? STDOUT_FILENO : STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  if (reading) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Its own process group: Ctrl-C reaches the renderer only, which stops the child itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program_.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept the write end open, its reads would never reach end of file.
  close(childEnd);
  close(errorFd);
  if (rc != 0) {
    close(pipe_);
    pipe_ = -1;
    if (rc == ENOENT)
      throw Error(program_ + " not found: install Debian's ffmpeg package (scripts/setup.sh does)");
    throw Error("cannot start " + program_ + ": " + std::strerror(rc));
  }
  pid_ = pid;
}

// A pipe can deliver a frame in pieces, so they are added up: for size 100, reads of 60 and 40
// return true, while 60 and then end of file throws.
bool Subprocess::readExact(uint8_t* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(pipe_, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error("reading from " + program_ + ": " + std::strerror(errno));
    if (n == 0) break;
    got += size_t(n);
  }
  if (got == 0) return false;
  if (got < size) throw Error(program_ + " stopped in the middle of a frame");
  return true;
}

std::string Subprocess::readAll() {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(pipe_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

bool Subprocess::write(const uint8_t* data, size_t size) {
  size_t put = 0;
  while (put < size) {
    const ssize_t n = ::write(pipe_, data + put, size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // EPIPE: the child has exited (SIGPIPE is ignored by the program)
    put += size_t(n);
  }
  return true;
}

int Subprocess::finish() {
  // Closing comes before waiting: a child reading its input exits only once it sees the end of it.
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (!running()) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void Subprocess::terminate() {
  if (running()) kill(pid_, SIGTERM);
  finish();
}

std::string Subprocess::errorText(size_t maxLines) const {
  std::ifstream in(errorPath_);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  std::string text;
  const size_t first = lines.size() > maxLines ? lines.size() - maxLines : 0;
  for (size_t i = first; i < lines.size(); ++i) text += (text.empty() ? "" : "\n  ") + lines[i];
  return text;
}

int Subprocess::errorLineCount() const {
  std::ifstream in(errorPath_);
  int count = 0;
  std::string line;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \r") != std::string::npos) ++count;
  return count;
}

std::string runCapture(const std::vector<std::string>& argv, int& status, std::string& error) {
  Subprocess child;
  child.start(argv, Subprocess::Direction::ReadStdout);
  // Draining the pipe before waiting matters: a child with more output than the pipe holds would
  // block and never exit. Its errors go to a file, so they cannot block it the same way.
  std::string out = child.readAll();
  status = child.finish();
  error = child.errorText();
  return out;
}

}  // namespace render
