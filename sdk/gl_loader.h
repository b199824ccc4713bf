#pragma once

namespace ffglex {

// Loads the GL entry points once per process, on the first GL instantiation,
// with that instantiation's context current. A failure is remembered: this and
// every later call answer false.
bool ensureGLLoaded();

}  // namespace ffglex
