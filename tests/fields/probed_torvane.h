// The Torvane effect in-process behind plugMain, with a look inside after the
// fields stage: a test reads (or replaces) the field state there, while the
// host drives frames as it would the built plugin.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "effects/torvane/visk_torvane.h"
#include "host/plugin_library.h"

namespace fieldtest {

class ProbedTorvane : public VISK_Torvane {
 public:
  using Probe = std::function<void(ProbedTorvane&)>;
  // `readsMotion`: behaves as an effect whose text samples the motion field.
  ProbedTorvane(Probe probe, bool readsMotion) : probe_(std::move(probe)) { effectReadsMotion = readsMotion; }
  void afterFields() override {
    if (probe_) probe_(*this);
  }

  fxfields::FieldSet& fieldSet() { return fields; }
  fxfields::FieldPrograms& programs() { return fieldPrograms; }
  const ffglex::FFGLScreenQuad& screenQuad() const { return quad; }
  float frameStep() const { return frameDt; }
  float param(const char* name) const { return paramValue(name); }

 private:
  Probe probe_;
};

// plugMain creates ProbedTorvane(probe) from now on; `library` is attached to
// the in-process entry points.
void useProbedTorvane(host::PluginLibrary& library, ProbedTorvane::Probe probe, bool readsMotion = false);

// An RGBA8 picture, premultiplied, bottom row first.
using Pixels = std::vector<uint8_t>;

// A moving scene: a bright disc crossing a dim gradient, opaque.
Pixels movingScene(int w, int h, int frame);

// Host parameter changes at a frame: (frame, parameter index, value).
struct ParamChange {
  int frame;
  uint32_t index;
  float value;
};

// Opens one slot of w x h, applies the changes due at each frame before it,
// draws frames firstFrame .. firstFrame + frames - 1 of `scene` a 60th of a
// second apart and returns every output. Fails the test on any host-visible
// violation.
std::vector<Pixels> renderFrames(host::PluginLibrary& library, int w, int h, int frames,
                                 const std::vector<ParamChange>& changes, int firstFrame = 0,
                                 const std::function<Pixels(int, int, int)>& scene = movingScene);

// Host indices of the framework parameters these tests set.
constexpr uint32_t kMotionMode = 7, kStudio3D = 11, kDebris = 12, kMaterial = 15, kInertia = 17, kScope = 18;

}  // namespace fieldtest
