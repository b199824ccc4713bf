// A plugin file that records how a host drives a plugin: it loads the plugin
// file KELO_RECORDED_PLUGIN names and hands every plugMain call on to it,
// writing one line to OBS's log (blog, found in the process) for each call
// that makes, draws or releases an instance or begins or ends the file:
//   "[recorder] FF_DEINSTANTIATE_GL on the destruction thread, 0 instance(s) alive, GL objects -41"
// and a line beginning "[recorder] fault: " for each breach of the order
// FFGL hosts keep: a GL call with no GL context current, a call naming no live
// instance, a call after FF_DEINITIALISE, FF_DEINITIALISE with instances alive.
// With KELO_RECORDER_REFUSE_RESIZE set it answers FF_RESIZE with FF_FAIL
// itself, as a plugin may, so the host must release the instance and make
// another.
// The GL objects each GL call makes or releases are counted in the current
// context (the caller holds OBS's graphics lock, so the count is the plugin's
// alone); when the file is unloaded it writes
//   "[recorder] unloaded: 0 instance(s) alive, GL objects net 0".
#include <EGL/egl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "host/gl_census.h"
#include "host/plugin_library.h"

namespace {

// OBS's log and its thread question, looked up in the process (libobs is
// loaded before any module), so this file needs no libobs of its own.
using BlogFn = void (*)(int, const char*, ...);
using InTaskThreadFn = bool (*)(int);
constexpr int kLogInfo = 300;        // LOG_INFO
constexpr int kTaskGraphics = 1;     // OBS_TASK_GRAPHICS
constexpr int kTaskDestroy = 3;      // OBS_TASK_DESTROY

void say(const std::string& line) {
  static const auto blog = reinterpret_cast<BlogFn>(dlsym(RTLD_DEFAULT, "blog"));
  if (blog) blog(kLogInfo, "[recorder] %s", line.c_str());
}

const char* threadName() {
  static const auto inTask = reinterpret_cast<InTaskThreadFn>(dlsym(RTLD_DEFAULT, "obs_in_task_thread"));
  if (inTask && inTask(kTaskGraphics)) return "graphics";
  if (inTask && inTask(kTaskDestroy)) return "destruction";
  return "caller's";
}

int total(const census::Counts& c) {
  return c.textures + c.buffers + c.framebuffers + c.renderbuffers + c.vertexArrays + c.programs + c.shaders +
         c.queries;
}

const char* codeName(uint32_t code) {
  switch (code) {
    case FF_INITIALISE_V2: return "FF_INITIALISE_V2";
    case FF_DEINITIALISE: return "FF_DEINITIALISE";
    case FF_INSTANTIATE_GL: return "FF_INSTANTIATE_GL";
    case FF_DEINSTANTIATE_GL: return "FF_DEINSTANTIATE_GL";
    case FF_PROCESS_OPENGL: return "FF_PROCESS_OPENGL";
    case FF_RESIZE: return "FF_RESIZE";
    default: return nullptr;
  }
}

bool needsGL(uint32_t code) {
  return code == FF_INSTANTIATE_GL || code == FF_DEINSTANTIATE_GL || code == FF_PROCESS_OPENGL || code == FF_RESIZE;
}

struct Recorder {
  std::mutex mutex;
  host::PluginLibrary plugin;
  bool loaded = false;
  bool deinitialised = false;
  std::set<FFInstanceID> live;
  int net = 0;  // GL objects the plugin made minus those it released

  Recorder() {
    const char* path = std::getenv("KELO_RECORDED_PLUGIN");
    loaded = path && plugin.load(path);
    if (!loaded) say(std::string("fault: cannot load KELO_RECORDED_PLUGIN ") + (path ? path : "(not set)"));
  }
  ~Recorder() {
    say("unloaded: " + std::to_string(live.size()) + " instance(s) alive, GL objects net " + std::to_string(net));
  }

  FFMixed call(uint32_t code, FFMixed input, FFInstanceID instance) {
    std::lock_guard<std::mutex> lock(mutex);
    const bool gl = needsGL(code);
    const bool context = eglGetCurrentContext() != EGL_NO_CONTEXT;
    const char* name = codeName(code);
    if (gl && !context) say(std::string("fault: ") + name + " with no GL context current");
    if (instance && !live.count(instance)) say("fault: call " + std::to_string(code) + " names no live instance");
    if (deinitialised && (instance || code == FF_INSTANTIATE_GL))
      say("fault: call " + std::to_string(code) + " after FF_DEINITIALISE");
    if (code == FF_DEINITIALISE && !live.empty())
      say("fault: FF_DEINITIALISE with " + std::to_string(live.size()) + " instance(s) alive");
    const int before = gl && context ? total(census::take()) : 0;
    FFMixed answer;
    answer.PointerValue = nullptr;
    answer.UIntValue = FF_FAIL;
    if (code != FF_RESIZE || !std::getenv("KELO_RECORDER_REFUSE_RESIZE")) answer = plugin.call(code, input, instance);
    const int made = gl && context ? total(census::take()) - before : 0;
    net += made;
    if (code == FF_INSTANTIATE_GL && answer.PointerValue && answer.PointerValue != FF_FAIL_POINTER)
      live.insert(answer.PointerValue);
    if (code == FF_DEINSTANTIATE_GL) live.erase(instance);
    if (code == FF_DEINITIALISE) deinitialised = true;
    if (code == FF_INITIALISE_V2) deinitialised = false;
    if (name && code != FF_PROCESS_OPENGL)  // frames: counted, not written
      say(std::string(name) + " on the " + threadName() + " thread, " + std::to_string(live.size()) +
          " instance(s) alive, GL objects " + (made >= 0 ? "+" : "") + std::to_string(made));
    return answer;
  }
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) FFMixed plugMain(uint32_t code, FFMixed input, FFInstanceID instance) {
  Recorder& r = recorder();
  if (!r.loaded) {
    FFMixed none;
    none.PointerValue = nullptr;
    return none;
  }
  return r.call(code, input, instance);
}

__attribute__((visibility("default"))) void SetLogCallback(FFLogFn log) { recorder().plugin.setLogCallback(log); }

}  // extern "C"
