// The default GL state a plugin must hand back after every call: the contract
// hosts check in debug builds. Used by the headless host after each call.
#pragma once
#include <string>
#include <vector>

namespace host {

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Viewport& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

Viewport currentViewport();

// Lists every deviation from the default state, plus framebuffer bindings other
// than `fbo` (draw and read) and a viewport other than `viewport`. Empty: all good.
std::vector<std::string> stateViolations(unsigned fbo, const Viewport& viewport);

// Joined for a test message.
std::string describe(const std::vector<std::string>& violations);

}  // namespace host
