/*
 * Turns an effect's shader text into the main program's fragment source by string edits alone. The
 * effect's entry point is renamed, library and wrapper are joined around it, maths calls are
 * redirected, and the switch defines go in front. FXBase runs this once for the general program,
 * keeping the text and switches in members, and again for each variant, which differs by its extra
 * defines. genericInertia and motionReveal must therefore be settled before assembleMainProgram is
 * called, as SetupFX does.
 */
#include "framework/program_assembly.h"

#include <cctype>
#include <utility>

#include "framework/fx_base.h"
#include "platform/platform.h"
#include "shader_texts.h"

namespace fxassembly {

std::string definesBlock(const Switches& s) {
  return std::string("#define FX_GENERIC_INERTIA ") + (s.genericInertia ? "1" : "0") + "\n#define FX_MAKE_3D " +
         (s.make3D ? "1" : "0") + "\n#define FX_MOTION_REVEAL " + (s.motionReveal ? "1" : "0") +
         (s.inertiaTiles ? "\n#define FX_INERTIA_TILES 1" : "");
}

std::string renameEffectEntry(const std::string& effectText) {
  std::string t = effectText;
  const std::string entry = "void main()";
  size_t at = t.find(entry);
  if (at != std::string::npos) t.replace(at, entry.size(), "void fxMainKelo()");
  // The replacement is also four characters long, so resuming at pos + 4 lands just past it.
  for (size_t pos = t.find("i_uv"); pos != std::string::npos; pos = t.find("i_uv", pos + 4)) t.replace(pos, 4, "fxUV");
  return t;
}

namespace {

bool joinsIdentifier(char c) {
  // The cast matters because isalnum is undefined for negative char values, which non-ASCII bytes
  // in a shader text can give.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_';
}

// Works on raw text, so matches inside comments change too. For "sqrt", "inversesqrt(x)" stays
// because 'e' precedes the match, while "sqrt (x)" becomes "fxSqrt (x)" with its space kept.
void rewriteCalls(std::string& text, const std::string& name, const std::string& replacement) {
  size_t pos = text.find(name);
  while (pos != std::string::npos) {
    bool counts = pos == 0 || !joinsIdentifier(text[pos - 1]);
    if (counts) {
      size_t after = pos + name.size();
      counts = after < text.size();
      while (counts && after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
      counts = counts && after < text.size() && text[after] == '(';
    }
    if (counts) {
      text.replace(pos, name.size(), replacement);
      pos = text.find(name, pos + replacement.size());
    } else {
      pos = text.find(name, pos + 1);
    }
  }
}

}  // namespace

void safeMathRewrite(std::string& text) {
  // Order is free here: "log" never matches in "log2(", since the next character is '2', and the
  // search is case-sensitive, so "fxLog2" is not found again.
  static const std::pair<const char*, const char*> kPairs[] = {
      {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"}, {"pow", "fxPow"},
      {"atan", "fxAtan"},             {"log2", "fxLog2"},           {"log", "fxLog"}};
  for (const auto& p : kPairs) rewriteCalls(text, p.first, p.second);
}

std::string assembleMainProgramText(const std::string& effectText, const Switches& s,
                                    const std::string& variantDefines) {
  // Only the effect's text is renamed; a "void main()" in the wrapper keeps its name.
  std::string body = std::string(shader_text::common) + renameEffectEntry(effectText) + shader_text::main_wrapper;
  safeMathRewrite(body);
  // The defines block ends without a newline, so each optional piece brings a leading one.
  const std::string variant = variantDefines.empty() ? std::string() : "\n" + variantDefines;
  const std::string disc = s.discCopy ? "\n#define FX_DISC_COPY 1" : "";
  // safe_math joins after the rewrite, so built-in calls inside it are not redirected to the
  // guarded versions.
  return definesBlock(s) + disc + variant + shader_text::main_preamble + shader_text::safe_math + body;
}

}  // namespace fxassembly

void FXBase::assembleMainProgram(const std::string& shaderText, bool make3D) {
  effectText_ = shaderText;
  make3D_ = make3D;
  fxassembly::Switches s;
  s.genericInertia = genericInertia;
  s.make3D = make3D;
  s.motionReveal = motionReveal;
  // FX_FIELDS_REFERENCE or FX_NO_DISC_COPY at instantiation, or no copy's
  // text: the disc reads the physics field itself (the reference, and the
  // check of the copy's bits).
  discCopy = genericInertia && programTexts.discTaps && !platform::envExists("FX_FIELDS_REFERENCE") &&
             !platform::envExists("FX_NO_DISC_COPY");
  // Kept in the member as well, so later variants reuse this decision instead of reading the
  // environment again.
  s.discCopy = discCopy;
  // The inertia disc only where the field can move a pixel: a fast path
  // within the budget (its taps' places move by a few ulps), so neither the
  // reference stage (FX_FIELDS_REFERENCE) nor the bit-keeping one
  // (FX_FIELDS_EXACT) has it; FX_NO_INERTIA_TILES leaves it out alone, as an
  // instance without the tiles' text does.
  inertiaTiles = genericInertia && programTexts.inertiaTiles && !platform::envExists("FX_FIELDS_REFERENCE") &&
                 !platform::envExists("FX_FIELDS_EXACT") && !platform::envExists("FX_NO_INERTIA_TILES");
  s.inertiaTiles = inertiaTiles;
  SetFragmentShader(fxassembly::assembleMainProgramText(shaderText, s));
}

std::string FXBase::mainVariantText(const fxvariants::Key& key) const {
  fxassembly::Switches s;
  s.genericInertia = genericInertia;
  s.make3D = make3D_;
  s.motionReveal = motionReveal;
  s.discCopy = discCopy;
  s.inertiaTiles = inertiaTiles;
  const std::string code =
      fxassembly::assembleMainProgramText(effectText_, s, fxvariants::definesFor(key, variantSwitches));
  return key.values[fxvariants::kCellFetch] ? cellPass.fetchingSource(CompleteFragmentSource(code), code)
                                            : CompleteFragmentSource(code);
}
