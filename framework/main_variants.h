// Main-program variants. llvmpipe, like any GPU, pays for both sides of every
// `if`, so code that the parameter state switches off (the studio relief, the
// motion reveal, the inertia path not taken, an effect's unselected ramps)
// still costs its full price in the general program. A variant is the same
// text with #defines that leave that code out, so for the state it was made
// for it draws the same pixels.
//
// A live show must never stall on a parameter change: the general program
// keeps drawing while the variant for a new state is compiled, which starts
// only once the state has held for a few frames and runs on the driver's
// threads where it has GL_KHR_parallel_shader_compile. Variants are shared
// through the program cache and bounded per instance and per context.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdk/ffglex_shader.h"
#include "sdk/ffglqs_params.h"

namespace fxvariants {

// One parameter an effect declares as deciding which code of its text runs.
struct EffectSwitch {
  enum Rule {
    // `define` is set (no value) while the value is at or below `threshold`:
    // the text leaves out the code that only runs above it.
    OffAtOrBelow,
    // `define` is set to int(value + 0.5), as the text would round it, while
    // that lies in 0..count-1; any other value keeps the general program.
    Index,
  };
  std::string param;
  std::string define;
  Rule rule = OffAtOrBelow;
  float threshold = 0.0f;
  int count = 0;
};

constexpr int kMaxSwitches = 8;
constexpr int8_t kUndecided = -1;  // this frame's value has no variant

// The framework's switches first, then the effect's in declaration order.
// kCellFetch: a variant of the program that fetches the cell pre-pass's cells
// (its text comes with its own define).
enum FrameworkSwitch { kRelief = 0, kReveal, kInertiaPath, kCellFetch, kFrameworkSwitches };
enum InertiaPath : int8_t { kInertiaOff = 0, kInertiaDisc = 1, kInertiaField = 2 };

struct Key {
  std::array<int8_t, kMaxSwitches> values{};
  bool operator==(const Key& o) const { return values == o.values; }
  bool operator!=(const Key& o) const { return !(*this == o); }
  // Whether a variant can serve this state (no switch undecided).
  bool decided() const;
};

// The effect switch's key value for a parameter value.
int8_t effectSwitchValue(const EffectSwitch& s, float value);

// The #define lines of a key's variant, one per line.
std::string definesFor(const Key& key, const std::vector<EffectSwitch>& effectSwitches);

// Every key whose switch k takes any value of `choices[k]` (switches past the
// list stay 0): the key space of an effect, for checks of every variant.
std::vector<Key> everyKey(const std::vector<std::vector<int8_t>>& choices);

// The values an effect switch's key value can take.
std::vector<int8_t> effectSwitchValues(const EffectSwitch& s);

class MainVariants {
 public:
  // A state must hold this many frames before its variant is compiled, so a
  // fader moving through values does not compile a program per frame.
  static constexpr int kHoldFrames = 3;
  // Variants one instance keeps; the least recently drawn one makes room.
  static constexpr size_t kSlots = 4;
  // Variant slots all instances on one GL context may hold together.
  static constexpr int kContextLimit = 12;

  using FragmentText = std::function<std::string(const Key&)>;

  MainVariants() = default;
  ~MainVariants();
  MainVariants(const MainVariants&) = delete;
  MainVariants& operator=(const MainVariants&) = delete;

  // The program to draw this frame's key with: its variant when linked, else
  // the general program. Begins at most one compile, never waits for one.
  ffglex::FFGLShader& select(const Key& key, ffglex::FFGLShader& general, const char* vertexText,
                             const FragmentText& fragmentFor);
  // Releases every variant (GL context current).
  void release();

  bool enabled = true;  // off: always the general program

 private:
  struct Slot {
    Key key;
    bool used = false;    // holds a program or a compile
    bool failed = false;  // the variant did not compile: keep the general program for this key
    uint64_t lastDrawn = 0;
    void* context = nullptr;
    ffglex::FFGLShader program;
    // Empty again, its program already released.
    void reset(void* keptContext) {
      key = Key{};
      used = failed = false;
      lastDrawn = 0;
      context = keptContext;
    }
  };
  Slot* find(const Key& key);
  Slot* slotForNewVariant();
  void freeSlot(Slot& slot);
  void pollPending();

  std::array<Slot, kSlots> slots_;
  Key held_;
  int heldFrames_ = 0;
  uint64_t frame_ = 0;
};

}  // namespace fxvariants
