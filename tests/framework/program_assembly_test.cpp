// The main program's assembly as text: the renamed entry, the redirected
// coordinate, the guarded-maths rewrite and the switches.
#include <gtest/gtest.h>

#include "effects/torvane/visk_torvane.h"
#include "framework/program_assembly.h"
#include "shader_texts.h"
#include "tests/framework/test_effect.h"
#include "tests/support/gl_test_env.h"

namespace {

TEST(ProgramAssembly, SafeMathRewrite) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"x = pow(a, b);", "x = fxPow(a, b);"},
      {"x = pow  \t(a, b);", "x = fxPow  \t(a, b);"},          // spaces and tabs before "(" stay
      {"x = pow\n(a, b);", "x = pow\n(a, b);"},                // a line break ends the test
      {"x = inversesqrt(a);", "x = inversesqrt(a);"},          // a letter before the name
      {"x = my_pow(a); y = v.pow(a);", "x = my_pow(a); y = v.pow(a);"},  // joined by "_" or "."
      {"x = pow2(a);", "x = pow2(a);"},                        // a longer identifier
      {"x = log2(a) + log(b);", "x = fxLog2(a) + fxLog(b);"},  // log2 first, not touched again by log
      {"x = fxPow(a, b);", "x = fxPow(a, b);"},                // rewritten names are not matched again
      {"sqrt(a)", "fxSqrt(a)"},                                // at the very start
      {"y = sqrt", "y = sqrt"},                                // a name that ends the text
      {"y = sqrt  ", "y = sqrt  "},                            // only spaces after it
      {"smoothstep(0.0, 1.0, normalize(v).x) * atan(y, x)", "fxSmoothstep(0.0, 1.0, fxNormalize(v).x) * fxAtan(y, x)"},
      {"(pow(pow(a, b), c))", "(fxPow(fxPow(a, b), c))"},
      {"3.pow(x)", "3.pow(x)"},
      {"-sqrt(x)*sqrt(y)", "-fxSqrt(x)*fxSqrt(y)"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    fxassembly::safeMathRewrite(text);
    EXPECT_EQ(text, c.out) << "input: " << c.in;
  }
}

TEST(ProgramAssembly, EntryAndCoordinate) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"void main() { a = i_uv; }", "void fxMainKelo() { a = fxUV; }"},
      {"void main () { }", "void main () { }"},  // a space before the parentheses: left alone
      {"void main() {} void main() {}", "void fxMainKelo() {} void main() {}"},  // the first only
      {"vec2 pre_i_uv_post = i_uvi_uv;", "vec2 pre_fxUV_post = fxUVfxUV;"},  // inside identifiers too
      {"i_uv", "fxUV"},
  };
  for (const auto& c : cases) EXPECT_EQ(fxassembly::renameEffectEntry(c.in), c.out) << c.in;
}

TEST(ProgramAssembly, TorvaneMainProgramText) {
  VISK_Torvane fx;
  const std::string text = fx.GetFragmentShaderCode();
  EXPECT_EQ(text.rfind("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n", 0), 0u);
  EXPECT_NE(text.find("void fxMainKelo()"), std::string::npos);
  // The only "void main()" left is the wrapper's, and it comes after the effect's.
  const size_t wrapperMain = text.find("void main()");
  ASSERT_NE(wrapperMain, std::string::npos);
  EXPECT_EQ(text.find("void main()", wrapperMain + 1), std::string::npos);
  EXPECT_LT(text.find("void fxMainKelo()"), wrapperMain);
  // The pieces in order: preamble, safe maths (unrewritten), library, effect, wrapper.
  const size_t preamble = text.find(shader_text::main_preamble);
  const size_t safeMath = text.find(shader_text::safe_math);
  const size_t library = text.find("KeloFX common");
  ASSERT_NE(preamble, std::string::npos);
  ASSERT_NE(safeMath, std::string::npos);
  EXPECT_LT(preamble, safeMath);
  EXPECT_LT(safeMath, library);
  EXPECT_LT(library, text.find("void fxMainKelo()"));
  EXPECT_EQ(text.find("i_uv", library), text.find("i_uv", wrapperMain)) << "no i_uv in the effect's part";

  // The complete source: header, then one uniform per parameter in order, then the text.
  const std::string full = fx.CompleteFragmentSource();
  EXPECT_EQ(full.rfind(shader_text::quickstart_header, 0), 0u);
  size_t at = std::string(shader_text::quickstart_header).size();
  for (unsigned i = 0; i < fx.GetNumParams(); ++i) {
    const std::string decl = "uniform float " + fx.GetParamInfo(i)->name + ";\n";
    EXPECT_EQ(full.compare(at, decl.size(), decl), 0) << decl;
    at += decl.size();
  }
  EXPECT_EQ(full.substr(at), text);
}

TEST(ProgramAssembly, DefinesFollowTheFamilySettings) {
  EXPECT_EQ(fxassembly::definesBlock({false, false, false}),
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0");
  TestEffectRecipe recipe;
  recipe.make3D = 0;
  recipe.ownParams = {ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0, 1})};
  recipe.text = "// follows the body's inertia itself\nvoid main() { fragColor = vec4(0.0); }";
  TestEffect fx(recipe);
  EXPECT_EQ(fx.GetFragmentShaderCode().rfind(
                "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n", 0),
            0u);
}

// Every main program an instance can draw (the general one, the fetching one
// and every variant) reads the inertia disc from the displacement's copy,
// whose program the instance lists; with FX_NO_DISC_COPY at instantiation
// none does and the copy's program is not listed.
TEST(ProgramAssembly, EveryMainProgramReadsTheDiscFromItsCopy) {
  for (const bool noCopy : {false, true}) {
    SCOPED_TRACE(noCopy ? "FX_NO_DISC_COPY" : "as loaded");
    testenv::setEnv("FX_NO_DISC_COPY", noCopy ? "1" : nullptr);
    VISK_Torvane fx;
    testenv::setEnv("FX_NO_DISC_COPY", nullptr);
    int mainPrograms = 0;
    bool copyListed = false;
    for (const ProgramSource& p : fx.everyProgram()) {
      copyListed = copyListed || p.name == "disc taps";
      if (p.name.find("main ") == std::string::npos) continue;
      ++mainPrograms;
      EXPECT_EQ(p.fragment.find("#define FX_DISC_COPY 1") != std::string::npos, !noCopy) << p.name;
    }
    EXPECT_GT(mainPrograms, 2) << "no variants listed";
    EXPECT_EQ(copyListed, !noCopy);
  }
}

}  // namespace
