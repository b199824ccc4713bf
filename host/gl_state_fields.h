// The one list of GL state a plugin must find and leave at its default: the
// checker (stateViolations) reads it after each call, the guard
// (GLStateGuard) saves it, sets it to the default for the call and puts the
// caller's values back. Framebuffers and the viewport are the host's, not a
// default; the texture bindings are walked unit by unit, target by target.
#pragma once
#include <vector>

namespace host {

struct GLStateField {
  enum class Says { Value, Enabled, Off, NotAllOn };  // how the checker words a deviation
  const char* name;
  Says says;
  int (*read)();
  void (*write)(int);
  int defaultValue;
};

// In the order they are set: the vertex array before the element array
// buffer it holds, the active unit after the texture units are walked.
const std::vector<GLStateField>& glStateFields();

// The texture targets checked on every unit and their names in a report.
struct GLTextureTarget {
  unsigned target, binding;
  const char* name;
};
const std::vector<GLTextureTarget>& glTextureTargets();

// One glGetIntegerv value.
int glInteger(unsigned name);

// GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS.
int glTextureUnits();

}  // namespace host
