// The framework object on real GL, driven through plugMain in-process with
// small test effects: program sharing between instances, the shared-target
// pool, failing and repeated GL initialisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pass_kit/shared_targets.h"
#include "host/gl.h"
#include "host/host_session.h"
#include "sdk/ffglex_shader.h"
#include "sdk/gl_loader.h"
#include "framework/main_variants.h"
#include "tests/framework/test_effect.h"
#include "host/gl_census.h"
#include "tests/support/gl_test_env.h"

namespace {

const char* const kTinyPass = "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\n"
                              "void main() { fragColor = vec4(uv, 0.0, 1.0); }\n";
const char* const kBrokenPass = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0) }\n";

std::vector<std::string> g_hostLog;
void collectLog(const char* line) { g_hostLog.emplace_back(line); }

// An instance's variants make room for a new one by freeing the one drawn
// longest ago: four keys drawn in turn, the first drawn again, then a fifth:
// the second goes, so drawing the first once more compiles nothing (its
// text is asked for once) and the second, drawn again, is compiled anew.
TEST(MainVariantSlots, ANewVariantFreesTheOneDrawnLongestAgo) {
  REQUIRE_GL();
  ASSERT_TRUE(ffglex::ensureGLLoaded());
  const char* const vertex = "#version 410 core\nlayout(location = 0) in vec2 position;\nout vec2 uv;\n"
                             "void main() { uv = position; gl_Position = vec4(position, 0.0, 1.0); }\n";
  fxvariants::MainVariants variants;
  ffglex::FFGLShader general;
  int texts[8] = {};
  const fxvariants::MainVariants::FragmentText fragmentFor = [&](const fxvariants::Key& k) {
    ++texts[k.values[0]];
    return std::string(kTinyPass);
  };
  // Key v drawn until its variant draws (a few frames past the hold).
  auto draw = [&](int v) {
    fxvariants::Key key;
    key.values.fill(0);
    key.values[0] = int8_t(v);
    for (int f = 0; f < 40; ++f)
      if (&variants.select(key, general, vertex, fragmentFor) != &general) return true;
    return false;
  };
  for (int v : {1, 2, 3, 4, 1, 5, 1}) ASSERT_TRUE(draw(v)) << "key " << v << " never drew its variant";
  EXPECT_EQ(texts[1], 1) << "key 1, drawn last before key 5, was freed for it";
  ASSERT_TRUE(draw(2));
  EXPECT_EQ(texts[2], 2) << "key 2, drawn longest ago, was kept when key 5 needed room";
  variants.release();
}

class FrameworkGL : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    lib_.attach(plugMain, SetLogCallback);
    g_hostLog.clear();
  }
  void TearDown() override { SetLogCallback(nullptr); }

  // Renders one frame and returns the centre pixel.
  std::vector<uint8_t> renderCentre(host::HostSession& s) {
    host::InputTexture input;
    input.upload(2, 2, std::vector<uint8_t>(16, 255));
    EXPECT_EQ(s.process(&input, 0.0), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    const auto px = s.output().read();
    const size_t c = (size_t(s.output().height() / 2) * s.output().width() + s.output().width() / 2) * 4;
    return {px[c], px[c + 1], px[c + 2], px[c + 3]};
  }

  host::PluginLibrary lib_;
};

TEST_F(FrameworkGL, TwoInstancesLinkEachProgramOnce) {
  TestEffectRecipe recipe;
  recipe.programTexts = FXProgramTexts{};  // no other framework pass: every link is counted below
  recipe.programTexts.mask = kTinyPass;
  recipe.programTexts.blur = kTinyPass;  // the same text as mask: one program for both
  recipe.debrisTexts = DebrisProgramTexts{};  // no debris programs either
  useTestEffect(recipe);
  const size_t links0 = ffglex::programCacheStats().links;
  host::HostSession a(lib_), b(lib_);
  ASSERT_TRUE(a.open(16, 16));
  const size_t linksFirst = ffglex::programCacheStats().links - links0;
  // The blur text is also compiled with the whole-frame define (a program of
  // its own): main program, the one pass text, and that text so defined.
  EXPECT_EQ(linksFirst, 3u) << "main program, the one framework pass text and its whole-frame blur";
  ASSERT_TRUE(b.open(16, 16));
  EXPECT_EQ(ffglex::programCacheStats().links - links0, linksFirst) << "the second instance linked again";

  // Releasing the first leaves the second drawing with the shared programs.
  a.close();
  const std::vector<uint8_t> expected = {64, 128, 191, 255};  // (0.25, 0.5, 0.75, 1), rounded to 8 bits
  EXPECT_EQ(renderCentre(b), expected);
  b.close();
  EXPECT_EQ(ffglex::programCacheStats().entries, 0u) << "the last user's release deletes shared programs";
}

TEST_F(FrameworkGL, TeardownThenInitialisationRemakesEverything) {
  useTestEffect(TestEffectRecipe{});
  const census::Counts empty = census::take();
  for (int round = 0; round < 2; ++round) {
    host::HostSession s(lib_);
    ASSERT_TRUE(s.open(16, 16));
    EXPECT_EQ(renderCentre(s), (std::vector<uint8_t>{64, 128, 191, 255})) << "round " << round;
    s.close();
    const census::Counts after = census::take();
    EXPECT_TRUE(after == empty) << "round " << round << ": " << after.text();
  }
}

TEST_F(FrameworkGL, AFailingFrameworkProgramFailsInstantiationAndLeavesNoProgram) {
  TestEffectRecipe recipe;
  recipe.programTexts.mask = kTinyPass;
  recipe.programTexts.physics = kBrokenPass;  // compiled after mask and blur
  useTestEffect(recipe);
  SetLogCallback(collectLog);
  const census::Counts before = census::take();
  const size_t entries = ffglex::programCacheStats().entries;

  testing::internal::CaptureStdout();
  host::HostSession s(lib_);
  EXPECT_FALSE(s.open(16, 16));
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(s.instance(), FF_FAIL_POINTER);
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
  EXPECT_EQ(ffglex::programCacheStats().entries, entries);
  s.close();  // the host's own framebuffer
  EXPECT_TRUE(census::take() == before) << census::take().text();
  EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_TRUE(g_hostLog.empty()) << "the host's log function is stored, never called: " << g_hostLog[0];
}

TEST_F(FrameworkGL, AnEffectTextThatDoesNotCompileFailsInstantiation) {
  TestEffectRecipe recipe;
  recipe.text = "void main()\n{\n\tfragColor = vec4(1.0) missing_semicolon\n}\n";
  useTestEffect(recipe);
  testing::internal::CaptureStdout();
  host::HostSession s(lib_);
  EXPECT_FALSE(s.open(16, 16));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
  EXPECT_EQ(ffglex::programCacheStats().entries, 0u);
}

TEST_F(FrameworkGL, ASharedTargetIsFreedWithItsLastUser) {
  SharedTarget* first = nullptr;
  SharedTarget* second = nullptr;
  SharedTarget* other = nullptr;
  ASSERT_TRUE(acquireSharedTarget(first, 40, 30));
  ASSERT_TRUE(acquireSharedTarget(second, 40, 30));
  ASSERT_TRUE(acquireSharedTarget(other, 41, 30));
  EXPECT_EQ(first, second) << "one target per context and size";
  EXPECT_NE(first, other);
  EXPECT_EQ(sharedTargetCount(), 2u);
  const GLuint fbo = first->target.GetGLID();
  EXPECT_TRUE(acquireSharedTarget(first, 40, 30)) << "asking again for what it holds";
  EXPECT_EQ(first->refs, 2);

  releaseSharedTarget(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_TRUE(glIsFramebuffer(fbo)) << "still used by the second holder";
  releaseSharedTarget(second);
  EXPECT_FALSE(glIsFramebuffer(fbo));
  EXPECT_EQ(sharedTargetCount(), 1u);

  // Re-acquiring at another size moves the handle and frees the old target.
  ASSERT_TRUE(acquireSharedTarget(other, 20, 20));
  EXPECT_EQ(sharedTargetCount(), 1u);
  releaseSharedTarget(other);
  EXPECT_EQ(sharedTargetCount(), 0u);
}

}  // namespace
