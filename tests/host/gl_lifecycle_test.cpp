// Instances on a real OpenGL 4.1 core context (llvmpipe), driven through
// plugMain: every call hands the context back in its default state with the
// host's framebuffer and viewport, frames draw, and nothing leaks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "host/gl_census.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/texel_compare.h"

namespace {

constexpr uint32_t kMix = 6;

// An opaque gradient with a transparent corner.
std::vector<uint8_t> testPicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const bool clear = x < w / 4 && y < h / 4;
      p[0] = clear ? 0 : uint8_t(255 * x / (w - 1));
      p[1] = clear ? 0 : uint8_t(255 * y / (h - 1));
      p[2] = clear ? 0 : 96;
      p[3] = clear ? 0 : 255;
    }
  return px;
}

// GL objects a host keeps in its own context (its shaders, its framebuffers,
// its textures), made before any plugin slot, so low names are taken.
class HostObjects {
 public:
  explicit HostObjects(int count) {
    for (int i = 0; i < count; ++i) {
      programs_.push_back(glCreateProgram());
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);  // a name becomes an object when first bound
      textures_.push_back(name);
      glGenFramebuffers(1, &name);
      glBindFramebuffer(GL_FRAMEBUFFER, name);
      framebuffers_.push_back(name);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~HostObjects() {
    for (GLuint p : programs_) glDeleteProgram(p);
    glDeleteTextures(GLsizei(textures_.size()), textures_.data());
    glDeleteFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
  }

 private:
  std::vector<GLuint> programs_, textures_, framebuffers_;
};

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 255;
  return int(testsupport::compareTexels(a.data(), b.data(), a.size() / 4).worst);
}

class GLLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    ASSERT_TRUE(lib_.load(testenv::pluginPath())) << lib_.error();
  }
  host::PluginLibrary lib_;
};

TEST_F(GLLifecycle, FramesDrawAndLeaveTheDefaultState) {
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(64, 48)) << "instantiation failed";
  EXPECT_TRUE(s.violations().empty()) << "after FF_INSTANTIATE_GL: " << s.violationText();

  host::InputTexture input;
  const auto picture = testPicture(64, 48);
  input.upload(64, 48, picture, 100, 64);  // hardware size larger than the picture
  ASSERT_EQ(lib_.setParameter(s.instance(), kMix, 0.0f), FF_SUCCESS);  // "Mix" 0: the input comes out
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(s.process(&input, frame / 60.0), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << "after FF_PROCESS_OPENGL: " << s.violationText();
  }
  // One 8-bit step: the picture goes through the input texture and back.
  EXPECT_LE(maxDifference(s.output().read(), picture), 1);

  ASSERT_EQ(s.resize(32, 24), FF_SUCCESS);
  EXPECT_TRUE(s.violations().empty()) << "after FF_RESIZE: " << s.violationText();
  input.upload(32, 24, testPicture(32, 24));
  ASSERT_EQ(s.process(&input, 1.0), FF_SUCCESS);
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
  EXPECT_LE(maxDifference(s.output().read(), testPicture(32, 24)), 1);

  s.close();
  EXPECT_TRUE(s.violations().empty()) << "after FF_DEINSTANTIATE_GL: " << s.violationText();
}

TEST_F(GLLifecycle, ZeroInputTexturesFailsAndDrawsNothing) {
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(16, 16));
  s.output().clear(0.2f, 0.4f, 0.6f, 1.0f);
  const auto before = s.output().read();
  EXPECT_EQ(s.process(nullptr, 0.0), FF_FAIL);
  EXPECT_EQ(s.output().read(), before);
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
}

TEST_F(GLLifecycle, TwoContextsKeepTheirOwnProgramsAndTargets) {
  // Two hosts' contexts that share nothing, one slot in each, rendering in
  // turn. Programs and shared targets are kept per context: a name made in
  // one context means another object in the other (the second host has
  // objects of its own), so a slot handed the other context's program or
  // target draws nothing, or into the wrong place, and its output stays at
  // the clear colour. "Render Scale" 50% routes every frame through a shared
  // target; a flat picture comes through down- and up-scaling unchanged.
  const int renderScale = lib_.findParameter("Render_Scale");
  ASSERT_GE(renderScale, 0);
  const std::vector<uint8_t> picture = [] {
    std::vector<uint8_t> px(32 * 32 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = 200;
      px[i + 1] = 100;
      px[i + 2] = 50;
      px[i + 3] = 255;
    }
    return px;
  }();
  auto open = [&](host::HostSession& s) {
    ASSERT_TRUE(s.open(32, 32));
    ASSERT_EQ(lib_.setParameter(s.instance(), kMix, 0.0f), FF_SUCCESS);
    ASSERT_EQ(lib_.setParameter(s.instance(), uint32_t(renderScale), 3.0f), FF_SUCCESS);  // "50%"
  };
  auto renderAndCheck = [&](host::HostSession& s, host::InputTexture& input, double time, const char* what) {
    s.output().clear(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_EQ(s.process(&input, time), FF_SUCCESS) << what;
    EXPECT_TRUE(s.violations().empty()) << what << ": " << s.violationText();
    EXPECT_LE(maxDifference(s.output().read(), picture), 1) << what;
  };

  auto a = std::make_unique<host::HostSession>(lib_);
  host::InputTexture inputA;
  inputA.upload(32, 32, picture);
  open(*a);
  renderAndCheck(*a, inputA, 0.0, "first context");

  host::GLContext other;
  ASSERT_TRUE(other.create()) << other.error();
  auto hostsOwn = std::make_unique<HostObjects>(64);
  const census::Counts fresh = census::take();
  {
    host::HostSession b(lib_);
    host::InputTexture inputB;
    inputB.upload(32, 32, picture);
    open(b);
    renderAndCheck(b, inputB, 0.0, "second context");

    ASSERT_TRUE(testenv::context().makeCurrent());
    renderAndCheck(*a, inputA, 1 / 60.0, "first context again");
    a.reset();  // the first context's slot goes; the second's must not notice

    ASSERT_TRUE(other.makeCurrent());
    renderAndCheck(b, inputB, 1 / 60.0, "second context after the first slot went");
    b.close();
  }
  const census::Counts left = census::take();
  EXPECT_TRUE(left == fresh) << "the second context's last slot leaves: " << left.text();
  hostsOwn.reset();
  ASSERT_TRUE(testenv::context().makeCurrent());
}

TEST_F(GLLifecycle, TwoHundredCyclesLeakNoGLObject) {
  host::InputTexture input;
  input.upload(32, 32, testPicture(32, 32));
  // Every cycle instantiates and releases; every tenth also renders, making
  // the frame's targets (a leak there shows twenty times over).
  int n = 0;
  auto cycle = [&] {
    host::HostSession s(lib_);
    ASSERT_TRUE(s.open(32, 32));
    if (n++ % 10 == 0) {
      // With debris on, so its programs, state, atlas and picture target are made too.
      ASSERT_EQ(lib_.setParameter(s.instance(), uint32_t(lib_.findParameter("Material")), 1.0f), FF_SUCCESS);
      ASSERT_EQ(s.process(&input, 0.0), FF_SUCCESS);
    }
    s.close();
    ASSERT_TRUE(s.violations().empty()) << s.violationText();
  };
  cycle();  // the first instantiation may load process-wide things once
  const census::Counts empty = census::take();
  // A second slot stays open, so the cycles take their programs from the
  // cache instead of linking them 200 times; everything else is made anew.
  host::HostSession keeper(lib_);
  ASSERT_TRUE(keeper.open(32, 32));
  cycle();
  const census::Counts before = census::take();
  for (int i = 0; i < 200; ++i) cycle();
  const census::Counts after = census::take();
  EXPECT_TRUE(after == before) << "before: " << before.text() << "\nafter:  " << after.text();
  keeper.close();
  const census::Counts last = census::take();
  EXPECT_TRUE(last == empty) << "after the last release: " << last.text();
}

// FFGL's order is every FF_DEINSTANTIATE_GL, then FF_DEINITIALISE; a host on
// its way out may send FF_DEINITIALISE first (its module unloaded before its
// filters went). The instances still alive then render and release as before,
// their shared programs go with the last of them, and a new FF_INITIALISE_V2
// after that starts afresh. Each row: instances open, which of them rendered,
// the calls after FF_DEINITIALISE.
TEST_F(GLLifecycle, DeinitialiseBeforeTheLastInstanceGoesLeavesNothing) {
  host::InputTexture input;
  input.upload(32, 32, testPicture(32, 32));
  const census::Counts empty = census::take();
  const struct {
    const char* name;
    int instances;
    bool renderBefore, renderAfter, initialiseAgain;
  } rows[] = {
      {"one instance never drawn", 1, false, false, false},
      {"one instance drawn before", 1, true, false, false},
      {"two instances, drawn after too", 2, true, true, false},
      {"two instances, then initialised again with a new one", 2, true, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(lib_.callU32(FF_INITIALISE_V2), FF_SUCCESS);
    std::vector<std::unique_ptr<host::HostSession>> slots;
    for (int i = 0; i < row.instances; ++i) {
      slots.push_back(std::make_unique<host::HostSession>(lib_));
      ASSERT_TRUE(slots.back()->open(32, 32));
      if (row.renderBefore) {
        ASSERT_EQ(slots.back()->process(&input, 0.0), FF_SUCCESS);
      }
    }
    ASSERT_EQ(lib_.callU32(FF_DEINITIALISE), FF_SUCCESS);
    for (auto& slot : slots) {
      if (row.renderAfter) {
        EXPECT_EQ(slot->process(&input, 1 / 60.0), FF_SUCCESS);
      }
      EXPECT_EQ(lib_.numParameters(), 22u) << "information after FF_DEINITIALISE";
      slot->close();
      EXPECT_TRUE(slot->violations().empty()) << slot->violationText();
    }
    slots.clear();
    if (row.initialiseAgain) {
      ASSERT_EQ(lib_.callU32(FF_INITIALISE_V2), FF_SUCCESS);
      host::HostSession again(lib_);
      ASSERT_TRUE(again.open(32, 32));
      EXPECT_EQ(again.process(&input, 0.0), FF_SUCCESS);
      again.close();
      EXPECT_TRUE(again.violations().empty()) << again.violationText();
      EXPECT_EQ(lib_.callU32(FF_DEINITIALISE), FF_SUCCESS);
    }
    const census::Counts left = census::take();
    EXPECT_TRUE(left == empty) << "after the last release: " << left.text() << "\nbefore: " << empty.text();
  }
}

}  // namespace
