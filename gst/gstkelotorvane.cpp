// The kelotorvane element: an FFGL 2 plugin file (KeloTorvane.so, found by
// the host kit's rule unless the plugin-path property names another) run on every buffer
// of a raw RGBA or BGRA stream, one plugin instance per element, driven only
// through plugMain as any FFGL 2 host drives it.
//
// Properties are made from the plugin's own parameter table when the class
// is made (a temporary load of the file): each parameter
// with its range and default, option parameters as enums of the plugin's
// labels, all controllable. The GL work runs on a thread of the element's own
// that holds a headless EGL context; frames are handed to it and waited for.
#include <gst/controller/controller.h>
#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gst/effect_properties.h"
#include "gst/effect_slot.h"
#include "gst/element_class.h"
#include "gst/gl_thread.h"
#include "gst/elements.h"
#include "gst/processing_time.h"
#include "host/loaded_plugin.h"

GST_DEBUG_CATEGORY_STATIC(kelo_debug);
#define GST_CAT_DEFAULT kelo_debug

namespace {

enum {
  PROP_0,
  PROP_PLUGIN_PATH,
  PROP_ALPHA,
  PROP_BPM,
  PROP_LATENCY,
  PROP_FIRST_PARAM,  // one property per plugin parameter from here on
};

// What the element's properties hold, read and written under the object lock.
constexpr kgst::EffectPropertyIds kEffectIds{PROP_ALPHA, PROP_BPM, PROP_FIRST_PARAM};

struct Settings {
  std::string pluginPath;
  int64_t latency = -1;  // ns added to a live pipeline's latency; -1: the measured figure
  kgst::EffectProperties effect;
};

// The element's state beside the GObject fields.
struct Private {
  Settings settings;
  host::LoadedPlugin plugin;  // open from start to stop
  kgst::GLThread glThread;
  std::unique_ptr<kgst::EffectSlot> slot;  // lives and dies on glThread
  kgst::StreamLayout layout;
  bool restart = true;  // a new instance before the next frame
  bool warnedState = false;
  GstClockTime lastTime = GST_CLOCK_TIME_NONE;  // the last buffer's stream time
  bool awaitingTransform = false;  // a buffer prepared that has not reached transform_frame yet
  int instancesMade = 0;           // since start
  bool ended = false;              // EOS seen (and no flush since)
  kgst::ProcessingTime processing;     // the measured time per frame
  std::atomic<int64_t> toldLatency{0};  // what the pipeline was last told
};

}  // namespace

G_BEGIN_DECLS
#define GST_TYPE_KELO_TORVANE (gst_kelo_torvane_get_type())
G_DECLARE_FINAL_TYPE(GstKeloTorvane, gst_kelo_torvane, GST, KELO_TORVANE, GstVideoFilter)
G_END_DECLS

struct _GstKeloTorvane {
  GstVideoFilter parent;
  Private* priv;
};

G_DEFINE_TYPE(GstKeloTorvane, gst_kelo_torvane, GST_TYPE_VIDEO_FILTER)

namespace {

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstKeloTorvane* self = GST_KELO_TORVANE(object);
  Settings& s = self->priv->settings;
  GST_OBJECT_LOCK(self);
  if (id == PROP_PLUGIN_PATH) {
    const char* path = g_value_get_string(value);
    s.pluginPath = path ? path : "";
  } else if (id == PROP_LATENCY) {
    s.latency = g_value_get_int64(value);
  } else if (!s.effect.set(kEffectIds, id, value)) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
  GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstKeloTorvane* self = GST_KELO_TORVANE(object);
  const Settings& s = self->priv->settings;
  GST_OBJECT_LOCK(self);
  if (id == PROP_PLUGIN_PATH) {
    g_value_set_string(value, s.pluginPath.c_str());
  } else if (id == PROP_LATENCY) {
    g_value_set_int64(value, s.latency);
  } else if (!s.effect.get(kEffectIds, id, value)) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
  GST_OBJECT_UNLOCK(self);
}

gboolean stop(GstBaseTransform* trans);

gboolean start(GstBaseTransform* trans) {
  GstKeloTorvane* self = GST_KELO_TORVANE(trans);
  Private& d = *self->priv;
  GST_OBJECT_LOCK(self);
  const std::string path = d.settings.pluginPath;
  GST_OBJECT_UNLOCK(self);
  if (!kgst::takePlugin(GST_ELEMENT(self), d.plugin, path)) return FALSE;
  std::string why;
  d.slot = std::make_unique<kgst::EffectSlot>(d.plugin.library());
  d.glThread.start();
  // The context now, so a machine without one fails here, not at preroll.
  bool made = false;
  d.glThread.run([&] { made = d.slot->makeContext(why); });
  if (!made) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("%s.", why.c_str()), ("plugin %s", path.c_str()));
    stop(trans);
    return FALSE;
  }
  d.restart = true;
  d.warnedState = false;
  d.lastTime = GST_CLOCK_TIME_NONE;
  d.awaitingTransform = false;
  d.instancesMade = 0;
  d.ended = false;
  d.processing.reset();
  d.toldLatency = 0;
  GST_INFO_OBJECT(self, "started: plugin %s, headless GL context made", path.c_str());
  return TRUE;
}

gboolean stop(GstBaseTransform* trans) {
  GstKeloTorvane* self = GST_KELO_TORVANE(trans);
  Private& d = *self->priv;
  if (d.glThread.running()) {
    d.glThread.run([&d] { d.slot.reset(); });
    d.glThread.stop();
  }
  d.slot.reset();
  d.plugin.close();
  GST_INFO_OBJECT(trans, "stopped");
  return TRUE;
}

gboolean sinkEvent(GstBaseTransform* trans, GstEvent* event) {
  Private& d = *GST_KELO_TORVANE(trans)->priv;
  // The effect's history restarts after a flush, or at a stream that starts
  // after the last one ended: a new instance. A segment or stream start
  // without either (the next clip of a concat, a non-flushing seek) keeps it
  // and plays on at the new stream times.
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      d.ended = true;
      break;
    case GST_EVENT_STREAM_START:
      if (!d.ended) break;
      [[fallthrough]];
    case GST_EVENT_FLUSH_STOP:
      GST_DEBUG_OBJECT(trans, "%s: the effect restarts at the next frame", GST_EVENT_TYPE_NAME(event));
      d.restart = true;
      d.ended = false;
      d.lastTime = GST_CLOCK_TIME_NONE;
      break;
    case GST_EVENT_SEGMENT: {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      GST_DEBUG_OBJECT(trans, "segment %" GST_SEGMENT_FORMAT ": the effect plays on",
                       static_cast<void*>(const_cast<GstSegment*>(segment)));
      break;
    }
    default:
      break;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_kelo_torvane_parent_class)->sink_event(trans, event);
}

gboolean setInfo(GstVideoFilter* filter, GstCaps* caps, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
  Private& d = *GST_KELO_TORVANE(filter)->priv;
  GST_INFO_OBJECT(filter, "caps %" GST_PTR_FORMAT, static_cast<void*>(caps));
  d.layout.width = GST_VIDEO_INFO_WIDTH(in);
  d.layout.height = GST_VIDEO_INFO_HEIGHT(in);
  d.layout.order =
      GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_FORMAT_BGRA ? kgst::ChannelOrder::BGRA : kgst::ChannelOrder::RGBA;
  return TRUE;
}

// Before QoS may drop the buffer: its stream time, and the controlled
// properties' values at that time, so a dropped buffer still moves them on.
void beforeTransform(GstBaseTransform* trans, GstBuffer* buffer) {
  GstKeloTorvane* self = GST_KELO_TORVANE(trans);
  Private& d = *self->priv;
  if (d.awaitingTransform)
    GST_DEBUG_OBJECT(self, "the buffer at %.6f s was dropped (QoS: late)", double(d.lastTime) / double(GST_SECOND));
  d.lastTime = kgst::bufferStreamTime(trans, buffer, GST_VIDEO_FILTER(self)->in_info, d.lastTime);
  gst_object_sync_values(GST_OBJECT(self), d.lastTime);
  d.awaitingTransform = true;
}

// The latency the element adds: the property when set, else the measured figure.
GstClockTime addedLatency(GstKeloTorvane* self) {
  GST_OBJECT_LOCK(self);
  const int64_t fixed = self->priv->settings.latency;
  GST_OBJECT_UNLOCK(self);
  return GstClockTime(fixed >= 0 ? fixed : self->priv->processing.figure());
}

// A latency query from downstream: upstream's answer plus the element's time.
gboolean query(GstBaseTransform* trans, GstPadDirection direction, GstQuery* query) {
  GstBaseTransformClass* parent = GST_BASE_TRANSFORM_CLASS(gst_kelo_torvane_parent_class);
  if (direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return parent->query(trans, direction, query);
  if (!parent->query(trans, direction, query)) return FALSE;
  GstKeloTorvane* self = GST_KELO_TORVANE(trans);
  gboolean live = FALSE;
  GstClockTime min = 0, max = 0;
  gst_query_parse_latency(query, &live, &min, &max);
  const GstClockTime ours = addedLatency(self);
  self->priv->toldLatency = int64_t(ours);
  GST_DEBUG_OBJECT(self, "latency: upstream %" GST_TIME_FORMAT ", the element %" GST_TIME_FORMAT, GST_TIME_ARGS(min),
                   GST_TIME_ARGS(ours));
  gst_query_set_latency(query, live, min + ours, GST_CLOCK_TIME_IS_VALID(max) ? max + ours : max);
  return TRUE;
}

// After a measured frame: the pipeline told again when the figure moved.
void measured(GstKeloTorvane* self, std::chrono::steady_clock::duration took) {
  Private& d = *self->priv;
  d.processing.add(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
  GST_OBJECT_LOCK(self);
  const bool fixed = d.settings.latency >= 0;
  GST_OBJECT_UNLOCK(self);
  const int64_t figure = d.processing.figure();
  if (fixed || !kgst::ProcessingTime::worthTelling(figure, d.toldLatency)) return;
  GST_DEBUG_OBJECT(self, "processing time now %" GST_TIME_FORMAT ": latency to be redistributed", GST_TIME_ARGS(figure));
  d.toldLatency = figure;
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
}

GstFlowReturn transformFrame(GstVideoFilter* filter, GstVideoFrame* inFrame, GstVideoFrame* outFrame) {
  const auto began = std::chrono::steady_clock::now();
  GstKeloTorvane* self = GST_KELO_TORVANE(filter);
  Private& d = *self->priv;
  d.awaitingTransform = false;
  const double seconds = double(d.lastTime) / double(GST_SECOND);

  kgst::FrameJob job;
  job.seconds = seconds;
  job.restart = d.restart;
  GST_OBJECT_LOCK(self);
  const Settings s = self->priv->settings;
  GST_OBJECT_UNLOCK(self);
  s.effect.fill(job);
  job.in = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(inFrame, 0));
  job.inLayout = d.layout;
  job.inLayout.stride = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(inFrame, 0));
  job.inLayout.alpha = s.effect.alpha;
  job.out = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(outFrame, 0));
  job.outLayout = job.inLayout;
  job.outLayout.stride = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(outFrame, 0));

  bool ok = false, made = false;
  std::string error, stateWarning;
  d.glThread.run([&] {
    ok = d.slot->frame(job, error);
    made = d.slot->madeInstance();
    stateWarning = d.slot->stateWarning();
  });
  if (!ok) {
    GST_ELEMENT_ERROR(self, LIBRARY, FAILED, ("%s.", error.c_str()),
                      ("plugin %s, frame at %.6f s", s.pluginPath.c_str(), seconds));
    return GST_FLOW_ERROR;
  }
  if (!stateWarning.empty() && !d.warnedState) {
    d.warnedState = true;
    GST_ELEMENT_WARNING(self, LIBRARY, FAILED, ("The FFGL plugin left the GL state changed."), ("%s", stateWarning.c_str()));
  }
  if (made)
    GST_INFO_OBJECT(self, "plugin instance %s at %ux%u, %.6f s", d.instancesMade++ ? "made anew" : "made",
                    job.inLayout.width, job.inLayout.height, seconds);
  else
    measured(self, std::chrono::steady_clock::now() - began);
  d.restart = false;
  return GST_FLOW_OK;
}

void finalize(GObject* object) {
  GstKeloTorvane* self = GST_KELO_TORVANE(object);
  delete self->priv;
  self->priv = nullptr;
  G_OBJECT_CLASS(gst_kelo_torvane_parent_class)->finalize(object);
}

}  // namespace

static void gst_kelo_torvane_class_init(GstKeloTorvaneClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->set_property = setProperty;
  object->get_property = getProperty;
  object->finalize = finalize;

  const GParamFlags flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object, PROP_PLUGIN_PATH,
      g_param_spec_string("plugin-path", "Plugin path",
                          "The FFGL 2 plugin file to run (its parameters must match the ones the element shows)",
                          kgst::elementPluginPath().c_str(), GParamFlags(flags | GST_PARAM_MUTABLE_READY)));
  kgst::installEffectProperties(object, kEffectIds);
  g_object_class_install_property(
      object, PROP_LATENCY,
      g_param_spec_int64("latency", "Latency",
                         "Nanoseconds the element adds to a live pipeline's latency; -1 answers its measured processing "
                         "time per frame (the slow frames of the last few seconds)",
                         -1, G_MAXINT64, -1, GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  // Without its plugin file the element still registers, so gst-inspect-1.0
  // says what is missing; start refuses. The registry refreshes when the file
  // appears (the plugin's dependency).
  const bool usable = kgst::elementTableError().empty();
  const std::string& pluginName = kgst::elementTable().pluginName;
  const std::string longName = !usable ? std::string("Kelo Torvane (its plugin file cannot be used)")
                               : pluginName.empty() ? std::string("FFGL 2 plugin")
                                                    : pluginName;
  const std::string description = usable ? std::string("Runs the FFGL 2 effect plugin Kelo Torvane on raw RGBA or BGRA video")
                                         : kgst::unusableDescription();
  gst_element_class_set_static_metadata(element, g_intern_string(longName.c_str()), "Filter/Effect/Video",
                                        g_intern_string(description.c_str()), "Kelo Torvane developers");
  GstCaps* caps = gst_caps_from_string(GST_VIDEO_CAPS_MAKE("{ RGBA, BGRA }"));
  gst_element_class_add_pad_template(element, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
  gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);

  GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
  trans->start = start;
  trans->stop = stop;
  trans->sink_event = sinkEvent;
  trans->before_transform = beforeTransform;
  trans->query = query;
  trans->passthrough_on_same_caps = FALSE;
  GstVideoFilterClass* filter = GST_VIDEO_FILTER_CLASS(klass);
  filter->set_info = setInfo;
  filter->transform_frame = transformFrame;
  gst_type_mark_as_plugin_api(kgst::alphaModeType(), GstPluginAPIFlags(0));
}

static void gst_kelo_torvane_init(GstKeloTorvane* self) {
  self->priv = new Private;
  Settings& s = self->priv->settings;
  s.pluginPath = kgst::elementPluginPath();
  s.effect = kgst::EffectProperties::defaults();
}

namespace kgst {
bool registerKeloTorvane(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(kelo_debug, "kelotorvane", 0, "FFGL 2 plugin Kelo Torvane");
  return gst_element_register(plugin, "kelotorvane", GST_RANK_NONE, GST_TYPE_KELO_TORVANE);
}
}  // namespace kgst
