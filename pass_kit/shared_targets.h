// The shared-target pool: process-wide, reference-counted GL_RGBA8 render
// targets keyed by GL context and size, so instances and effects on one context
// share one picture target per size. No lock: hosts do not run two GL threads
// into the plugin at once.
#pragma once
#include <cstddef>

#include "sdk/ffglex_fbo.h"

struct SharedTarget {
  void* context = nullptr;
  int width = 0, height = 0;
  GLenum format = GL_RGBA8;
  int refs = 1;
  ffglex::FFGLFBO target;
};

// Points `handle` at a target of this size on the current context, sharing an
// existing one when there is one. False (handle empty) when creation fails.
bool acquireSharedTarget(SharedTarget*& handle, int width, int height);
// Empties the handle; the last user's release deletes the target.
void releaseSharedTarget(SharedTarget*& handle);
// Entries alive in the pool, all contexts.
size_t sharedTargetCount();
