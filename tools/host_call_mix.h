// The hostile host's call mix: a stream of random and adversarial plugMain
// calls (every code from 0 to 100, live, released and never-made instances,
// null and malformed records, frame records naming textures and framebuffers
// that are not there, extreme viewports, NaN and infinite values), each
// checked afterwards for a pending GL error and the context's default state
// with the host's framebuffer and viewport. Its choices come from `Engine`, a
// random bit generator: seeded for kelo_fuzz, the fuzzer's bytes for the
// coverage-guided harness (tests/fuzz/host_calls_fuzzer.cpp).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/gl_context.h"
#include "host/gl_state.h"
#include "host/host_gl_objects.h"
#include "host/plugin_library.h"

namespace host_fuzz {

constexpr uint32_t kOutW = 48, kOutH = 32;  // the host's framebuffer and viewport

// Call setUp() once with a GL context current, then step() repeatedly, then tearDown(). Every
// choice draws from rng_, so adding, removing or reordering a draw changes the whole call sequence
// that a given seed or fuzzer input produces.
template <class Engine>
class HostCallMix {
 public:
  HostCallMix(const host::PluginLibrary& lib, Engine engine) : lib_(lib), rng_(std::move(engine)) {}

  bool setUp() {
    if (!output_.create(kOutW, kOutH)) return false;
    // Inputs the host may hand over: good pictures of a few sizes, and a
    // texture whose allocation is larger than its picture.
    const uint32_t sizes[][2] = {{kOutW, kOutH}, {8, 128}, {64, 4}, {1, 1}};
    for (const auto& s : sizes) {
      inputs_.emplace_back(new host::InputTexture);
      std::vector<uint8_t> px(static_cast<size_t>(s[0]) * s[1] * 4);
      for (auto& b : px) b = uint8_t(rng_());
      // The allocation is three texels wider and two taller than the picture: the 1x1 picture sits
      // in 4x3.
      inputs_.back()->upload(s[0], s[1], px, s[0] + 3, s[1] + 2);
    }
    // Names that are not a usable 2D texture or framebuffer.
    GLuint name = 0;
    glGenTextures(1, &name);
    // glGenTextures only reserves a name; the first bind creates the object, so the delete below
    // leaves a name that once was a real texture.
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    deletedTexture_ = name;
    glGenTextures(1, &cubeTexture_);
    // The first bind fixes the name's target for good, so binding it later as GL_TEXTURE_2D is a
    // GL error.
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeTexture_);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &name);
    deletedFramebuffer_ = name;
    bindHost();
    // The starting state must already pass the check step() makes, or the first plugin call would
    // be blamed for it.
    return host::stateViolations(output_.fbo(), viewport()).empty();
  }

  // Needs the context still current. Instances go first, while the textures and framebuffer they
  // were handed still exist. The counters are kept, so summary() still works afterwards.
  void tearDown() {
    for (FFInstanceID id : live_) lib_.deinstantiate(id);
    live_.clear();
    glDeleteTextures(1, &cubeTexture_);
    inputs_.clear();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    output_.release();
  }

  // One call; false with `fault` set when the plugin broke the contract.
  bool step(std::string& fault) {
    // Bound anew for each call, so that a framebuffer or viewport changed by an earlier call is
    // not counted against this one.
    bindHost();
    const uint32_t code = pickCode();
    FFInstanceID who = pickInstance(code);
    std::string what = "code " + std::to_string(code);
    // The records live until step() returns, which covers the call and no more.
    Scratch s;
    // Also extends `what`, so a fault names the call with its values, in the form "code N viewport
    // 33x1: ...".
    FFMixed input = makeInput(code, who, s, what);
    const FFMixed result = lib_.call(code, input, who);
    ++calls_;
    // Runs before the state check, so an instance made by a faulting call is still tracked and
    // released later. Any release it makes to keep the slot limit is covered by the same check and
    // reported under this call.
    afterCall(code, who, result);
    const auto violations = host::stateViolations(output_.fbo(), viewport());
    if (!violations.empty()) {
      fault = what + ": " + host::describe(violations);
      return false;
    }
    return true;
  }

  // Refused frames are derived: frames_ is counted when the input is built, framesDrawn_ when the
  // call succeeds. The casts match %llu whatever type uint64_t is on the platform.
  void summary(std::FILE* out, const char* who = "kelo_fuzz") const {
    std::fprintf(out, "%s: %llu calls, %llu instantiations (%llu refused), %llu frames (%llu drawn, %llu refused), "
                      "%llu parameter sets\n",
                 who, (unsigned long long)calls_, (unsigned long long)instantiations_, (unsigned long long)refusedInstances_,
                 (unsigned long long)frames_, (unsigned long long)framesDrawn_,
                 (unsigned long long)(frames_ - framesDrawn_), (unsigned long long)parameterSets_);
  }

 private:
  // Storage for the records of one call: everything a pointer input points at.
  struct Scratch {
    FFGLViewportStruct viewport{};
    FFGLTextureStruct texture{};
    FFGLTextureStruct* list[1] = {nullptr};
    ProcessOpenGLStruct frame{};
    FFSetParameterRecord set{};
    FFGetRangeRecord range{};
    FFElementRecord element{};
    FFGetStringRecord string{};
    char buffer[64] = {};
    FFThumbnailRecord thumbnail{};
    FFBeatInfoRecord beat{};
    FFHostInfoRecord hostInfo{};
    FFParamEventsRecord events{};
    FFParamEvent eventList[8] = {};
    FFSetElementRecord setElement{};
    double time = 0.0;
  };

  // Must describe the same rectangle that bindHost() sets, since the state check compares against
  // it.
  host::Viewport viewport() const { return host::Viewport{0, 0, int(kOutW), int(kOutH)}; }
  void bindHost() {
    glBindFramebuffer(GL_FRAMEBUFFER, output_.fbo());
    glViewport(0, 0, GLsizei(kOutW), GLsizei(kOutH));
  }

  // A number from 0 to n - 1; n must not be 0, so callers test a list for emptiness before
  // indexing with it.
  uint32_t below(uint32_t n) { return uint32_t(rng_() % n); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }

  uint32_t pickCode() {
    // Mostly the calls a host makes every frame, often enough instantiation
    // and release, and now and then any code at all.
    const uint32_t r = below(100);
    // The bounds are cumulative: 30% frames, 15% parameters, 5% instantiations, 4% releases, 6%
    // resizes, 5% times; the remaining 35% pick evenly from 0 to 100.
    if (r < 30) return FF_PROCESS_OPENGL;
    if (r < 45) return FF_SET_PARAMETER;
    if (r < 50) return FF_INSTANTIATE_GL;
    if (r < 54) return FF_DEINSTANTIATE_GL;
    if (r < 60) return FF_RESIZE;
    if (r < 65) return FF_SET_TIME;
    return below(101);
  }

  // With live and released instances at hand the odds are 80% live, 8% released, 6% null, 6% never
  // made. An empty list passes its share on to the next choice: with both empty, null gets 94%.
  FFInstanceID pickInstance(uint32_t code) {
    if (code == FF_INSTANTIATE_GL) return nullptr;
    const uint32_t r = below(100);
    if (!live_.empty() && r < 80) return live_[below(uint32_t(live_.size()))];
    if (!released_.empty() && r < 88) return released_[below(uint32_t(released_.size()))];
    if (r < 94) return nullptr;
    return &neverMade_;  // a pointer the plugin never handed out
  }

  // Half the values are special ones, a quarter lie around the 0..1 range, and a quarter are
  // arbitrary bit patterns, which can again be NaN, infinite or denormal.
  float hostileFloat() {
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(), 0.0f, -0.0f, 1.0f, 1e30f, -1e30f};
    if (chance(0.5)) return special[below(sizeof special / sizeof special[0])];
    if (chance(0.5)) return std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng_);
    uint32_t bits = uint32_t(rng_());
    return host::floatFromBits(bits);
  }

  // Half the sizes come from the list, whose last two entries turn negative when converted to
  // GLsizei. The others are mostly 1 to 96, and one in five of them is 1 to 4096.
  uint32_t hostileSize() {
    const uint32_t special[] = {0, 1, 2, 8, 16, 33, 480, 1080, 16384, 16385, 65536, 69906, 33554432,
                                0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    if (chance(0.5)) return special[below(sizeof special / sizeof special[0])];
    return 1 + below(chance(0.8) ? 96 : 4096);
  }

  // Four in five fall in 0..23; the others are any 32-bit value.
  uint32_t hostileIndex() { return chance(0.8) ? below(24) : uint32_t(rng_()); }

  // Builds the argument for `code` inside s and returns a pointer to it, so s must outlive the
  // plugin call. Frames and parameter sets are counted here, before the plugin has answered and
  // even when the record is then withheld.
  FFMixed makeInput(uint32_t code, FFInstanceID who, Scratch& s, std::string& what) {
    FFMixed m;
    // Clears the whole pointer-sized value first, as UIntValue fills only 32 bits of it.
    m.PointerValue = nullptr;
    // Drawn for every code, but it matters only to those whose input goes through pointer(). The
    // record is still filled in and described, so a fault text can list values the plugin did not
    // receive, followed by "with a null record".
    const bool nullRecord = chance(0.03);
    auto pointer = [&](void* p) {
      if (nullRecord) {
        what += " with a null record";
        return m;
      }
      m.PointerValue = p;
      return m;
    };
    switch (code) {
      case FF_INSTANTIATE_GL:
      case FF_RESIZE: {
        const bool sane = chance(0.6);
        // The origin is drawn apart from the size, so even a sane size of 1..96 can come with a
        // hostile x or y.
        s.viewport = FFGLViewportStruct{chance(0.9) ? 0 : hostileSize(), chance(0.9) ? 0 : hostileSize(),
                                        sane ? 1 + below(96) : hostileSize(), sane ? 1 + below(96) : hostileSize()};
        what += " viewport " + std::to_string(s.viewport.width) + "x" + std::to_string(s.viewport.height);
        return pointer(&s.viewport);
      }
      case FF_PROCESS_OPENGL: {
        ++frames_;
        host::InputTexture& in = *inputs_[below(uint32_t(inputs_.size()))];
        s.texture = FFGLTextureStruct{in.width(), in.height(), in.hardwareWidth(), in.hardwareHeight(), in.handle()};
        s.list[0] = &s.texture;
        // A valid frame: one input with its true sizes, drawn into the host's framebuffer. About
        // 30% of frames are then spoiled.
        s.frame = ProcessOpenGLStruct{1, s.list, output_.fbo()};
        if (chance(0.3)) spoilFrame(s, what);
        what += " frame " + std::to_string(s.texture.Width) + "x" + std::to_string(s.texture.Height) + " in " +
                std::to_string(s.texture.HardwareWidth) + "x" + std::to_string(s.texture.HardwareHeight) +
                " texture " + std::to_string(s.texture.Handle) + " host fbo " + std::to_string(s.frame.HostFBO);
        return pointer(&s.frame);
      }
      case FF_SET_PARAMETER: {
        ++parameterSets_;
        const float v = hostileFloat();
        s.set.index = hostileIndex();
        // The float travels as its raw bits in the integer member, so a NaN arrives with its exact
        // pattern.
        s.set.value.UIntValue = host::bitsFromFloat(v);
        what += " parameter " + std::to_string(s.set.index) + " = " + std::to_string(v);
        return pointer(&s.set);
      }
      case FF_SET_TIME:
        // Usually a clock that advances 1/60 per call, so call 120 gives 2.0; otherwise 10% NaN,
        // 5% infinity and 5% a huge negative time.
        s.time = chance(0.8) ? double(calls_) / 60.0
                             : (chance(0.5) ? std::numeric_limits<double>::quiet_NaN()
                                            : (chance(0.5) ? std::numeric_limits<double>::infinity() : -1e300));
        what += " time " + std::to_string(s.time);
        return pointer(&s.time);
      case FF_SET_BEATINFO:
        s.beat = FFBeatInfoRecord{hostileFloat(), hostileFloat()};
        return pointer(&s.beat);
      case FF_SET_HOSTINFO:
        // String literals outlive the Scratch record, so these pointers stay valid after the call.
        s.hostInfo = FFHostInfoRecord{chance(0.5) ? "Fuzz Host" : nullptr, chance(0.5) ? "0.1" : nullptr};
        return pointer(&s.hostInfo);
      case FF_GET_RANGE:
        s.range.index = hostileIndex();
        return pointer(&s.range);
      case FF_GET_PARAMETER_ELEMENT_NAME:
      case FF_GET_PARAMETER_ELEMENT_VALUE:
        s.element = FFElementRecord{hostileIndex(), chance(0.8) ? below(16) : uint32_t(rng_())};
        return pointer(&s.element);
      case FF_GET_PARAM_GROUP:
      case FF_GET_PARAM_DISPLAY_NAME:
        s.string.index = hostileIndex();
        // The stated room runs from 0 to the full 64 bytes, never more than the buffer has, so a
        // plugin that respects it cannot write past the end.
        s.string.buffer = FFStringBuffer{s.buffer, below(sizeof s.buffer + 1)};
        return pointer(&s.string);
      case FF_GET_THUMBNAIL:
        return pointer(&s.thumbnail);
      case FF_GET_PARAMETER_EVENTS:
        // The count is 0 to 8, the length of eventList; a null list can come with a count above 0.
        s.events = FFParamEventsRecord{below(9), chance(0.5) ? s.eventList : nullptr};
        return pointer(&s.events);
      case FF_SET_PARAMETER_ELEMENT_VALUE:
        s.setElement = FFSetElementRecord{hostileIndex(), below(16), FFMixed{host::bitsFromFloat(hostileFloat())}};
        return pointer(&s.setElement);
      default:
        // Every other code takes an integer (or nothing): any value at all.
        (void)who;
        m.UIntValue = chance(0.5) ? below(32) : uint32_t(rng_());
        return m;
    }
  }

  // Breaks one aspect of a valid frame. It runs before the caller describes the frame, so changed
  // sizes and names show up there; the first three cases would not, and add their own words.
  void spoilFrame(Scratch& s, std::string& what) {
    switch (below(9)) {
      case 0: s.frame.numInputTextures = 0; what += " no inputs"; break;
      case 1: s.frame.inputTextures = nullptr; what += " no input list"; break;
      case 2: s.list[0] = nullptr; what += " null input"; break;
      // Either a texture name already deleted or a number far above the few names this class
      // generates.
      case 3: s.texture.Handle = chance(0.5) ? deletedTexture_ : 900000 + below(1000); break;
      case 4: s.texture.Handle = cubeTexture_; break;
      case 5: s.texture.HardwareWidth = hostileSize(); break;
      case 6: s.texture.HardwareHeight = hostileSize(); break;
      case 7: s.frame.HostFBO = chance(0.5) ? deletedFramebuffer_ : 800000 + below(1000); break;
      // The allocation size is left alone, so the picture can claim to be larger than the texture
      // holding it.
      default: s.texture.Width = hostileSize(); s.texture.Height = hostileSize(); break;
    }
  }

  // Keeps the instance lists and counters in step with what the plugin answered; pickInstance()
  // relies on the lists for its next choice.
  void afterCall(uint32_t code, FFInstanceID who, FFMixed result) {
    if (code == FF_INSTANTIATE_GL) {
      ++instantiations_;
      // Null and 0xFFFFFFFF both mean refusal. The latter has only its low 32 bits set, so in a
      // 64-bit process it is not the all-ones pointer.
      if (result.PointerValue && result.PointerValue != reinterpret_cast<void*>(uintptr_t(0xFFFFFFFFu))) {
        live_.push_back(result.PointerValue);
        // A host keeps a handful of slots: release the oldest beyond four.
        if (live_.size() > 4) {
          // The fifth instance pushes out the first. Its address moves to released_, where later
          // calls can pick it as a stale instance.
          lib_.deinstantiate(live_.front());
          released_.push_back(live_.front());
          live_.erase(live_.begin());
        }
      } else {
        ++refusedInstances_;
      }
    } else if (code == FF_DEINSTANTIATE_GL && result.UIntValue == FF_SUCCESS) {
      // Only an id found in live_ moves to released_; a success reported for a null, stale or
      // never-made instance changes neither list.
      for (size_t i = 0; i < live_.size(); ++i)
        if (live_[i] == who) {
          released_.push_back(who);
          live_.erase(live_.begin() + long(i));
          break;
        }
    } else if (code == FF_PROCESS_OPENGL && result.UIntValue == FF_SUCCESS) {
      ++framesDrawn_;
    }
    // A released address may come back for a new instance: then it is live.
    for (size_t i = 0; i < released_.size(); ++i)
      for (FFInstanceID id : live_)
        if (released_[i] == id) released_[i] = &neverMade_;
  }

  // Held by reference: the library must outlive this object.
  const host::PluginLibrary& lib_;
  Engine rng_;
  host::HostFramebuffer output_;
  std::vector<std::unique_ptr<host::InputTexture>> inputs_;
  // Only the cube map is still owned and needs deleting; the other two are names whose objects
  // setUp() has already deleted.
  GLuint deletedTexture_ = 0, cubeTexture_ = 0, deletedFramebuffer_ = 0;
  // live_ is in order of creation, oldest first. released_ does not shrink: an entry whose address
  // comes back to life is overwritten with &neverMade_, so a live instance is not picked as a
  // released one.
  std::vector<FFInstanceID> live_, released_;
  // Only its address is used, as an instance pointer that did not come from the plugin.
  int neverMade_ = 0;
  uint64_t calls_ = 0, instantiations_ = 0, refusedInstances_ = 0, frames_ = 0, framesDrawn_ = 0, parameterSets_ = 0;
};

}  // namespace host_fuzz
