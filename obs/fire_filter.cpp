#include "obs/fire_filter.h"

#include <graphics/graphics.h>

#include <cstring>

#include "host/gl.h"
#include "obs/convert_effect.h"
#include "obs/shared_plugin_file.h"

namespace kobs {

namespace {

// OBS stores this id in saved scene collections, so changing it would cut existing filters off
// from their settings.
constexpr const char* kFilterId = "kelo_torvane_filter";
constexpr const char* kName = "Kelo Torvane";

// Whether OBS's context can run the plugin: OpenGL 4.1 core or later.
// Asked once, on the first frame of the first filter; the answer is logged once.
bool contextUsable() {
  // -1 means not asked yet; 0 and 1 are the remembered answers.
  static int usable = -1;
  if (usable >= 0) return usable == 1;
  std::string why;
  if (gs_get_device_type() != GS_DEVICE_OPENGL) {
    why = "OBS does not draw with OpenGL";
  } else {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // An old context may not know the profile query and raises an error; draining it keeps it from
    // showing up in someone else's check.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Version 4.1 becomes 41 and 3.3 becomes 33, so one comparison covers both numbers.
    if (major * 10 + minor < 41 || !(profile & GL_CONTEXT_CORE_PROFILE_BIT))
      why = "OBS's OpenGL context is " + std::to_string(major) + "." + std::to_string(minor) +
            ((profile & GL_CONTEXT_CORE_PROFILE_BIT) ? " core" : " (not core)") + " and the plugin needs 4.1 core";
  }
  usable = why.empty() ? 1 : 0;
  if (!usable) blog(LOG_WARNING, "[%s] %s: the filter passes the picture through", kName, why.c_str());
  return usable == 1;
}

// The conversion effect, made once per graphics subsystem: libobs keeps every
// effect made from text under a name until the subsystem ends (destroying it
// does not free it), so one per filter would grow with every filter added.
gs_effect_t* convertEffect() {
  static graphics_t* madeFor = nullptr;
  static gs_effect_t* effect = nullptr;
  if (madeFor == gs_get_context()) return effect;  // made, or failed once (logged once)
  char* errors = nullptr;
  effect = gs_effect_create(kConvertEffect, "kelo-torvane-convert.effect", &errors);
  madeFor = gs_get_context();
  if (!effect) blog(LOG_WARNING, "[%s] the conversion effect does not compile: %s", kName, errors ? errors : "");
  bfree(errors);
  return effect;
}

}  // namespace

FireFilter::FireFilter(obs_source_t* source, obs_data_t* settings)
    : source_(source), live_(pluginFile().library(), host::StatePolicy::PutBack) {
  update(settings);
}

// On libobs's destruction thread, before or after obs_module_unload: the
// instance's hold keeps the plugin file until it is released here.
FireFilter::~FireFilter() {
  obs_enter_graphics();
  if (gs_get_context()) {
    releaseInstance();
    gs_texrender_destroy(input_);
    gs_texrender_destroy(pluginIn_);
    gs_texrender_destroy(pluginOut_);
  } else if (held_) {
    // No graphics left to enter: the instance's GL objects went with OBS's
    // context, and FF_DEINSTANTIATE_GL must not run without one.
    if (live_.isLive())
      blog(LOG_WARNING, "[%s] OBS's graphics were gone when the filter %s went: its instance is left", kName,
           obs_source_get_name(source_));
    live_.abandon();
    held_ = false;
    pluginFile().letGo();
  }
  obs_leave_graphics();
}

void FireFilter::update(obs_data_t* settings) {
  std::vector<float> values = valuesFrom(settings, pluginFile().params());
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = std::move(values);
  changed_ = true;
}

void FireFilter::releaseInstance() {
  live_.release();  // FF_DEINSTANTIATE_GL on OBS's framebuffer, its state kept
  sent_.clear();
  if (held_) pluginFile().letGo();
  held_ = false;
}

// The instance at this size, made or resized (the host kit's live instance:
// a refused size passes the picture through until it changes); the
// conversion objects made. The plugin file is held while an instance lives.
bool FireFilter::ready(uint32_t width, uint32_t height) {
  PluginFile& file = pluginFile();
  if (!file.usable() || !contextUsable()) return false;
  if (!effect_) {
    effect_ = convertEffect();
    if (!effect_) return false;
    image_ = gs_effect_get_param_by_name(effect_, "image");
    input_ = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
    pluginIn_ = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
    pluginOut_ = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
  }
  if (!held_) {
    if (!file.hold()) return false;  // the file went with the module and its last instance
    held_ = true;
  }
  // FF_RESIZE and FF_INSTANTIATE_GL make GL objects: OBS's state is kept around them too.
  const bool live = live_.ready(width, height, host::currentTarget());
  if (live_.madeInstance() && !live)  // asked this time: said once per refused size
    blog(LOG_WARNING, "[%s] %s (%s): the filter passes the picture through", kName, live_.error().c_str(),
         obs_source_get_name(source_));
  if (!live_.isLive()) {
    held_ = false;
    file.letGo();
  }
  if (!live) return false;
  if (live_.madeInstance()) {
    startTime_ = obs_get_video_frame_time();
    sent_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    changed_ = true;
  }
  return true;
}

// Only what changed since the last frame, all of it after a new instance.
void FireFilter::sendSettings() {
  std::vector<float> values;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!changed_) return;
    changed_ = false;
    values = pending_;
  }
  const std::vector<Param>& params = pluginFile().params();
  const bool all = sent_.size() != values.size();
  for (size_t i = 0; i < values.size() && i < params.size(); ++i)
    if (all || sent_[i] != values[i]) pluginFile().library().setParameter(live_.instance(), params[i].index, values[i]);
  sent_ = values;
}

void FireFilter::render() {
  obs_source_t* target = obs_filter_get_target(source_);
  const uint32_t width = target ? obs_source_get_base_width(target) : 0;
  const uint32_t height = target ? obs_source_get_base_height(target) : 0;
  if (width == 0 || height == 0 || !ready(width, height)) {
    obs_source_skip_video_filter(source_);
    return;
  }
  const bool srgb = gs_framebuffer_srgb_enabled();
  gs_enable_framebuffer_srgb(false);
  gs_blend_state_push();
  gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
  bool drawn = false;

  gs_texrender_reset(input_);
  if (gs_texrender_begin(input_, width, height)) {
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
    obs_source_skip_video_filter(source_);
    gs_texrender_end(input_);
    gs_texrender_reset(pluginIn_);
    if (gs_texrender_begin(pluginIn_, width, height)) {
      gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
      gs_texture_t* picture = gs_texrender_get_texture(input_);
      gs_effect_set_texture(image_, picture);
      while (gs_effect_loop(effect_, "Premultiply")) gs_draw_sprite(picture, GS_FLIP_V, width, height);
      gs_texrender_end(pluginIn_);
      gs_texrender_reset(pluginOut_);
      if (gs_texrender_begin(pluginOut_, width, height)) {
        GLint fbo = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
        sendSettings();
        const double seconds = double(obs_get_video_frame_time() - startTime_) / 1e9;
        // libobs-opengl's texture object is a pointer to the GL name.
        const GLuint* name = static_cast<const GLuint*>(gs_texture_get_obj(gs_texrender_get_texture(pluginIn_)));
        const FFGLTextureStruct texture{width, height, width, height, name ? *name : 0u};
        // Sampled as FFGL hosts hand their textures over (and as the host
        // library does): linear, clamped at the edges. OBS never samples this
        // texture, so its remembered sampler state stays true; its binding
        // on the active unit is put back.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, texture.Handle);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        drawn = live_.process(&texture, host::GLTarget{unsigned(fbo), width, height}, seconds) == FF_SUCCESS;
        if (!live_.firstViolation().empty() && !warnedState_) {
          warnedState_ = true;
          blog(LOG_WARNING, "[%s] the plugin left the GL state changed (%s): %s", kName, obs_source_get_name(source_),
               live_.firstViolation().c_str());
        }
        gs_texrender_end(pluginOut_);
      }
    }
  }
  gs_blend_state_pop();
  if (drawn) {
    gs_texture_t* out = gs_texrender_get_texture(pluginOut_);
    gs_effect_set_texture(image_, out);
    while (gs_effect_loop(effect_, "Straight")) gs_draw_sprite(out, GS_FLIP_V, width, height);
  } else {
    obs_source_skip_video_filter(source_);
  }
  gs_enable_framebuffer_srgb(srgb);
}

obs_source_info filterInfo() {
  obs_source_info info{};
  info.id = kFilterId;
  info.type = OBS_SOURCE_TYPE_FILTER;
  info.output_flags = OBS_SOURCE_VIDEO;
  info.get_name = [](void*) -> const char* { return kName; };
  info.create = [](obs_data_t* settings, obs_source_t* source) -> void* { return new FireFilter(source, settings); };
  info.destroy = [](void* data) { delete static_cast<FireFilter*>(data); };
  info.update = [](void* data, obs_data_t* settings) { static_cast<FireFilter*>(data)->update(settings); };
  info.video_render = [](void* data, gs_effect_t*) { static_cast<FireFilter*>(data)->render(); };
  info.get_defaults = [](obs_data_t* settings) { setDefaults(settings, pluginFile().params()); };
  info.get_properties = [](void*) -> obs_properties_t* {
    obs_properties_t* props = obs_properties_create();
    const PluginFile& file = pluginFile();
    if (!file.usable()) obs_properties_add_text(props, "kelo_error", file.error().c_str(), OBS_TEXT_INFO);
    addProperties(props, file.params());
    return props;
  };
  return info;
}

}  // namespace kobs
