/*
 * Makes plugin objects through the registered factory and keeps, under one mutex, a lazily made
 * prototype it owns and a set of live pointers it does not own.
 */
#include "sdk/plugin_instances.h"

#include <memory>
#include <mutex>
#include <unordered_set>

#include "sdk/plugin_registry.h"

namespace ffgl::instances {
namespace {

std::mutex g_mutex;  // guards the prototype and the set of live instances
std::unique_ptr<CFFGLPlugin> g_prototype;
std::unordered_set<CFFGLPlugin*> g_live;

}  // namespace

CFFGLPlugin* create() {
  FactoryFn factory = pluginFactory();
  if (!factory) return nullptr;
  CFFGLPlugin* p = nullptr;
  if (factory(&p) != FF_SUCCESS) {
    delete p;
    return nullptr;
  }
  return p;
}

CFFGLPlugin* prototype() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A failed create leaves this null, so the next call retries; the factory runs under g_mutex and
  // must not lock it again.
  if (!g_prototype) g_prototype.reset(create());
  return g_prototype.get();
}

void releasePrototype() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_prototype.reset();
}

CFFGLPlugin* live(FFInstanceID id) {
  if (!id) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto* p = static_cast<CFFGLPlugin*>(id);
  // The handle is looked up, not dereferenced, so it may dangle.
  return g_live.count(p) ? p : nullptr;
}

void adopt(CFFGLPlugin* instance) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_live.insert(instance);
}

void forget(CFFGLPlugin* instance) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_live.erase(instance);
}

}  // namespace ffgl::instances
