// libobs started headless for tests and benches: the X11 display Xvfb gives,
// OpenGL through libobs-opengl, and only the modules a test names, opened one
// by one (obs_load_all_modules aborts here: a system module needs Qt).
//
// Frames are rendered on OBS's graphics thread, inside a main render callback,
// so OBS's frame time cannot move while one is drawn: the time the filter
// reads is the time the rig records with the frame.
#pragma once
#include <obs.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace obsrig {

// Starts libobs (once per process) at `fps`; false with the reason in `error`.
bool start(uint32_t fps, std::string& error);
void stop();

// Every line OBS has logged since start (our filter's and libobs's own).
std::vector<std::string> logLines();
// Lines holding `text`.
std::vector<std::string> linesWith(const std::string& text);

// Opens and initialises one module; false with the reason.
bool openModule(const std::string& binary, const std::string& data, std::string& error);

// A source of known pictures ("kelo_test_pictures"): it draws whatever
// picture was last handed to it, straight alpha, top row first, exactly
// (an RGBA UNORM texture through OBS's default effect at 1:1).
void registerPictureSource();
obs_source_t* makePictureSource(const char* name, uint32_t width, uint32_t height);
// `width` and `height`, when not 0, are the source's new size.
void showPicture(obs_source_t* source, const std::vector<uint8_t>& rgba, uint32_t width = 0, uint32_t height = 0);

struct Frame {
  std::vector<uint8_t> rgba;  // straight alpha, top row first, width * height * 4
  uint64_t time = 0;          // OBS's frame time when it was drawn (ns)
  std::string stateFault;     // a texture binding OBS believes in that the frame changed (empty: none)
};

// Renders `source` once on the graphics thread into an RGBA UNORM target
// (blending off, so the bytes are the source's own) and reads it back.
// `onGraphics`, when given, runs on the graphics thread after the read.
Frame render(obs_source_t* source, uint32_t width, uint32_t height,
             const std::function<void()>& onGraphics = nullptr);

}  // namespace obsrig
