// The properties both elements show for the effect: how the stream carries
// alpha, the tempo, and one per plugin parameter (from the element table).
// Kept under the element's object lock and copied out for each frame.
#pragma once
#include <gst/gst.h>

#include <vector>

#include "gst/effect_slot.h"
#include "gst/pixels.h"

namespace kgst {

// Where an element's effect properties start: "alpha", "bpm", then one per
// parameter from `firstParam` on.
struct EffectPropertyIds {
  guint alpha, bpm, firstParam;
};

struct EffectProperties {
  AlphaMode alpha = AlphaMode::Straight;
  double bpm = 0;
  std::vector<double> values;  // per parameter: the value, or for options the option's index

  // Every parameter at its default.
  static EffectProperties defaults();
  // The frame's tempo and every parameter's value as the plugin is sent it.
  void fill(FrameJob& job) const;
  // One property set or read; false when `id` is not one of these.
  bool set(const EffectPropertyIds& ids, guint id, const GValue* value);
  bool get(const EffectPropertyIds& ids, guint id, GValue* value) const;
};

void installEffectProperties(GObjectClass* object, const EffectPropertyIds& ids);

}  // namespace kgst
