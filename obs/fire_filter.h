// The "Kelo Torvane" video filter: one plugin instance per filter, made on
// OBS's graphics thread at the filter's first frame and kept (with the
// effect's history) until the filter goes.
//
// One frame (video_render, graphics thread, OBS's context current):
//   1. the source below the filter into `input_` (straight alpha, top row first);
//   2. "Premultiply" with a vertical flip into `pluginIn_`: the plugin's input;
//   3. FF_PROCESS_OPENGL into `pluginOut_`'s framebuffer through the host
//      kit's live instance (OBS's GL state saved and put back around it),
//      with the settings changed since the last frame and the host time;
//   4. "Straight" with a vertical flip into OBS's current target, with the
//      caller's blending, as any source draws.
// Any failure (no plugin file, no 4.1 core context, a refused instance) is
// one line in OBS's log and the source's own picture drawn instead.
// The instance holds the plugin file (obs/shared_plugin_file.h) until it is
// released, inside OBS's graphics context, when the filter goes.
#pragma once
#include <obs-module.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/live_instance.h"

namespace kobs {

// The filter's registration record.
obs_source_info filterInfo();

class FireFilter {
 public:
  FireFilter(obs_source_t* source, obs_data_t* settings);
  ~FireFilter();
  FireFilter(const FireFilter&) = delete;
  FireFilter& operator=(const FireFilter&) = delete;

  void update(obs_data_t* settings);  // any thread: taken at the next frame
  void render();                      // graphics thread

 private:
  bool ready(uint32_t width, uint32_t height);
  void sendSettings();
  void releaseInstance();  // graphics context entered

  obs_source_t* source_;
  std::mutex mutex_;
  std::vector<float> pending_;  // the settings' values, under mutex_
  bool changed_ = true;         // under mutex_
  std::vector<float> sent_;     // what the instance last received

  host::LiveInstance live_;  // a refused size passes the picture through until it changes
  bool held_ = false;        // this filter holds the plugin file (while its instance lives)
  bool warnedState_ = false;
  uint64_t startTime_ = 0;  // OBS's frame time at the instance's first frame
  gs_texrender_t* input_ = nullptr;
  gs_texrender_t* pluginIn_ = nullptr;
  gs_texrender_t* pluginOut_ = nullptr;
  gs_effect_t* effect_ = nullptr;  // shared by every filter (libobs frees it)
  gs_eparam_t* image_ = nullptr;   // its picture parameter, looked up once
};

}  // namespace kobs
