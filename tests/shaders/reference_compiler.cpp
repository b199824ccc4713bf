/*
 * Writes a program's two shader texts to files, runs the compiler on them through the shell and
 * turns its exit status and output into a verdict. The files stay in place afterwards. A later
 * call with the same folder and stem overwrites them, so concurrent calls need distinct stems.
 */
#include "tests/shaders/reference_compiler.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace refcheck {

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushing first makes a late write error count; a file that failed to open also returns false
  // here.
  return bool(out.flush());
}

// The compiler's standard output and error, and its exit status (-1: not run).
std::pair<std::string, int> run(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {"could not start: " + command, -1};
  std::array<char, 4096> chunk;
  size_t n = 0;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
  const int status = pclose(pipe);
  // pclose gives a wait status, not the exit code; a shell ended by a signal yields -1.
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

Verdict check(const ProgramSource& program, const std::string& folder, const std::string& stem) {
  const std::string vert = folder + "/" + stem + ".vert", frag = folder + "/" + stem + ".frag";
  if (!writeFile(vert, program.vertex) || !writeFile(frag, program.fragment))
    return {false, "program \"" + program.name + "\": could not write " + vert};
  const auto [output, status] = run(std::string(KELO_GLSLANG) + " -l '" + vert + "' '" + frag + "'");
  // A warning can come with exit status 0, so the text is searched too.
  const bool findings = output.find("ERROR") != std::string::npos || output.find("WARNING") != std::string::npos;
  if (status == 0 && !findings) return {true, "program \"" + program.name + "\": clean"};
  return {false, "program \"" + program.name + "\" (" + frag + "): " + KELO_GLSLANG + " exited " +
                     std::to_string(status) + "\n" + output};
}

}  // namespace refcheck
