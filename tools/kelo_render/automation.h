// Parameters that change over time: --set "Intensity=0@0s,3@5s" ramps
// linearly between its keys (a ranged parameter) or switches at them (an
// option or a switch), holding the first value before the first key and the
// last after the last. Times are seconds of the output clip ("5s" or "5",
// frame 1 at 0 s) or beats of --bpm ("16b"). The tempo also goes to the
// plugin as beat information: beats per minute and the phase within a
// four-beat bar.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/plugin_library.h"
#include "tools/kelo_render/params.h"

namespace render {

struct Key {
  double seconds = 0.0;
  ParamValue value;
};

struct Automation {
  const ParamInfo* param = nullptr;
  bool ramps = false;     // ranged: linear between keys; options and switches step
  std::vector<Key> keys;  // by time

  // The value at `seconds` of the clip.
  float valueAt(double seconds) const;
};

// True for an assignment that holds keys ("NAME=V@T,...").
bool isAutomation(const std::string& assignment);

// Parses "NAME=V@T,V@T...". `bpm` turns beat times into seconds; beat times
// without it, a missing '@', a bad time, keys out of order or a value the
// parameter does not take are render::UsageError.
Automation parseAutomation(const ParamTable& table, const std::string& assignment, std::optional<double> bpm);

// The bar phase (0..1) at `seconds` for a tempo, four beats to the bar.
float barPhase(double seconds, double bpm);

// Before the frame at `seconds` of the clip: every automated parameter set to
// its value then, and the beat information when there is a tempo. False when
// the plugin refused any of it.
bool applyAutomation(const host::PluginLibrary& plugin, FFInstanceID instance, const std::vector<Automation>& automations,
                     std::optional<double> bpm, double seconds);

}  // namespace render
