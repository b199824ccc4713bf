// The kelotorvane element: an FFGL 2 plugin file (KeloTorvane.so, found as
// pluginCandidates says unless the plugin-path property names another) run on every buffer
// of a raw RGBA or BGRA stream, one plugin instance per element, driven only
// through plugMain as any FFGL 2 host drives it.
//
// Properties are made from the plugin's own parameter table when the class
// is made (a temporary load of the file): each parameter
// with its range and default, option parameters as enums of the plugin's
// labels, all controllable. The GL work runs on a thread of the element's own
// that holds a headless EGL context; frames are handed to it and waited for.
#include <dlfcn.h>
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
#include "gst/param_table.h"
#include "gst/processing_time.h"
#include "host/param_words.h"
#include "host/plugin_library.h"

GST_DEBUG_CATEGORY_STATIC(kelo_debug);
#define GST_CAT_DEFAULT kelo_debug

namespace {

constexpr const char* kPluginFile = "KeloTorvane.so";

// Process-wide: the table the properties were made from, and how many started
// elements hold the plugin initialised (FF_INITIALISE_V2 once for the first,
// FF_DEINITIALISE after the last).
struct ClassTable {
  std::string path;   // where the class found the plugin
  std::string error;  // why it could not read it (empty: read)
  std::string looked;  // the places it looked, for messages
  kgst::ParamTable table;
};
ClassTable* classTable = nullptr;
std::mutex initialisedMutex;
int initialisedCount = 0;

// The folder above this library's own: in a build tree the element is alone
// in build/<tree>/gst/ (GStreamer's scanner sees no other file there) and
// the plugin file is in build/<tree>/.
std::string folderAboveThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&folderAboveThisLibrary), &info) && info.dli_fname) {
    std::string dir = info.dli_fname;
    for (int up = 0; up < 2; ++up) {
      const size_t slash = dir.rfind('/');
      if (slash == std::string::npos) return ".";
      dir.resize(slash);
    }
    return dir.empty() ? "/" : dir;
  }
  return ".";
}

constexpr const char* kPathVariable = "KELO_TORVANE_PLUGIN_PATH";

// Folders that may hold the plugin file, in the order they are tried: those
// of $KELO_TORVANE_PLUGIN_PATH (':'-separated), the build tree's, the install's.
std::vector<std::string> pluginFolders() {
  std::vector<std::string> folders;
  if (const char* env = g_getenv(kPathVariable)) {
    gchar** parts = g_strsplit(env, G_SEARCHPATH_SEPARATOR_S, -1);
    for (gchar** part = parts; *part; ++part)
      if (**part) folders.push_back(*part);
    g_strfreev(parts);
  }
  folders.push_back(folderAboveThisLibrary());
  folders.push_back(KELO_PLUGIN_INSTALL_DIR);
  return folders;
}

// The table read from a temporary load; the plugin is deinitialised and
// unloaded again before the class is used.
void readClassTable(ClassTable& out) {
  for (const std::string& folder : pluginFolders()) {
    const std::string path = folder + "/" + kPluginFile;
    out.looked += (out.looked.empty() ? "" : ", ") + folder;
    if (out.path.empty() && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) out.path = path;
  }
  if (out.path.empty()) {
    out.path = pluginFolders().front() + "/" + kPluginFile;
    out.error = std::string(kPluginFile) + " is in none of " + out.looked;
    return;
  }
  host::PluginLibrary plugin;
  if (!plugin.load(out.path)) {
    out.error = plugin.error();
    return;
  }
  std::lock_guard<std::mutex> lock(initialisedMutex);
  if (!kgst::readParamTable(plugin, out.table, out.error)) out.table = kgst::ParamTable{};
  if (initialisedCount == 0) plugin.callU32(FF_DEINITIALISE);
}

void ensureClassTable() {
  if (classTable) return;
  classTable = new ClassTable;  // kept for the process, as the class is
  readClassTable(*classTable);
  if (!classTable->error.empty())
    GST_WARNING("no parameters from %s: %s", classTable->path.c_str(), classTable->error.c_str());
}

enum {
  PROP_0,
  PROP_PLUGIN_PATH,
  PROP_ALPHA,
  PROP_BPM,
  PROP_LATENCY,
  PROP_FIRST_PARAM,  // one property per plugin parameter from here on
};

GType alphaModeType() {
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {int(kgst::AlphaMode::Straight), "Straight alpha (colour not multiplied by alpha)", "straight"},
        {int(kgst::AlphaMode::Premultiplied), "Premultiplied alpha (colour multiplied by alpha)", "premultiplied"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("GstKeloTorvaneAlpha", values));
  }
  return type;
}

// An option parameter as an enum type named after the parameter.
GType optionType(const kgst::ParamEntry& p) {
  std::string typeName = "GstKeloTorvane";
  for (char c : p.name)
    if (g_ascii_isalnum(c)) typeName += c;
  if (GType existing = g_type_from_name(typeName.c_str())) return existing;
  GEnumValue* values = g_new0(GEnumValue, p.options.size() + 1);  // kept for the process, as GLib requires
  for (size_t i = 0; i < p.options.size(); ++i) {
    values[i].value = int(i);
    values[i].value_name = g_strdup(p.options[i].label.c_str());
    values[i].value_nick = g_strdup(p.options[i].nick.c_str());
  }
  return g_enum_register_static(g_strdup(typeName.c_str()), values);
}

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
  host::PluginLibrary plugin;
  bool initialised = false;  // holds one count of initialisedCount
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

const kgst::ParamTable& table() { return classTable->table; }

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

GParamSpec* paramSpec(const kgst::ParamEntry& p) {
  const GParamFlags flags =
      GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);
  // Names and texts stay for the process, as the class does.
  const char* name = g_intern_string(p.property.c_str());
  const char* nick = g_intern_string(p.display.c_str());
  std::string words = host::parameterWords(table().pluginName, p.name);
  if (words.empty()) words = "The plugin's parameter \"" + p.display + "\"";
  const char* blurb = g_intern_string(words.c_str());
  switch (p.type) {
    case FF_TYPE_OPTION:
      return g_param_spec_enum(name, nick, blurb, optionType(p), p.defaultOption, flags);
    case FF_TYPE_BOOLEAN:
      return g_param_spec_boolean(name, nick, blurb, p.defaultValue >= 0.5f, flags);
    case FF_TYPE_INTEGER:
      return g_param_spec_int(name, nick, blurb, int(std::lround(p.min)), int(std::lround(p.max)),
                              int(std::lround(std::clamp(p.defaultValue, p.min, p.max))), flags);
    default:
      return g_param_spec_double(name, nick, blurb, p.min, p.max, std::clamp(double(p.defaultValue), double(p.min), double(p.max)),
                                 flags);
  }
}

// The value the plugin is sent for a parameter's property value.
float valueForPlugin(const kgst::ParamEntry& p, double v) {
  if (p.type == FF_TYPE_OPTION) return p.options[size_t(std::clamp(int(v), 0, int(p.options.size()) - 1))].value;
  return float(v);
}

double defaultOf(const kgst::ParamEntry& p) {
  if (p.type == FF_TYPE_OPTION) return p.defaultOption;
  if (p.type == FF_TYPE_BOOLEAN) return p.defaultValue >= 0.5f ? 1 : 0;
  return std::clamp(double(p.defaultValue), double(p.min), double(p.max));
}

gboolean stop(GstBaseTransform* trans);

gboolean start(GstBaseTransform* trans) {
  GstKeloTorvane* self = GST_KELO_TORVANE(trans);
  Private& d = *self->priv;
  if (!classTable->error.empty()) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                      ("The element was registered without its FFGL plugin file: %s.", classTable->error.c_str()),
                      ("put %s in one of %s (or its folder in $%s); GStreamer's registry then refreshes", kPluginFile,
                       classTable->looked.c_str(), kPathVariable));
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  const std::string path = d.settings.pluginPath;
  GST_OBJECT_UNLOCK(self);
  const kgst::TakenPlugin taken = kgst::takePlugin(d.plugin, path, d.initialised);
  if (!taken.loaded) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Cannot load the FFGL plugin \"%s\".", path.c_str()),
                      ("%s", d.plugin.error().c_str()));
    return FALSE;
  }
  if (!taken.why.empty()) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("The FFGL plugin \"%s\" cannot be used: %s.", path.c_str(), taken.why.c_str()),
                      (nullptr));
    return FALSE;
  }
  std::string why;
  d.slot = std::make_unique<kgst::EffectSlot>(d.plugin);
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
  kgst::releasePlugin(d.plugin, d.initialised);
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

// The plugin's time for a buffer: its stream time in seconds, else the last
// time plus the buffer's duration (or a frame at the negotiated rate).
double bufferSeconds(GstKeloTorvane* self, GstBuffer* buffer, Private& d) {
  GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
  GstClockTime t = GST_BUFFER_PTS(buffer);
  if (GST_CLOCK_TIME_IS_VALID(t)) t = gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, t);
  if (!GST_CLOCK_TIME_IS_VALID(t)) {
    GstClockTime step = GST_BUFFER_DURATION(buffer);
    const GstVideoInfo& info = GST_VIDEO_FILTER(self)->in_info;
    if (!GST_CLOCK_TIME_IS_VALID(step))
      step = info.fps_n > 0 ? gst_util_uint64_scale(GST_SECOND, guint64(info.fps_d), guint64(info.fps_n)) : GST_SECOND / 30;
    t = GST_CLOCK_TIME_IS_VALID(d.lastTime) ? d.lastTime + step : 0;
  }
  d.lastTime = t;
  return double(t) / double(GST_SECOND);
}

// Before QoS may drop the buffer: its stream time, and the controlled
// properties' values at that time, so a dropped buffer still moves them on.
void beforeTransform(GstBaseTransform* trans, GstBuffer* buffer) {
  GstKeloTorvane* self = GST_KELO_TORVANE(trans);
  Private& d = *self->priv;
  if (d.awaitingTransform)
    GST_DEBUG_OBJECT(self, "the buffer at %.6f s was dropped (QoS: late)", double(d.lastTime) / double(GST_SECOND));
  bufferSeconds(self, buffer, d);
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

namespace kgst {

TakenPlugin takePlugin(host::PluginLibrary& plugin, const std::string& path, bool& initialised) {
  TakenPlugin taken;
  if (!plugin.load(path)) return taken;
  taken.loaded = true;
  const FFPluginInfoRecord* info = plugin.info();
  std::string& why = taken.why;
  ParamTable found;
  if (!info || info->apiMajor < 2 || info->pluginType != 0) {
    why = "it is not an FFGL 2 effect plugin";
  } else if (!readParamTable(plugin, found, why)) {
  } else if (found.params.size() != table().params.size()) {
    why = "its parameter table differs from the one the element was made with (" + classTable->path + ")";
  } else {
    for (size_t i = 0; i < found.params.size() && why.empty(); ++i)
      if (found.params[i].name != table().params[i].name || found.params[i].type != table().params[i].type ||
          found.params[i].options.size() != table().params[i].options.size())
        why = "its parameter " + found.params[i].name + " differs from the one the element was made with";
  }
  if (why.empty()) {
    std::lock_guard<std::mutex> lock(initialisedMutex);
    if (initialisedCount == 0 && plugin.callU32(FF_INITIALISE_V2) != FF_SUCCESS) why = "FF_INITIALISE_V2 failed";
    else ++initialisedCount, initialised = true;
  }
  if (!why.empty()) plugin.unload();
  return taken;
}

void releasePlugin(host::PluginLibrary& plugin, bool& initialised) {
  if (initialised) {
    std::lock_guard<std::mutex> lock(initialisedMutex);
    if (--initialisedCount == 0) plugin.callU32(FF_DEINITIALISE);
    initialised = false;
  }
  plugin.unload();
}

const ParamTable& elementTable() {
  ensureClassTable();
  return classTable->table;
}
const std::string& elementPluginPath() {
  ensureClassTable();
  return classTable->path;
}
const std::string& elementTableError() {
  ensureClassTable();
  return classTable->error;
}
std::string elementPluginAdvice() {
  return std::string("put ") + kPluginFile + " in one of " + classTable->looked + " (or its folder in $" + kPathVariable + ")";
}
GParamSpec* parameterSpec(const ParamEntry& p) { return ::paramSpec(p); }
GType alphaModeType() { return ::alphaModeType(); }
float pluginValue(const ParamEntry& p, double v) { return ::valueForPlugin(p, v); }
double propertyDefault(const ParamEntry& p) { return ::defaultOf(p); }

double propertyValue(const GValue* value) {
  if (G_VALUE_HOLDS_ENUM(value)) return g_value_get_enum(value);
  if (G_VALUE_HOLDS_BOOLEAN(value)) return g_value_get_boolean(value) ? 1 : 0;
  if (G_VALUE_HOLDS_INT(value)) return g_value_get_int(value);
  return g_value_get_double(value);
}

void setPropertyValue(GValue* value, double v) {
  if (G_VALUE_HOLDS_ENUM(value)) g_value_set_enum(value, int(v));
  else if (G_VALUE_HOLDS_BOOLEAN(value)) g_value_set_boolean(value, v != 0);
  else if (G_VALUE_HOLDS_INT(value)) g_value_set_int(value, int(v));
  else g_value_set_double(value, v);
}

}  // namespace kgst

static void gst_kelo_torvane_class_init(GstKeloTorvaneClass* klass) {
  ensureClassTable();
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->set_property = setProperty;
  object->get_property = getProperty;
  object->finalize = finalize;

  const GParamFlags flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object, PROP_PLUGIN_PATH,
      g_param_spec_string("plugin-path", "Plugin path",
                          "The FFGL 2 plugin file to run (its parameters must match the ones the element shows)",
                          classTable->path.c_str(), GParamFlags(flags | GST_PARAM_MUTABLE_READY)));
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
  const bool usable = classTable->error.empty();
  const std::string longName = !usable ? std::string("Kelo Torvane (its plugin file cannot be used)")
                               : table().pluginName.empty() ? std::string("FFGL 2 plugin")
                                                            : table().pluginName;
  const std::string description =
      usable ? std::string("Runs the FFGL 2 effect plugin Kelo Torvane on raw RGBA or BGRA video")
             : "No effect: " + classTable->error + ". Put " + kPluginFile + " in one of " + classTable->looked +
                   " (or its folder in $" + kPathVariable + ")";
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
  gst_type_mark_as_plugin_api(alphaModeType(), GstPluginAPIFlags(0));
}

static void gst_kelo_torvane_init(GstKeloTorvane* self) {
  self->priv = new Private;
  Settings& s = self->priv->settings;
  s.pluginPath = classTable->path;
  s.effect = kgst::EffectProperties::defaults();
}

static gboolean pluginInit(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(kelo_debug, "kelotorvane", 0, "FFGL 2 plugin Kelo Torvane");
  // The stream's timestamps drive the effect's clock: Kelo Torvane follows the
  // host's time instead of the wall clock when this is in the environment
  // (read once per process, at its first frame). Other plugins ignore it.
  g_setenv("FX_DEMO_CLOCK", "1", FALSE);
  // The registry looks again when the plugin file appears, changes or goes,
  // in any folder the element searches, or when the variable changes.
  const std::string folders = folderAboveThisLibrary() + ":" + KELO_PLUGIN_INSTALL_DIR;
  gst_plugin_add_dependency_simple(plugin, kPathVariable, folders.c_str(), kPluginFile, GST_PLUGIN_DEPENDENCY_FLAG_NONE);
  return gst_element_register(plugin, "kelotorvane", GST_RANK_NONE, GST_TYPE_KELO_TORVANE) &&
         kgst::registerGLElement(plugin);
}

#define PACKAGE "kelotorvane"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kelotorvane,
                  "Runs the FFGL 2 effect plugin Kelo Torvane in GStreamer pipelines", pluginInit, KELO_VERSION, "MIT/X11",
                  "Kelo Torvane", "https://kelo-torvane.invalid/")
