/*
 * Hands out render targets through caller-held handles. Acquiring keeps a handle that still fits,
 * otherwise lets it go and looks for a pooled entry of the same context and size before creating
 * one. The release that brings an entry's refs to zero takes it out of the pool and deletes it.
 */
#include "pass_kit/shared_targets.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace {
std::vector<SharedTarget*>& pool() {
  static std::vector<SharedTarget*> entries;  // created on first use, never freed
  return entries;
}
bool matches(const SharedTarget* e, void* context, int width, int height) {
  return e && e->context == context && e->width == width && e->height == height && e->format == GL_RGBA8 &&
         e->target.Exists();
}
}  // namespace

bool acquireSharedTarget(SharedTarget*& handle, int width, int height) {
  void* context = platform::currentGLContext();
  // A handle that already fits returns without touching refs, so repeated calls do not pile up
  // references.
  if (matches(handle, context, width, height)) return true;
  releaseSharedTarget(handle);
  for (SharedTarget* e : pool()) {
    if (matches(e, context, width, height)) {
      ++e->refs;
      handle = e;
      return true;
    }
  }
  auto* e = new SharedTarget;
  e->context = context;
  e->width = width;
  e->height = height;
  if (!e->target.Create(width, height, GL_RGBA8)) {
    delete e;
    return false;
  }
  pool().push_back(e);
  handle = e;
  return true;
}

void releaseSharedTarget(SharedTarget*& handle) {
  SharedTarget* e = handle;
  handle = nullptr;
  if (!e || --e->refs > 0) return;
  auto& entries = pool();
  entries.erase(std::remove(entries.begin(), entries.end(), e), entries.end());
  e->target.Release();
  delete e;
}

size_t sharedTargetCount() { return pool().size(); }
