/*
 * Picks the program for each frame's main draw: a specialised variant when one is linked, else the
 * general program. MainVariants::select counts how long the key has held, polls running compiles,
 * looks the key up in the slots and, when it is missing, may take a slot and begin a compile.
 * Slots are also counted per GL context in a process-wide map behind a mutex, so a released slot
 * must return its reservation. The free functions turn parameter values into keys, and keys into
 * #define lines.
 */
#include "framework/main_variants.h"

#include <map>
#include <mutex>

#include "platform/platform.h"

namespace fxvariants {

namespace {

// Variant slots in use per GL context, over all instances.
struct ContextCounts {
  std::mutex mutex;
  std::map<void*, int> slots;
};
ContextCounts& contextCounts() {
  static ContextCounts counts;
  return counts;
}

bool reserveContextSlot(void* context) {
  ContextCounts& c = contextCounts();
  std::lock_guard<std::mutex> lock(c.mutex);
  int& n = c.slots[context];
  if (n >= MainVariants::kContextLimit) return false;
  ++n;
  return true;
}

void returnContextSlot(void* context) {
  ContextCounts& c = contextCounts();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.slots.find(context);
  if (it == c.slots.end()) return;
  if (--it->second <= 0) c.slots.erase(it);
}

}  // namespace

bool Key::decided() const {
  for (int8_t v : values)
    if (v == kUndecided) return false;
  return true;
}

int8_t effectSwitchValue(const EffectSwitch& s, float value) {
  if (s.rule == EffectSwitch::OffAtOrBelow) return value > s.threshold ? 1 : 0;
  // The text rounds as int(value + 0.5): the same float sum, truncated.
  const float rounded = value + 0.5f;
  // For count 3, a value of 1.6 sums to 2.1 and gives 2, while 2.5 sums to 3.0 and is undecided;
  // NaN fails the comparison and is undecided too.
  if (!(rounded >= 0.0f && rounded < float(s.count))) return kUndecided;
  return int8_t(int(rounded));
}

std::string definesFor(const Key& key, const std::vector<EffectSwitch>& effectSwitches) {
  std::string text;
  if (key.values[kRelief] == 0) text += "#define FX_NO_RELIEF\n";
  if (key.values[kReveal] == 0) text += "#define FX_NO_REVEAL\n";
  text += "#define FX_INERTIA_PATH " + std::to_string(int(key.values[kInertiaPath])) + "\n";
  // Effect switch i sits at values[4 + i], so four of the 8 places are left for effects and later
  // switches get no define.
  for (size_t i = 0; i < effectSwitches.size() && kFrameworkSwitches + i < size_t(kMaxSwitches); ++i) {
    const EffectSwitch& s = effectSwitches[i];
    const int v = key.values[kFrameworkSwitches + i];
    if (s.rule == EffectSwitch::OffAtOrBelow) {
      if (v == 0) text += "#define " + s.define + "\n";
    } else {
      text += "#define " + s.define + " " + std::to_string(v) + "\n";
    }
  }
  return text;
}

// Grows the list one switch at a time: choices {0,1} and {0,1,2} give 2, then 6 keys. An empty
// choice list leaves no keys at all.
std::vector<Key> everyKey(const std::vector<std::vector<int8_t>>& choices) {
  std::vector<Key> keys(1);
  keys[0].values.fill(0);
  for (size_t k = 0; k < choices.size() && k < size_t(kMaxSwitches); ++k) {
    std::vector<Key> grown;
    for (const Key& key : keys)
      for (int8_t v : choices[k]) {
        Key next = key;
        next.values[k] = v;
        grown.push_back(next);
      }
    keys.swap(grown);
  }
  return keys;
}

std::vector<int8_t> effectSwitchValues(const EffectSwitch& s) {
  if (s.rule == EffectSwitch::OffAtOrBelow) return {0, 1};
  std::vector<int8_t> values;
  for (int v = 0; v < s.count && v <= 127; ++v) values.push_back(int8_t(v));
  return values;
}

MainVariants::~MainVariants() = default;

MainVariants::Slot* MainVariants::find(const Key& key) {
  for (Slot& s : slots_)
    if (s.used && s.key == key) return &s;
  return nullptr;
}

void MainVariants::freeSlot(Slot& slot) {
  if (!slot.used) return;
  slot.program.FreeGLResources();
  returnContextSlot(slot.context);
  slot.reset(nullptr);
}

// An unused slot, else the least recently drawn one freed (never one still
// compiling); null when the context has no room and this instance holds none.
MainVariants::Slot* MainVariants::slotForNewVariant() {
  Slot* victim = nullptr;
  for (Slot& s : slots_) {
    if (!s.used) {
      void* context = platform::currentGLContext();
      if (!reserveContextSlot(context)) break;
      s.context = context;
      return &s;
    }
    // A slot that was never drawn has lastDrawn 0, so failed variants are the first to go.
    if (!s.program.IsPending() && (!victim || s.lastDrawn < victim->lastDrawn)) victim = &s;
  }
  if (!victim) return nullptr;
  victim->program.FreeGLResources();
  victim->reset(victim->context);  // the freed slot's reservation carries over
  return victim;
}

void MainVariants::pollPending() {
  // A failed slot stays used with its key, so find keeps returning it and the same text is not
  // compiled again each frame.
  for (Slot& s : slots_)
    if (s.used && s.program.IsPending() && s.program.PollCompile() == ffglex::CompileState::Failed) s.failed = true;
}

ffglex::FFGLShader& MainVariants::select(const Key& key, ffglex::FFGLShader& general, const char* vertexText,
                                         const FragmentText& fragmentFor) {
  ++frame_;
  if (key == held_) {
    ++heldFrames_;
  } else {
    held_ = key;
    heldFrames_ = 0;
  }
  if (!enabled || !key.decided()) return general;
  pollPending();

  Slot* slot = find(key);
  // A key that changes on frame 10 sets the count to 0 there, so it reaches kHoldFrames on frame
  // 13.
  if (!slot && heldFrames_ >= kHoldFrames) {
    bool compiling = false;
    // While another key's compile is pending no second one starts; the count keeps growing, so
    // this key can take its turn on a later frame.
    for (const Slot& s : slots_) compiling = compiling || (s.used && s.program.IsPending());
    if (!compiling) slot = slotForNewVariant();
    if (slot) {
      slot->used = true;
      slot->key = key;
      const ffglex::CompileState state = slot->program.BeginCompile(vertexText, fragmentFor(key));
      slot->failed = state == ffglex::CompileState::Failed;
    }
  }
  if (!slot || slot->failed || !slot->program.IsReady()) return general;
  slot->lastDrawn = frame_;
  return slot->program;
}

void MainVariants::release() {
  for (Slot& s : slots_) freeSlot(s);
  heldFrames_ = 0;
}

}  // namespace fxvariants
