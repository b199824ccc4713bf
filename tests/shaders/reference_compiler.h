// The Khronos reference compiler (glslangValidator) run on one program: its
// vertex and fragment texts written to NAME.vert and NAME.frag and linked
// (`-l`) as GLSL 410 core, which their version lines declare.
#pragma once
#include <string>

#include "pass_kit/program_source.h"

namespace refcheck {

struct Verdict {
  bool clean = false;   // exit status 0, no ERROR and no WARNING line
  std::string message;  // names the program; the compiler's output when not clean
};

// Checks `program` with its files in `folder` (which must exist), named from `stem`.
Verdict check(const ProgramSource& program, const std::string& folder, const std::string& stem);

}  // namespace refcheck
