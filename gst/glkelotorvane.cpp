// The glkelotorvane element: the same FFGL 2 plugin and properties as
// kelotorvane, for frames in GL memory. A GstGLFilter, as GStreamer's own GL
// elements are: it runs the plugin inside the pipeline's GstGL context (shared
// with glupload, other GL elements and the sink), so a frame never leaves the
// GPU; the stream's texture is turned over and premultiplied for the plugin
// and back on the GPU (gst/gl_conversion). The instance and its history live
// as long as the element's GL context, from gl_start to gl_stop, and restart
// only after a flush. The context must be desktop OpenGL 4.1 or newer, core
// profile, as the plugin needs.
#include <gst/gl/gl.h>
#include <gst/gl/gstglfilter.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gst/effect_properties.h"
#include "gst/element_class.h"
#include "gst/elements.h"
#include "gst/gl_effect_slot.h"
#include "host/loaded_plugin.h"

GST_DEBUG_CATEGORY_STATIC(kelo_gl_debug);
#define GST_CAT_DEFAULT kelo_gl_debug

namespace {

enum {
  PROP_0,
  PROP_ALPHA,
  PROP_BPM,
  PROP_FIRST_PARAM,  // one property per plugin parameter from here on
};

constexpr kgst::EffectPropertyIds kEffectIds{PROP_ALPHA, PROP_BPM, PROP_FIRST_PARAM};

struct GLPrivate {
  kgst::EffectProperties settings = kgst::EffectProperties::defaults();  // under the object lock
  host::LoadedPlugin plugin;  // open from start to stop
  std::unique_ptr<kgst::GLEffectSlot> slot;  // made and ended on the GL thread
  bool restart = false;                      // a new instance at the next frame (a flush)
  GstClockTime lastTime = GST_CLOCK_TIME_NONE;
  bool warnedState = false;
  int instancesMade = 0;
};

}  // namespace

G_BEGIN_DECLS
#define GST_TYPE_GL_KELO_TORVANE (gst_gl_kelo_torvane_get_type())
G_DECLARE_FINAL_TYPE(GstGLKeloTorvane, gst_gl_kelo_torvane, GST, GL_KELO_TORVANE, GstGLFilter)
G_END_DECLS

struct _GstGLKeloTorvane {
  GstGLFilter parent;
  GLPrivate* priv;
};

G_DEFINE_TYPE(GstGLKeloTorvane, gst_gl_kelo_torvane, GST_TYPE_GL_FILTER)

namespace {

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstGLKeloTorvane* self = GST_GL_KELO_TORVANE(object);
  GST_OBJECT_LOCK(self);
  if (!self->priv->settings.set(kEffectIds, id, value)) G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstGLKeloTorvane* self = GST_GL_KELO_TORVANE(object);
  GST_OBJECT_LOCK(self);
  if (!self->priv->settings.get(kEffectIds, id, value)) G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  GST_OBJECT_UNLOCK(self);
}

// Before the GL work: the plugin file taken (an INIT error here when it is
// missing or unusable, before any context).
gboolean start(GstBaseTransform* trans) {
  GstGLKeloTorvane* self = GST_GL_KELO_TORVANE(trans);
  GLPrivate& d = *self->priv;
  const std::string& path = kgst::elementPluginPath();
  if (!kgst::takePlugin(GST_ELEMENT(self), d.plugin, path)) return FALSE;
  d.restart = false;
  d.lastTime = GST_CLOCK_TIME_NONE;
  d.warnedState = false;
  d.instancesMade = 0;
  GST_INFO_OBJECT(self, "started: plugin %s", path.c_str());
  return GST_BASE_TRANSFORM_CLASS(gst_gl_kelo_torvane_parent_class)->start(trans);
}

gboolean stop(GstBaseTransform* trans) {
  GstGLKeloTorvane* self = GST_GL_KELO_TORVANE(trans);
  const gboolean stopped = GST_BASE_TRANSFORM_CLASS(gst_gl_kelo_torvane_parent_class)->stop(trans);
  self->priv->plugin.close();
  GST_INFO_OBJECT(self, "stopped");
  return stopped;
}

// On the GL thread, once the pipeline's context is known: it must be one the
// plugin can run in.
gboolean glStart(GstGLBaseFilter* base) {
  GstGLKeloTorvane* self = GST_GL_KELO_TORVANE(base);
  GstGLContext* context = base->context;
  const GstGLAPI api = gst_gl_context_get_gl_api(context);
  gint major = 0, minor = 0;
  gst_gl_context_get_gl_version(context, &major, &minor);
  if (!(api & GST_GL_API_OPENGL3) || !gst_gl_context_check_gl_version(context, GST_GL_API_OPENGL3, 4, 1)) {
    const char* kind = (api & GST_GL_API_OPENGL3)  ? "desktop OpenGL %d.%d core profile"
                       : (api & GST_GL_API_OPENGL) ? "desktop OpenGL %d.%d compatibility profile"
                                                   : "OpenGL ES %d.%d";
    gchar* what = g_strdup_printf(kind, major, minor);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("The pipeline's GL context is %s; the FFGL plugin needs desktop OpenGL 4.1 or newer, core "
                       "profile.",
                       what),
                      ("set GST_GL_API=opengl3 (and a platform that gives such a context), or use kelotorvane on "
                       "system memory"));
    g_free(what);
    return FALSE;
  }
  if (!GST_GL_BASE_FILTER_CLASS(gst_gl_kelo_torvane_parent_class)->gl_start(base)) return FALSE;
  GLPrivate& d = *self->priv;
  d.slot = std::make_unique<kgst::GLEffectSlot>(d.plugin.library());
  std::string error;
  if (!d.slot->begin(error)) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("Cannot run the FFGL plugin in the pipeline's GL context: %s.", error.c_str()),
                      (nullptr));
    d.slot.reset();
    return FALSE;
  }
  GST_INFO_OBJECT(self, "in the pipeline's GL context: OpenGL %d.%d core", major, minor);
  return TRUE;
}

// On the GL thread, as the context goes: the instance and its history with it.
void glStop(GstGLBaseFilter* base) {
  GLPrivate& d = *GST_GL_KELO_TORVANE(base)->priv;
  d.slot.reset();
  GST_GL_BASE_FILTER_CLASS(gst_gl_kelo_torvane_parent_class)->gl_stop(base);
}

gboolean sinkEvent(GstBaseTransform* trans, GstEvent* event) {
  GLPrivate& d = *GST_GL_KELO_TORVANE(trans)->priv;
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    GST_DEBUG_OBJECT(trans, "flush: the effect restarts at the next frame");
    d.restart = true;
    d.lastTime = GST_CLOCK_TIME_NONE;
  }
  return GST_BASE_TRANSFORM_CLASS(gst_gl_kelo_torvane_parent_class)->sink_event(trans, event);
}

// Before QoS may drop the buffer: its stream time (else the last time plus a
// frame) and the controlled properties' values at that time.
void beforeTransform(GstBaseTransform* trans, GstBuffer* buffer) {
  GLPrivate& d = *GST_GL_KELO_TORVANE(trans)->priv;
  const GstClockTime t = kgst::bufferStreamTime(trans, buffer, GST_GL_FILTER(trans)->in_info, d.lastTime);
  d.lastTime = t;
  gst_object_sync_values(GST_OBJECT(trans), t);
}

struct GLFrame {
  GstGLKeloTorvane* self;
  unsigned in, out;
  kgst::FrameJob job;
  bool ok = false, made = false;
  std::string error, stateWarning;
};

void frameOnGLThread(GstGLContext*, gpointer data) {
  GLFrame& f = *static_cast<GLFrame*>(data);
  GLPrivate& d = *f.self->priv;
  if (!d.slot) {
    f.error = "The plugin is not running in the pipeline's GL context";
    return;
  }
  f.ok = d.slot->frame(f.in, f.out, f.job, f.error);
  f.made = d.slot->madeInstance();
  f.stateWarning = d.slot->stateWarning();
}

gboolean filterTexture(GstGLFilter* filter, GstGLMemory* in, GstGLMemory* out) {
  GstGLKeloTorvane* self = GST_GL_KELO_TORVANE(filter);
  GLPrivate& d = *self->priv;
  GLFrame f{self, gst_gl_memory_get_texture_id(in), gst_gl_memory_get_texture_id(out), {}, false, false, {}, {}};
  kgst::FrameJob& job = f.job;
  job.seconds = double(d.lastTime) / double(GST_SECOND);
  job.restart = d.restart;
  GST_OBJECT_LOCK(self);
  const kgst::EffectProperties s = d.settings;
  GST_OBJECT_UNLOCK(self);
  s.fill(job);
  job.inLayout.width = uint32_t(GST_VIDEO_INFO_WIDTH(&filter->in_info));
  job.inLayout.height = uint32_t(GST_VIDEO_INFO_HEIGHT(&filter->in_info));
  job.inLayout.alpha = s.alpha;
  job.outLayout = job.inLayout;
  // The properties reach the plugin on the GL thread, with the frame.
  gst_gl_context_thread_add(GST_GL_BASE_FILTER(filter)->context, frameOnGLThread, &f);
  if (!f.ok) {
    GST_ELEMENT_ERROR(self, LIBRARY, FAILED, ("%s.", f.error.c_str()), ("frame at %.6f s", job.seconds));
    return FALSE;
  }
  if (!f.stateWarning.empty() && !d.warnedState) {
    d.warnedState = true;
    GST_ELEMENT_WARNING(self, LIBRARY, FAILED, ("The FFGL plugin left the GL state changed."), ("%s", f.stateWarning.c_str()));
  }
  if (f.made)
    GST_INFO_OBJECT(self, "plugin instance %s at %ux%u, %.6f s", d.instancesMade++ ? "made anew" : "made",
                    job.inLayout.width, job.inLayout.height, job.seconds);
  d.restart = false;
  return TRUE;
}

void finalize(GObject* object) {
  GstGLKeloTorvane* self = GST_GL_KELO_TORVANE(object);
  delete self->priv;
  self->priv = nullptr;
  G_OBJECT_CLASS(gst_gl_kelo_torvane_parent_class)->finalize(object);
}

}  // namespace

static void gst_gl_kelo_torvane_class_init(GstGLKeloTorvaneClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->set_property = setProperty;
  object->get_property = getProperty;
  object->finalize = finalize;
  kgst::installEffectProperties(object, kEffectIds);

  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  const bool usable = kgst::elementTableError().empty();
  const std::string& pluginName = kgst::elementTable().pluginName;
  const std::string longName = usable ? (pluginName.empty() ? std::string("FFGL 2 plugin") : pluginName) + " (GL memory)"
                                      : std::string("Kelo Torvane on GL memory (its plugin file cannot be used)");
  const std::string description =
      usable ? std::string("Runs the FFGL 2 effect plugin Kelo Torvane on RGBA video in GL memory, in the pipeline's "
                           "OpenGL 4.1+ core context")
             : kgst::unusableDescription();
  gst_element_class_set_static_metadata(element, g_intern_string(longName.c_str()), "Filter/Effect/Video/Hardware",
                                        g_intern_string(description.c_str()), "Kelo Torvane developers");
  gst_gl_filter_add_rgba_pad_templates(GST_GL_FILTER_CLASS(klass));

  GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
  trans->start = start;
  trans->stop = stop;
  trans->sink_event = sinkEvent;
  trans->before_transform = beforeTransform;
  GstGLBaseFilterClass* base = GST_GL_BASE_FILTER_CLASS(klass);
  // Any API is accepted here so that gl_start can say what is wrong with it.
  base->supported_gl_api = GstGLAPI(GST_GL_API_OPENGL | GST_GL_API_OPENGL3 | GST_GL_API_GLES1 | GST_GL_API_GLES2);
  base->gl_start = glStart;
  base->gl_stop = glStop;
  GST_GL_FILTER_CLASS(klass)->filter_texture = filterTexture;
}

static void gst_gl_kelo_torvane_init(GstGLKeloTorvane* self) {
  self->priv = new GLPrivate;
}

namespace kgst {
bool registerGLKeloTorvane(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(kelo_gl_debug, "glkelotorvane", 0, "FFGL 2 plugin Kelo Torvane on GL memory");
  return gst_element_register(plugin, "glkelotorvane", GST_RANK_NONE, GST_TYPE_GL_KELO_TORVANE);
}
}  // namespace kgst
