// The debris resources: all ten state and atlas textures or none, a render
// size change that keeps the pieces, a failing program that switches debris
// off until teardown, and that failure as a host sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/host_session.h"
#include "sdk/gl_loader.h"
#include "shader_texts.h"
#include "tests/debris/debris_fixtures.h"
#include "tests/debris/debris_rig.h"
#include "tests/debris/debris_test_effect.h"
#include "tests/support/gl_test_env.h"

namespace {

using debristest::Image;
using ref::vec4;

std::vector<const ffglex::FFGLFBO*> allTen(const DebrisState& s) {
  std::vector<const ffglex::FFGLFBO*> all;
  for (const auto& half : s.stages)
    for (const auto& t : half) all.push_back(&t);
  all.push_back(&s.atlas[0]);
  all.push_back(&s.atlas[1]);
  return all;
}

class DebrisResources : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    ASSERT_TRUE(ffglex::ensureGLLoaded());
  }
};

TEST_F(DebrisResources, ATextureThatCannotBeMadeLeavesNothingAndALaterFrameTriesAgain) {
  for (int failing = 1; failing <= 10; ++failing) {
    DebrisSystem d;
    ASSERT_TRUE(d.buildProgramsNow());
    int calls = 0;
    std::vector<GLuint> made;
    d.makeTarget = [&](ffglex::FFGLFBO& t, int w, int h, GLenum format) {
      if (++calls == failing) return false;
      const bool ok = t.Create(w, h, format);
      made.push_back(t.GetTextureID());
      made.push_back(t.GetGLID());
      return ok;
    };
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_FALSE(d.ensureDebrisResources(64, 36)) << "texture " << failing;
    EXPECT_EQ(calls, failing) << "creation stops at the first failure";
    for (const ffglex::FFGLFBO* t : allTen(d.state)) EXPECT_FALSE(t->Exists()) << "texture " << failing;
    for (size_t k = 0; k < made.size(); k += 2) {
      EXPECT_FALSE(glIsTexture(made[k])) << "a partly made set is released";
      EXPECT_FALSE(glIsFramebuffer(made[k + 1]));
    }
    EXPECT_EQ(d.debrisWidth, 0);

    // The next frame tries again and makes the whole set, every piece free.
    EXPECT_TRUE(d.ensureDebrisResources(64, 36));
    for (const ffglex::FFGLFBO* t : allTen(d.state)) EXPECT_TRUE(t->Exists());
    const Image life = fieldtest::PassRig::read(d.state.stages[0][1]);
    for (const vec4& p : life.px) EXPECT_EQ(p.x, 0.0f);
    GLint after[4];
    glGetIntegerv(GL_VIEWPORT, after);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], viewport[k]) << "the clears restore the viewport";
    d.releaseDebris();
  }
}

TEST_F(DebrisResources, ARenderSizeChangeKeepsThePiecesAndChangesOnlyThePicture) {
  debristest::DebrisRig rig(64, 36);
  ASSERT_TRUE(rig.ok());
  debristest::State s = debristest::freeState();
  s[0].at(5, 0) = vec4(0.3f, 0.6f, 0.1f, 0.2f);
  s[1].at(5, 0) = vec4(0.7f, 4.9f, 0.0f, 0.0f);
  rig.writeState(s);
  const GLuint stateTexture = rig.system.state.stages[rig.system.debrisReadSet][0].GetTextureID();
  ASSERT_TRUE(rig.system.ensureDebrisResources(96, 40));
  EXPECT_EQ(rig.system.debrisWidth, 96);
  EXPECT_EQ(rig.system.debrisTarget->width, 96);
  EXPECT_EQ(rig.system.state.stages[rig.system.debrisReadSet][0].GetTextureID(), stateTexture);
  const debristest::State kept = rig.readState();
  EXPECT_EQ(kept[0].at(5, 0).x, 0.3f);
  EXPECT_EQ(kept[1].at(5, 0).x, 0.7f);
}

TEST_F(DebrisResources, NoDebrisAtAnEmptyRenderSize) {
  DebrisSystem d;
  EXPECT_FALSE(d.ensureDebrisResources(0, 36));
  EXPECT_FALSE(d.ensureDebrisResources(64, -1));
  EXPECT_FALSE(d.debrisSimProgram.IsReady());
  d.releaseDebris();
}

TEST_F(DebrisResources, AFailingProgramSwitchesDebrisOffUntilTeardown) {
  const char* broken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefined; }\n";
  for (int which = 0; which < 4; ++which) {
    DebrisSystem d;
    (which == 0 ? d.texts.simulation : which == 1 ? d.texts.composite : which == 2 ? d.texts.atlas : d.texts.bin) =
        broken;
    EXPECT_FALSE(d.buildProgramsNow());
    EXPECT_FALSE(d.ensureDebrisResources(64, 36));
    EXPECT_TRUE(d.debrisCompileFailed);
    EXPECT_FALSE(d.debrisSimProgram.IsReady() || d.debrisAtlasProgram.IsReady() ||
                 d.debrisCompositeProgram.IsReady() || d.debrisBinProgram.IsReady())
        << "all are released";
    for (const ffglex::FFGLShader& p : d.shapePrograms.programs) EXPECT_FALSE(p.IsReady() || p.IsPending());
    EXPECT_EQ(d.debrisTarget, nullptr);
    const size_t links = ffglex::programCacheStats().links;
    EXPECT_FALSE(d.ensureDebrisResources(64, 36));
    EXPECT_EQ(ffglex::programCacheStats().links, links) << "no second attempt before teardown";
    d.releaseDebris();
    EXPECT_FALSE(d.debrisCompileFailed) << "teardown clears the flag";
    d.texts = defaultDebrisProgramTexts();
    EXPECT_FALSE(d.ensureDebrisResources(64, 36)) << "a frame never compiles: the programs are begun at GL set-up";
    EXPECT_TRUE(d.buildProgramsNow());
    EXPECT_TRUE(d.ensureDebrisResources(64, 36));
    d.releaseDebris();
  }
}

// Through plugMain in-process, as a host drives it.
class DebrisFailureAsAHostSeesIt : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    lib_.attach(plugMain, SetLogCallback);
  }
  std::vector<uint8_t> render(const DebrisProgramTexts& texts, float material, bool* failed) {
    useDebrisTestEffect(texts);
    host::HostSession s(lib_);
    EXPECT_TRUE(s.open(48, 32));
    EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(lib_.findParameter("Material")), material), FF_SUCCESS);
    EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(lib_.findParameter("Debris")), 1.0f), FF_SUCCESS);
    host::InputTexture input;
    input.upload(48, 32, std::vector<uint8_t>(48 * 32 * 4, 255));
    for (int f = 0; f < 3; ++f) EXPECT_EQ(s.process(&input, f / 60.0), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    auto* fx = static_cast<DebrisTestEffect*>(static_cast<CFFGLPlugin*>(s.instance()));
    if (failed) *failed = fx->debris.debrisCompileFailed;
    std::vector<uint8_t> out = s.output().read();
    s.close();
    return out;
  }
  host::PluginLibrary lib_;
};

TEST_F(DebrisFailureAsAHostSeesIt, AFailingDebrisProgramLeavesTheEffectRenderingNormally) {
  DebrisProgramTexts broken = defaultDebrisProgramTexts();
  broken.composite = "#version 410 core\nvoid main() { nothing; }\n";
  bool failed = false;
  const std::vector<uint8_t> withBroken = render(broken, 7.0f, &failed);  // "Gas Fire"
  EXPECT_TRUE(failed);
  const std::vector<uint8_t> without = render(defaultDebrisProgramTexts(), 0.0f, nullptr);  // "None"
  EXPECT_TRUE(withBroken == without) << "the effect goes straight to its normal output";
  bool none = true;
  for (uint8_t v : without) none = none && v == 0;
  EXPECT_FALSE(none) << "the effect draws";
}

}  // namespace
