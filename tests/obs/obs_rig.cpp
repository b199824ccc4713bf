/*
 * Starts libobs headless and lets a test thread ask its graphics thread for one drawn frame at a
 * time and wait for the bytes. A test gives pixels to the picture source with showPicture, then
 * render posts a Request in a single shared slot. drawRequested, which OBS calls in its render
 * cycle, draws the source into an offscreen target, copies the pixels out and wakes the waiting
 * thread. start must have succeeded before a frame is asked for, because it installs that
 * callback, and stop takes the callback away before it frees the graphics objects.
 */
#include "tests/obs/obs_rig.h"

#include <X11/Xlib.h>
#include <obs-module.h>
#include <obs-nix-platform.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/gl.h"

namespace obsrig {

namespace {

// libobs logs from several threads, so the handler and the readers of the list both take this
// lock.
std::mutex logMutex;
std::vector<std::string> logged;

void logHandler(int, const char* format, va_list args, void*) {
  // A message longer than 4095 characters is cut here, so a search in the log sees only its
  // beginning.
  char line[4096];
  vsnprintf(line, sizeof line, format, args);
  std::lock_guard<std::mutex> lock(logMutex);
  logged.emplace_back(line);
}

// One frame asked of the graphics thread and its answer.
struct Request {
  obs_source_t* source = nullptr;
  uint32_t width = 0, height = 0;
  std::function<void()> onGraphics;
  bool pending = false, done = false;
  // OBS's frame time when the frame was asked for: it is drawn in a later
  // cycle of the graphics thread, whose tick has applied every setting given
  // before (libobs defers a video source's update to the next tick).
  uint64_t askedAt = 0;
  Frame frame;
};
// Guards the request pointer and the fields of the Request it points to. drawRequested holds it
// for the whole draw, so render cannot return and end the life of its Request while a frame is
// being drawn into it.
std::mutex requestMutex;
std::condition_variable requestDone;
Request* request = nullptr;

gs_texrender_t* target = nullptr;
gs_stagesurf_t* stage = nullptr;
GLuint probeTexture = 0, probeSampler = 0;

// Raw GL bindings OBS does not know about, on the units the plugin uses: the
// filter must hand them back as they were.
void bindProbes() {
  // Made on first use, when the graphics context is sure to be current, and kept until stop.
  if (!probeTexture) {
    glGenTextures(1, &probeTexture);
    glBindTexture(GL_TEXTURE_2D, probeTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenSamplers(1, &probeSampler);
  }
  // The active unit is saved and put back, so that placing the probes does not itself change the
  // state the source is drawn with.
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int u = 8; u < 16; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, probeTexture);
    glBindSampler(GLuint(u), probeSampler);
  }
  glActiveTexture(GLenum(active));
}

std::string checkAndUnbindProbes() {
  std::string fault;
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int u = 8; u < 16; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    GLint tex = 0, sampler = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    // Only the first unit that differs is reported, but the loop goes on, so the probes are taken
    // off all eight units even after a fault.
    if (fault.empty() && (GLuint(tex) != probeTexture || GLuint(sampler) != probeSampler))
      fault = "unit " + std::to_string(u) + " holds texture " + std::to_string(tex) + " and sampler " +
              std::to_string(sampler) + " after the frame, " + std::to_string(probeTexture) + " and " +
              std::to_string(probeSampler) + " before";
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(GLuint(u), 0);
  }
  glActiveTexture(GLenum(active));
  return fault;
}

void drawRequested(void*, uint32_t, uint32_t) {
  std::unique_lock<std::mutex> lock(requestMutex);
  // A request made at frame time T is passed over while the time is still T. At 25 frames a second
  // it is drawn 40 ms later at the earliest, after the next tick.
  if (!request || !request->pending || obs_get_video_frame_time() <= request->askedAt) return;
  Request& r = *request;
  // Cleared at once, because another cycle may run before the waiting thread wakes, and it must
  // not draw the same request again.
  r.pending = false;
  r.frame.time = obs_get_video_frame_time();
  if (!target) target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
  // A staging surface has a fixed size, so a request of 64x48 after one of 96x54 needs a new one.
  if (stage && (gs_stagesurface_get_width(stage) != r.width || gs_stagesurface_get_height(stage) != r.height)) {
    gs_stagesurface_destroy(stage);
    stage = nullptr;
  }
  if (!stage) stage = gs_stagesurface_create(r.width, r.height, GS_RGBA);
  // Without the reset, gs_texrender_begin refuses a target that has already been drawn.
  gs_texrender_reset(target);
  gs_blend_state_push();
  // One and zero write the source's colour and alpha as they come, not blended with the cleared
  // target.
  gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
  if (gs_texrender_begin(target, r.width, r.height)) {
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, float(r.width), 0.0f, float(r.height), -100.0f, 100.0f);
    bindProbes();
    obs_source_video_render(r.source);
    r.frame.stateFault = checkAndUnbindProbes();
    gs_texrender_end(target);
  }
  gs_blend_state_pop();
  gs_stage_texture(stage, gs_texrender_get_texture(target));
  uint8_t* data = nullptr;
  uint32_t linesize = 0;
  if (gs_stagesurface_map(stage, &data, &linesize)) {
    r.frame.rgba.resize(size_t(r.width) * r.height * 4);
    // Copied row by row, since a mapped row may be longer than width * 4 bytes; the result is
    // tightly packed.
    for (uint32_t y = 0; y < r.height; ++y)
      std::memcpy(&r.frame.rgba[size_t(y) * r.width * 4], data + size_t(y) * linesize, size_t(r.width) * 4);
    gs_stagesurface_unmap(stage);
  }
  // Runs with the graphics context current and requestMutex held, so the callback must not call
  // render, which would wait for that same lock.
  if (r.onGraphics) r.onGraphics();
  r.done = true;
  requestDone.notify_all();
}

// The picture source.
struct Pictures {
  uint32_t width = 0, height = 0;
  std::mutex mutex;
  std::vector<uint8_t> rgba;
  bool changed = false;
  gs_texture_t* texture = nullptr;
  uint32_t textureWidth = 0, textureHeight = 0;
};

void drawPicture(void* data, gs_effect_t*) {
  auto* p = static_cast<Pictures*>(data);
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    // Until the first showPicture nothing is drawn, and the target stays transparent black.
    if (p->rgba.empty()) return;
    if (p->texture && (p->textureWidth != p->width || p->textureHeight != p->height)) {
      gs_texture_destroy(p->texture);
      p->texture = nullptr;
    }
    // A new texture takes the pixels as it is created; an existing one of the right size is
    // refilled only when a new picture has come.
    if (!p->texture) {
      const uint8_t* planes[1] = {p->rgba.data()};
      p->texture = gs_texture_create(p->width, p->height, GS_RGBA_UNORM, 1, planes, GS_DYNAMIC);
      p->textureWidth = p->width;
      p->textureHeight = p->height;
    } else if (p->changed) {
      gs_texture_set_image(p->texture, p->rgba.data(), p->width * 4, false);
    }
    p->changed = false;
  }
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), p->texture);
  while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(p->texture, 0, p->width, p->height);
}

}  // namespace

bool start(uint32_t fps, std::string& error) {
  // Set before anything else, so that the lines of the startup itself are kept too.
  base_set_log_handler(logHandler, nullptr);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = "no X display (run under Xvfb)";
    return false;
  }
  // The platform and display must be known before obs_startup.
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  if (!obs_startup("en-US", nullptr, nullptr)) {
    error = "obs_startup failed";
    return false;
  }
  obs_video_info ovi{};
  ovi.graphics_module = "libobs-opengl";
  ovi.fps_num = fps;
  ovi.fps_den = 1;
  // The size of OBS's own canvas does not limit the pictures: drawRequested uses a target of the
  // size each request names.
  ovi.base_width = ovi.output_width = 64;
  ovi.base_height = ovi.output_height = 36;
  ovi.output_format = VIDEO_FORMAT_RGBA;
  ovi.colorspace = VIDEO_CS_SRGB;
  ovi.range = VIDEO_RANGE_FULL;
  ovi.scale_type = OBS_SCALE_BILINEAR;
  ovi.gpu_conversion = true;
  if (const int r = obs_reset_video(&ovi); r != OBS_VIDEO_SUCCESS) {
    error = "obs_reset_video answered " + std::to_string(r);
    return false;
  }
  obs_add_main_render_callback(drawRequested, nullptr);
  return true;
}

void stop() {
  // Removed first, so that no later cycle draws with the objects destroyed below. They need the
  // graphics context, which obs_shutdown takes down.
  obs_remove_main_render_callback(drawRequested, nullptr);
  obs_enter_graphics();
  gs_texrender_destroy(target);
  gs_stagesurface_destroy(stage);
  target = nullptr;
  stage = nullptr;
  if (probeTexture) glDeleteTextures(1, &probeTexture);
  if (probeSampler) glDeleteSamplers(1, &probeSampler);
  probeTexture = probeSampler = 0;
  obs_leave_graphics();
  obs_shutdown();
}

std::vector<std::string> logLines() {
  // Returns a copy, so callers can search it while other threads go on logging.
  std::lock_guard<std::mutex> lock(logMutex);
  return logged;
}

std::vector<std::string> linesWith(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : logLines())
    if (l.find(text) != std::string::npos) out.push_back(l);
  return out;
}

bool openModule(const std::string& binary, const std::string& data, std::string& error) {
  obs_module_t* module = nullptr;
  const int r = obs_open_module(&module, binary.c_str(), data.c_str());
  if (r != MODULE_SUCCESS) {
    error = "obs_open_module(" + binary + ") answered " + std::to_string(r);
    return false;
  }
  // Opening only loads the binary; this call runs the module's load function, where it registers
  // its sources.
  if (!obs_init_module(module)) {
    error = "obs_init_module(" + binary + ") failed";
    return false;
  }
  return true;
}

void registerPictureSource() {
  static obs_source_info info = [] {
    obs_source_info i{};
    i.id = "kelo_test_pictures";
    i.type = OBS_SOURCE_TYPE_INPUT;
    // With custom draw, OBS calls drawPicture outside any effect, and it runs its own effect loop.
    i.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    i.get_name = [](void*) -> const char* { return "Test pictures"; };
    i.create = [](obs_data_t* settings, obs_source_t*) -> void* {
      auto* p = new Pictures;
      p->width = uint32_t(obs_data_get_int(settings, "width"));
      p->height = uint32_t(obs_data_get_int(settings, "height"));
      return p;
    };
    i.destroy = [](void* data) {
      auto* p = static_cast<Pictures*>(data);
      // A source may be destroyed on a thread without the graphics context, so it is entered
      // before the texture is freed.
      obs_enter_graphics();
      gs_texture_destroy(p->texture);
      obs_leave_graphics();
      delete p;
    };
    i.get_width = [](void* data) {
      auto* p = static_cast<Pictures*>(data);
      std::lock_guard<std::mutex> lock(p->mutex);
      return p->width;
    };
    i.get_height = [](void* data) {
      auto* p = static_cast<Pictures*>(data);
      std::lock_guard<std::mutex> lock(p->mutex);
      return p->height;
    };
    i.video_render = drawPicture;
    return i;
  }();
  obs_register_source(&info);
}

// The caller owns the returned reference and must release it. The size given here holds until
// showPicture gives another.
obs_source_t* makePictureSource(const char* name, uint32_t width, uint32_t height) {
  obs_data_t* settings = obs_data_create();
  obs_data_set_int(settings, "width", width);
  obs_data_set_int(settings, "height", height);
  obs_source_t* s = obs_source_create("kelo_test_pictures", name, settings, nullptr);
  obs_data_release(settings);
  return s;
}

// The source must come from makePictureSource, as its data is cast to Pictures, and rgba must hold
// width * height * 4 bytes. A zero width or height keeps the earlier size. Size and pixels change
// under one lock, so no draw pairs a new size with old pixels.
void showPicture(obs_source_t* source, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  auto* p = static_cast<Pictures*>(obs_obj_get_data(source));
  std::lock_guard<std::mutex> lock(p->mutex);
  if (width && height) p->width = width, p->height = height;
  p->rgba = rgba;
  p->changed = true;
}

// Blocks until the frame is drawn. There is one slot for requests, so only one thread may call
// this at a time, and never the graphics thread, which would wait for itself. After a timeout the
// frame has no pixels and stateFault says why.
Frame render(obs_source_t* source, uint32_t width, uint32_t height, const std::function<void()>& onGraphics) {
  Request r;
  r.source = source;
  r.width = width;
  r.height = height;
  r.onGraphics = onGraphics;
  r.askedAt = obs_get_video_frame_time();
  r.pending = true;
  std::unique_lock<std::mutex> lock(requestMutex);
  request = &r;
  // A frame takes well under a second; a minute means the graphics thread is gone.
  if (!requestDone.wait_for(lock, std::chrono::seconds(60), [&] { return r.done; }))
    r.frame.stateFault = "the graphics thread drew no frame within 60 s";
  // The Request lives on this stack, so the pointer is cleared under the lock before returning.
  request = nullptr;
  return std::move(r.frame);
}

}  // namespace obsrig
