// The debris resources: all ten state and atlas textures or none, a render
// size change that keeps the pieces, a failing program that switches debris
// off until teardown, and that failure as a host sees it; the material row
// each "Material" value selects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "debris/debris_materials.h"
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
class DebrisAsAHostSeesIt : public ::testing::Test {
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

TEST_F(DebrisAsAHostSeesIt, AFailingDebrisProgramLeavesTheEffectRenderingNormally) {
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

// "Material": "None" runs no debris pass, "Auto" the effect's own row, index
// k from 2 row k - 2, and a value between two indices the element the host
// displays for it (the whole part). The row a frame simulated with is read
// back from the simulation program's uniforms, which it sets from the row
// every frame; no two rows share their drag time constant.
TEST_F(DebrisAsAHostSeesIt, MaterialSelectsTheRowOfTheElementTheHostDisplays) {
  constexpr int kAuto = DebrisTestEffect::kAutoMaterial;
  const struct {
    float value;
    const char* shown;  // the element's label, as the host displays it
    int row;            // -1: no debris
  } cases[] = {
      {0.0f, "None", -1},       {1.0f, "Auto", kAuto},     {2.0f, "Fragment", 0},   {3.0f, "Solid", 1},
      {4.0f, "Leaf Paper", 2},  {5.0f, "Water", 3},        {6.0f, "Viscous", 4},    {7.0f, "Gas Fire", 5},
      {8.0f, "Light", 6},       {9.0f, "Sparks", 7},       {10.0f, "Sand Dust", 8}, {11.0f, "Digital", 9},
      {0.7f, "None", -1},       {1.5f, "Auto", kAuto},     {2.7f, "Fragment", 0},   {6.5f, "Viscous", 4},
      {10.99f, "Sand Dust", 8},
  };
  useDebrisTestEffect(defaultDebrisProgramTexts());
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(48, 32));
  const uint32_t material = uint32_t(lib_.findParameter("Material"));
  ASSERT_EQ(lib_.setParameter(s.instance(), uint32_t(lib_.findParameter("Debris")), 1.0f), FF_SUCCESS);
  auto* fx = static_cast<DebrisTestEffect*>(static_cast<CFFGLPlugin*>(s.instance()));
  host::InputTexture input;
  input.upload(48, 32, std::vector<uint8_t>(48 * 32 * 4, 255));
  int frame = 0;
  // The debris programs have their first draws one a frame once debris is
  // wanted; from then on every frame with debris is one step.
  ASSERT_EQ(lib_.setParameter(s.instance(), material, 1.0f), FF_SUCCESS);
  for (int f = 0; f < 24; ++f) ASSERT_EQ(s.process(&input, ++frame / 60.0), FF_SUCCESS);
  ASSERT_GT(fx->debris.debrisFrame, 0u) << "the debris runs";
  for (const auto& c : cases) {
    SCOPED_TRACE("Material " + std::to_string(c.value) + " (" + c.shown + ")");
    ASSERT_EQ(lib_.setParameter(s.instance(), material, c.value), FF_SUCCESS);
    // A host shows the element whose index is the value's whole part.
    EXPECT_EQ(lib_.elementName(material, uint32_t(c.value)), c.shown);
    const uint32_t simulated = fx->debris.debrisFrame;
    ASSERT_EQ(s.process(&input, ++frame / 60.0), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    if (c.row < 0) {
      EXPECT_EQ(fx->debris.debrisFrame, simulated) << "no debris pass";
      continue;
    }
    ASSERT_EQ(fx->debris.debrisFrame, simulated + 1u) << "one debris step";
    const GLuint program = fx->debris.debrisSimProgram.GetGLID();
    ASSERT_NE(program, 0u);
    const DebrisMaterial& m = kDebrisMaterials[c.row];
    const struct {
      const char* name;
      float want;
    } uniforms[] = {{"mG", m.mG},         {"mTau", m.mTau},       {"mInherit", m.mInherit}, {"mPop", m.mPop},
                    {"mSpin", m.mSpin},   {"mLife", m.mLife},     {"mSizeMin", m.mSizeMin}, {"mSizeMax", m.mSizeMax},
                    {"mSpawn", m.mSpawn}, {"mDrip", m.mDrip},     {"mTurb", m.mTurb},       {"mSizeBy", m.mSizeBy},
                    {"mRest", m.mRest},   {"mFric", m.mFric},     {"mCollide", m.mCollide}};  // "Collide" is 1
    for (const auto& u : uniforms) {
      const GLint location = glGetUniformLocation(program, u.name);
      ASSERT_GE(location, 0) << u.name;
      float got = -1.0f;
      glGetUniformfv(program, location, &got);
      EXPECT_EQ(got, u.want) << u.name << " is not row " << c.row << "'s";
    }
  }
  s.close();
}

// Every glUseProgram of the process, while a test listens: a driver may
// finish a program at its first draw, which is the hitch a host feels.
std::vector<GLuint>* g_programsUsed = nullptr;
PFNGLUSEPROGRAMPROC g_realUseProgram = nullptr;
void GLAPIENTRY listeningUseProgram(GLuint program) {
  if (g_programsUsed) g_programsUsed->push_back(program);
  g_realUseProgram(program);
}
struct ListeningToUseProgram {
  explicit ListeningToUseProgram(std::vector<GLuint>& used) {
    g_realUseProgram = __glewUseProgram;
    __glewUseProgram = listeningUseProgram;
    g_programsUsed = &used;
  }
  ~ListeningToUseProgram() {
    g_programsUsed = nullptr;
    __glewUseProgram = g_realUseProgram;
  }
};

// Turning the debris on gives its programs their first draws one a frame:
// the passes a debris frame runs and this material's composite before the
// pieces show, then the other shapes' composites while they show. Never two
// on one frame, and every one of them within a bounded number of frames.
TEST_F(DebrisAsAHostSeesIt, TurningDebrisOnGivesAtMostOneProgramItsFirstDrawPerFrame) {
  useDebrisTestEffect(defaultDebrisProgramTexts());
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(48, 32));
  const uint32_t material = uint32_t(lib_.findParameter("Material"));
  ASSERT_EQ(lib_.setParameter(s.instance(), uint32_t(lib_.findParameter("Debris")), 1.0f), FF_SUCCESS);
  ASSERT_EQ(lib_.setParameter(s.instance(), material, 0.0f), FF_SUCCESS);  // "None"
  auto* fx = static_cast<DebrisTestEffect*>(static_cast<CFFGLPlugin*>(s.instance()));
  host::InputTexture input;
  input.upload(48, 32, std::vector<uint8_t>(48 * 32 * 4, 255));
  int frame = 0;
  for (int f = 0; f < 3; ++f) ASSERT_EQ(s.process(&input, ++frame / 60.0), FF_SUCCESS);

  // The debris programs a frame with bins draws: the passes and every shape's composite.
  DebrisSystem& d = fx->debris;
  std::vector<std::pair<GLuint, std::string>> programs = {{d.debrisSimProgram.GetGLID(), "simulation"},
                                                          {d.debrisAtlasProgram.GetGLID(), "atlas"},
                                                          {d.debrisPieceProgram.GetGLID(), "piece values"},
                                                          {d.debrisBinProgram.GetGLID(), "bins"}};
  for (int k = 0; k < DebrisShapePrograms::kShapes; ++k)
    if (d.shapePrograms.programs[k].IsReady())
      programs.push_back({d.shapePrograms.programs[k].GetGLID(), "shape " + std::to_string(k) + "'s composite"});
  for (const auto& p : programs) ASSERT_NE(p.first, 0u) << p.second << " is made when the instance is";

  std::vector<GLuint> used;
  std::vector<bool> drawn(programs.size(), false);
  constexpr int kFrames = 20;
  const ListeningToUseProgram listening(used);
  ASSERT_EQ(lib_.setParameter(s.instance(), material, 1.0f), FF_SUCCESS);  // "Auto"
  for (int f = 0; f < kFrames; ++f) {
    used.clear();
    ASSERT_EQ(s.process(&input, ++frame / 60.0), FF_SUCCESS);
    std::string firsts;
    for (size_t k = 0; k < programs.size(); ++k)
      if (!drawn[k] && std::find(used.begin(), used.end(), programs[k].first) != used.end()) {
        drawn[k] = true;
        firsts += (firsts.empty() ? "" : ", ") + programs[k].second;
      }
    EXPECT_EQ(std::count(firsts.begin(), firsts.end(), ','), 0)
        << "frame " << f << " of the switch gives several programs their first draw: " << firsts;
  }
  for (size_t k = 0; k < programs.size(); ++k)
    EXPECT_TRUE(drawn[k]) << programs[k].second << " had no first draw within " << kFrames << " frames";
  EXPECT_GT(d.debrisFrame, 0u) << "the debris runs";
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
  s.close();
}

}  // namespace
