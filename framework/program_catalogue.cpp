// Every program an instance can hand to the driver, as text, without GL: the
// reference compiler's check reads them here. Each list comes from the same
// function its compile path calls, so the texts are the ones compiled.
#include "framework/fx_base.h"
#include "shader_texts.h"

std::vector<fxvariants::Key> FXBase::everyVariantKey() const {
  using namespace fxvariants;
  // What mainVariantKey can set each switch to in this configuration.
  std::vector<std::vector<int8_t>> choices(kFrameworkSwitches);
  choices[kRelief] = make3D_ && studio3D_ ? std::vector<int8_t>{0, 1} : std::vector<int8_t>{0};
  choices[kReveal] = motionReveal ? std::vector<int8_t>{0, 1} : std::vector<int8_t>{0};
  choices[kInertiaPath] = genericInertia ? std::vector<int8_t>{kInertiaOff, kInertiaDisc, kInertiaField}
                                         : std::vector<int8_t>{kInertiaOff};
  choices[kCellFetch] = cellPass.declared() ? std::vector<int8_t>{0, 1} : std::vector<int8_t>{0};
  for (size_t i = 0; i < variantSwitches.size() && kFrameworkSwitches + i < size_t(kMaxSwitches); ++i)
    choices.push_back(i < variantParams_.size() && variantParams_[i]
                          ? effectSwitchValues(variantSwitches[i])
                          : std::vector<int8_t>{effectSwitchValue(variantSwitches[i], 0.0f)});
  return everyKey(choices);
}

namespace {
// "main variant: FX_NO_RELIEF, FX_INERTIA_PATH 1, ..." from a variant's define lines.
std::string variantName(const std::string& defines, bool cellFetch) {
  std::string name = cellFetch ? "fetching main variant:" : "main variant:";
  size_t at = 0;
  while (at < defines.size()) {
    size_t end = defines.find('\n', at);
    if (end == std::string::npos) end = defines.size();
    std::string line = defines.substr(at, end - at);
    const std::string directive = "#define ";
    if (line.compare(0, directive.size(), directive) == 0) line.erase(0, directive.size());
    name += (name.back() == ':' ? " " : ", ") + line;
    at = end + 1;
  }
  return name;
}
}  // namespace

ProgramSources FXBase::everyProgram() {
  ProgramSources all = {{"main program", shader_text::quickstart_vertex, CompleteFragmentSource()}};
  for (ProgramSource& p : cellPass.programSources(CompleteFragmentSource(), GetFragmentShaderCode()))
    all.push_back(std::move(p));
  for (const fxvariants::Key& key : everyVariantKey())
    all.push_back({variantName(fxvariants::definesFor(key, variantSwitches), key.values[fxvariants::kCellFetch] != 0),
                   shader_text::quickstart_vertex, mainVariantText(key)});
  for (ProgramSource& p : fxfields::fieldProgramSources(programTexts)) all.push_back(std::move(p));
  for (ProgramSource& p : debris.programSources()) all.push_back(std::move(p));
  if (discCopy) all.push_back(fxmain::DiscTaps::programSource(programTexts.discTaps));
  if (programTexts.blit) all.push_back({"blit", shader_text::passthrough_vertex, programTexts.blit});
  return all;
}
