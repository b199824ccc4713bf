/*
 * Maps GObject property ids to the effect's settings and the settings to a frame's job. Parameters
 * have consecutive ids in the order of the element table, and `values` has the same order, so id -
 * firstParam is the index into both. Start from defaults(), which gives `values` its length.
 */
#include "gst/effect_properties.h"

#include "gst/element_class.h"

namespace kgst {

EffectProperties EffectProperties::defaults() {
  EffectProperties p;
  for (const ParamEntry& e : elementTable().params) p.values.push_back(propertyDefault(e));
  return p;
}

// Indexes `values` by table position without a check, so it needs one value per table entry. The
// pairs are appended: the job's list should come in empty.
void EffectProperties::fill(FrameJob& job) const {
  const ParamTable& table = elementTable();
  job.bpm = bpm;
  for (size_t i = 0; i < table.params.size(); ++i)
    job.params.emplace_back(table.params[i].index, pluginValue(table.params[i], values[i]));
}

bool EffectProperties::set(const EffectPropertyIds& ids, guint id, const GValue* value) {
  if (id == ids.alpha) {
    alpha = AlphaMode(g_value_get_enum(value));
  } else if (id == ids.bpm) {
    bpm = g_value_get_double(value);
  } else if (id >= ids.firstParam && id - ids.firstParam < values.size()) {
    // The ids are unsigned; the test against firstParam comes first so that the subtraction can't
    // wrap. With firstParam 3, id 5 is values[2].
    values[id - ids.firstParam] = propertyValue(value);
  } else {
    return false;
  }
  return true;
}

bool EffectProperties::get(const EffectPropertyIds& ids, guint id, GValue* value) const {
  if (id == ids.alpha) {
    g_value_set_enum(value, int(alpha));
  } else if (id == ids.bpm) {
    g_value_set_double(value, bpm);
  } else if (id >= ids.firstParam && id - ids.firstParam < values.size()) {
    setPropertyValue(value, values[id - ids.firstParam]);
  } else {
    return false;
  }
  return true;
}

void installEffectProperties(GObjectClass* object, const EffectPropertyIds& ids) {
  const GParamFlags flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object, ids.alpha,
      g_param_spec_enum("alpha", "Alpha", "How the stream's colour relates to its alpha, in and out", alphaModeType(),
                        int(AlphaMode::Straight), GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));
  g_object_class_install_property(
      object, ids.bpm,
      g_param_spec_double("bpm", "Beats per minute",
                          "Tempo sent to the plugin with each frame, the bar phase (4 beats) following the buffer time; "
                          "0 sends none (the plugin keeps its own)",
                          0, 999, 0, GParamFlags(flags | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING)));
  // Ids must follow the table's order without gaps, since set() and get() find the value by
  // subtraction.
  guint id = ids.firstParam;
  for (const ParamEntry& p : elementTable().params) g_object_class_install_property(object, id++, parameterSpec(p));
}

}  // namespace kgst
