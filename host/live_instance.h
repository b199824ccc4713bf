// One live instance of a plugin, the same for every host: made at a size,
// resized (made anew when the plugin refuses the new size), restarted,
// released, and a refusal remembered (asked again only at another size or on
// a restart), drawing into a framebuffer the caller gives.
//
// The caller's GL state: every call into the plugin (FF_INSTANTIATE_GL,
// FF_RESIZE, FF_PROCESS_OPENGL, FF_DEINSTANTIATE_GL) runs inside a
// GLStateGuard, so the plugin finds the default state with the target bound
// and the caller finds its own state again afterwards (StatePolicy::PutBack).
// A caller that has already put the context into the default state around
// the whole of its own work (the GStreamer GL element) or that exists to see
// what a plugin leaves behind (the test host) uses StatePolicy::Check: the
// target bound and the state checked, nothing put back. Either way the state
// the plugin left is checked after each call against the same list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin_library.h"

namespace host {

// The framebuffer a plugin call draws into, and its size (the viewport).
struct GLTarget {
  unsigned fbo = 0;
  uint32_t width = 0, height = 0;
};

enum class StatePolicy { PutBack, Check };

class LiveInstance {
 public:
  LiveInstance(const PluginLibrary& plugin, StatePolicy policy) : plugin_(plugin), policy_(policy) {}
  // Releases a live instance on the framebuffer and viewport bound now: the
  // plugin's GL context must be current.
  ~LiveInstance();
  LiveInstance(const LiveInstance&) = delete;
  LiveInstance& operator=(const LiveInstance&) = delete;

  // The instance at width x height: made when missing or on `restart`,
  // resized when the size differs (made anew if the plugin refuses the
  // size). False with error() when the plugin refuses an instance; then
  // false again without asking it until the size changes or a restart.
  bool ready(uint32_t width, uint32_t height, const GLTarget& target, bool restart = false);
  // Whether the last ready() made a new instance (its history starts again).
  bool madeInstance() const { return madeInstance_; }

  // The parts of ready(), for a host that drives them one by one.
  // make: FF_INSTANTIATE_GL with a (0, 0, width, height) viewport.
  bool make(uint32_t width, uint32_t height, const GLTarget& target);
  uint32_t resize(uint32_t width, uint32_t height, const GLTarget& target);
  void release(const GLTarget& target);
  void release();  // on the framebuffer and viewport bound now
  // The GL context the instance lived in has gone with its objects:
  // forgotten without FF_DEINSTANTIATE_GL, which must not run without one.
  void abandon() { instance_ = nullptr; }

  // One frame: the host time, then FF_PROCESS_OPENGL into the target with
  // one input texture (null: none).
  uint32_t process(const FFGLTextureStruct* input, const GLTarget& target, double hostTime);
  // The same with a record the caller made (any contents at all).
  uint32_t processRecord(ProcessOpenGLStruct& record, const GLTarget& target, double hostTime);

  FFInstanceID instance() const { return instance_; }
  bool isLive() const { return instance_ != nullptr && instance_ != FF_FAIL_POINTER; }
  const std::string& error() const { return error_; }
  // What the plugin left changed after the last call (empty: nothing), and
  // the first such report since the instance was made (for a warning given once).
  const std::vector<std::string>& violations() const { return violations_; }
  const std::string& firstViolation() const { return firstViolation_; }

 private:
  template <class Call>
  uint32_t guarded(const GLTarget& target, Call call);
  const PluginLibrary& plugin_;
  const StatePolicy policy_;
  FFInstanceID instance_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  bool refused_ = false, madeInstance_ = false;
  std::string error_, firstViolation_;
  std::vector<std::string> violations_;
};

// The target bound now: the draw framebuffer and the viewport's size.
GLTarget currentTarget();

}  // namespace host
