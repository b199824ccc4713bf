// A hostile host: frame records naming textures and framebuffers that are not
// there, viewports of extreme aspect, parameter values at and past their
// limits. The plugin answers FF_FAIL or draws, but never crashes, never leaves
// a GL error or a binding behind, and one bad frame never spoils the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr uint32_t kNumParams = 22;
constexpr uint32_t kMotionMode = 7, kMotion = 8, kScope = 18, kRenderScale = 21;
constexpr double kFrame = 1.0 / 60.0;
// Share of pixels within two 8-bit steps of a clean twin once a value is
// restored (see the test below).
constexpr double kTwinShare = 0.9;

// Under the sanitizers (scripts/test-sanitized.sh) the two slowest tables run
// reduced: the parameters at NaN and +inf only, the viewports one frame each.
bool reducedTables() {
  const char* v = std::getenv("KELO_REDUCED_TABLES");
  return v && *v && std::string(v) != "0";
}

// A keyed person: an opaque patterned disc over a transparent background,
// premultiplied RGBA8, bottom row first.
std::vector<uint8_t> personPicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  const float cx = 0.5f * float(w), cy = 0.5f * float(h), r = 0.35f * float(std::min(w, h));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      const float a = std::clamp(r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      const float v = 0.55f + 0.35f * std::sin(0.7f * dx) * std::sin(0.7f * dy);
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      const float c[4] = {v * a, 0.8f * v * a, 0.6f * v * a, a};
      for (int k = 0; k < 4; ++k) p[k] = uint8_t(std::lround(c[k] * 255.0f));
    }
  return px;
}

class HostileHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The effect's animation follows the host's time, so two slots given the
    // same frames draw the same pictures.
    testenv::setEnv("FX_DEMO_CLOCK", "1");
    ASSERT_NE(testenv::context().handle(), nullptr) << testenv::context().error();
    plugin_ = new host::PluginLibrary;
    ASSERT_TRUE(plugin_->load(testenv::pluginPath())) << plugin_->error();
    // A slot kept open for the whole suite, with every optional pass run
    // once, holds the shared programs: the many short-lived slots below then
    // link nothing, as in a host with one effect already running.
    keeper_ = new host::HostSession(*plugin_);
    ASSERT_TRUE(keeper_->open(16, 16));
    plugin_->setParameter(keeper_->instance(), kScope, 1.0f);
    plugin_->setParameter(keeper_->instance(), kMotionMode, 1.0f);
    plugin_->setParameter(keeper_->instance(), kRenderScale, 3.0f);
    host::InputTexture input;
    input.upload(16, 16, std::vector<uint8_t>(16 * 16 * 4, 255));
    ASSERT_EQ(keeper_->process(&input, 0.0), FF_SUCCESS);
  }
  static void TearDownTestSuite() {
    delete keeper_;
    keeper_ = nullptr;
    plugin_->callU32(FF_DEINITIALISE);
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override { REQUIRE_GL(); }
  const host::PluginLibrary& lib() const { return *plugin_; }

  static host::PluginLibrary* plugin_;
  static host::HostSession* keeper_;
};
host::PluginLibrary* HostileHost::plugin_ = nullptr;
host::HostSession* HostileHost::keeper_ = nullptr;

// ---- the state checker itself ----------------------------------------------------

// A program that links, to leave bound.
GLuint linkedProgram() {
  const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  const GLuint program = glCreateProgram();
  for (const auto& stage : {std::make_pair(GLenum(GL_VERTEX_SHADER), vs), std::make_pair(GLenum(GL_FRAGMENT_SHADER), fs)}) {
    const GLuint shader = glCreateShader(stage.first);
    glShaderSource(shader, 1, &stage.second, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  return program;
}

// One row per piece of the default state the checker reads: the row leaves
// that one thing changed and the report must hold a line beginning (or, for
// a texture on a unit, ending) with its name, so a binding read under the
// wrong name, or not at all, is a failing row.
TEST_F(HostileHost, TheStateCheckerReportsWhatIsLeftBehind) {
  host::HostFramebuffer fb;
  ASSERT_TRUE(fb.create(16, 16));
  const host::Viewport vp{0, 0, 16, 16};
  GLuint texture = 0, otherFbo = 0, buffer = 0, vertexArray = 0, renderbuffer = 0, sampler = 0;
  glGenTextures(1, &texture);
  glGenFramebuffers(1, &otherFbo);
  glGenBuffers(1, &buffer);
  glGenVertexArrays(1, &vertexArray);
  glGenRenderbuffers(1, &renderbuffer);
  glGenSamplers(1, &sampler);
  const GLuint program = linkedProgram();
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  const GLenum lastUnit = GLenum(GL_TEXTURE0 + units - 1);
  // A texture of `target` on unit 5, made for the row and deleted after it.
  GLuint targetTexture = 0;
  auto onUnit5 = [&](GLenum target) {
    return std::make_pair(std::function<void()>([&, target] {
                            glGenTextures(1, &targetTexture);
                            glActiveTexture(GL_TEXTURE5);
                            glBindTexture(target, targetTexture);
                            glActiveTexture(GL_TEXTURE0);
                          }),
                          std::function<void()>([&, target] {
                            glActiveTexture(GL_TEXTURE5);
                            glBindTexture(target, 0);
                            glActiveTexture(GL_TEXTURE0);
                            glDeleteTextures(1, &targetTexture);
                          }));
  };
  auto bufferOn = [&](GLenum target) {
    return std::make_pair(std::function<void()>([&, target] { glBindBuffer(target, buffer); }),
                          std::function<void()>([target] { glBindBuffer(target, 0); }));
  };
  auto blendFunc = [](GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) {
    return std::make_pair(std::function<void()>([=] { glBlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha); }),
                          std::function<void()>([] { glBlendFunc(GL_ONE, GL_ZERO); }));
  };
  using Change = std::pair<std::function<void()>, std::function<void()>>;
  const struct {
    const char* leftover;
    std::string reported;  // the beginning or the end of one line of the report
    Change change;         // leave, undo
  } cases[] = {
      {"a 2D texture on unit 5", "bound to unit 5 (2D)",
       {[&] { glActiveTexture(GL_TEXTURE5); glBindTexture(GL_TEXTURE_2D, texture); glActiveTexture(GL_TEXTURE0); },
        [&] { glActiveTexture(GL_TEXTURE5); glBindTexture(GL_TEXTURE_2D, 0); glActiveTexture(GL_TEXTURE0); }}},
      {"a 2D texture on the last unit", "bound to unit " + std::to_string(units - 1) + " (2D)",
       {[&] { glActiveTexture(lastUnit); glBindTexture(GL_TEXTURE_2D, texture); glActiveTexture(GL_TEXTURE0); },
        [&] { glActiveTexture(lastUnit); glBindTexture(GL_TEXTURE_2D, 0); glActiveTexture(GL_TEXTURE0); }}},
      {"a 1D texture", "bound to unit 5 (1D)", onUnit5(GL_TEXTURE_1D)},
      {"a 3D texture", "bound to unit 5 (3D)", onUnit5(GL_TEXTURE_3D)},
      {"a 1D array texture", "bound to unit 5 (1D array)", onUnit5(GL_TEXTURE_1D_ARRAY)},
      {"a 2D array texture", "bound to unit 5 (2D array)", onUnit5(GL_TEXTURE_2D_ARRAY)},
      {"a rectangle texture", "bound to unit 5 (rectangle)", onUnit5(GL_TEXTURE_RECTANGLE)},
      {"a cube map", "bound to unit 5 (cube map)", onUnit5(GL_TEXTURE_CUBE_MAP)},
      {"a buffer texture", "bound to unit 5 (buffer)", onUnit5(GL_TEXTURE_BUFFER)},
      {"a multisample texture", "bound to unit 5 (2D multisample)", onUnit5(GL_TEXTURE_2D_MULTISAMPLE)},
      {"a sampler object", "sampler object bound to unit 2",
       {[&] { glBindSampler(2, sampler); }, [] { glBindSampler(2, 0); }}},
      {"unit 3 active", "active texture is", {[] { glActiveTexture(GL_TEXTURE3); }, [] { glActiveTexture(GL_TEXTURE0); }}},
      {"another draw framebuffer", "draw framebuffer is",
       {[&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, otherFbo); }, [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb.fbo()); }}},
      {"another read framebuffer", "read framebuffer is",
       {[&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, otherFbo); }, [&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.fbo()); }}},
      {"another viewport", "viewport is", {[] { glViewport(0, 0, 8, 8); }, [] { glViewport(0, 0, 16, 16); }}},
      {"a program in use", "current program is", {[&] { glUseProgram(program); }, [] { glUseProgram(0); }}},
      {"a vertex array", "vertex array is",
       {[&] { glBindVertexArray(vertexArray); }, [] { glBindVertexArray(0); }}},
      {"an array buffer", "array buffer is", bufferOn(GL_ARRAY_BUFFER)},
      // The element array binding is the vertex array's own.
      {"an element array buffer", "element array buffer is",
       {[&] { glBindVertexArray(vertexArray); glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer); },
        [] { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0); glBindVertexArray(0); }}},
      {"a uniform buffer", "uniform buffer is", bufferOn(GL_UNIFORM_BUFFER)},
      {"a pixel pack buffer", "pixel pack buffer is", bufferOn(GL_PIXEL_PACK_BUFFER)},
      {"a pixel unpack buffer", "pixel unpack buffer is", bufferOn(GL_PIXEL_UNPACK_BUFFER)},
      {"a draw indirect buffer", "draw indirect buffer is", bufferOn(GL_DRAW_INDIRECT_BUFFER)},
      {"a renderbuffer", "renderbuffer is",
       {[&] { glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer); }, [] { glBindRenderbuffer(GL_RENDERBUFFER, 0); }}},
      {"lines", "polygon mode is",
       {[] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }}},
      {"culling on", "face culling is enabled", {[] { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }}},
      {"clockwise front faces", "front face is", {[] { glFrontFace(GL_CW); }, [] { glFrontFace(GL_CCW); }}},
      {"blending on", "blending is enabled", {[] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }}},
      {"subtracting colour", "blend equation rgb is",
       {[] { glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_ADD); }, [] { glBlendEquation(GL_FUNC_ADD); }}},
      {"subtracting alpha", "blend equation alpha is",
       {[] { glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_SUBTRACT); }, [] { glBlendEquation(GL_FUNC_ADD); }}},
      {"colour from source alpha", "blend src rgb is", blendFunc(GL_SRC_ALPHA, GL_ZERO, GL_ONE, GL_ZERO)},
      {"alpha from source alpha", "blend src alpha is", blendFunc(GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ZERO)},
      {"colour over the destination", "blend dst rgb is", blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO)},
      {"alpha over the destination", "blend dst alpha is", blendFunc(GL_ONE, GL_ZERO, GL_ONE, GL_ONE_MINUS_SRC_ALPHA)},
      {"depth test on", "depth test is enabled", {[] { glEnable(GL_DEPTH_TEST); }, [] { glDisable(GL_DEPTH_TEST); }}},
      {"depth func", "depth func is", {[] { glDepthFunc(GL_LEQUAL); }, [] { glDepthFunc(GL_LESS); }}},
      {"depth writes off", "depth mask is off", {[] { glDepthMask(GL_FALSE); }, [] { glDepthMask(GL_TRUE); }}},
      {"alpha writes off", "colour mask is not all on",
       {[] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); }, [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }}},
      {"scissor on", "scissor test is enabled", {[] { glEnable(GL_SCISSOR_TEST); }, [] { glDisable(GL_SCISSOR_TEST); }}},
      {"stencil on", "stencil test is enabled", {[] { glEnable(GL_STENCIL_TEST); }, [] { glDisable(GL_STENCIL_TEST); }}},
      {"a GL error", "GL error 0x500", {[] { glActiveTexture(0); }, [] {}}},  // GL_INVALID_ENUM
  };
  auto holds = [](const std::vector<std::string>& report, const std::string& part) {
    for (const std::string& line : report)
      if (line.compare(0, part.size(), part) == 0 ||
          (line.size() >= part.size() && line.compare(line.size() - part.size(), part.size(), part) == 0))
        return true;
    return false;
  };
  glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo());
  glViewport(0, 0, 16, 16);
  ASSERT_TRUE(host::stateViolations(fb.fbo(), vp).empty()) << host::describe(host::stateViolations(fb.fbo(), vp));
  for (const auto& c : cases) {
    c.change.first();
    const std::vector<std::string> report = host::stateViolations(fb.fbo(), vp);
    EXPECT_TRUE(holds(report, c.reported)) << c.leftover << " went unreported: \"" << host::describe(report) << "\"";
    c.change.second();
    EXPECT_TRUE(host::stateViolations(fb.fbo(), vp).empty())
        << "after undoing " << c.leftover << ": " << host::describe(host::stateViolations(fb.fbo(), vp));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteTextures(1, &texture);
  glDeleteFramebuffers(1, &otherFbo);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteRenderbuffers(1, &renderbuffer);
  glDeleteSamplers(1, &sampler);
  glDeleteProgram(program);
}

// ---- bad frame records -------------------------------------------------------

TEST_F(HostileHost, BadFrameRecordsFailWithoutTouchingTheHost) {
  host::HostSession s(lib());
  ASSERT_TRUE(s.open(32, 24));
  // Person scope and motion reveal: the stabiliser and reveal targets follow
  // the input's hardware size, so a hostile size would reach them.
  lib().setParameter(s.instance(), kScope, 1.0f);
  lib().setParameter(s.instance(), kMotionMode, 1.0f);
  host::InputTexture input;
  input.upload(32, 24, personPicture(32, 24));

  GLuint deleted = 0, cube = 0, volume = 0, deletedFbo = 0;
  glGenTextures(1, &deleted);
  glBindTexture(GL_TEXTURE_2D, deleted);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &deleted);
  glGenTextures(1, &cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glGenTextures(1, &volume);
  glBindTexture(GL_TEXTURE_3D, volume);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_3D, 0);
  glGenFramebuffers(1, &deletedFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, deletedFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &deletedFbo);

  struct Record {
    FFGLTextureStruct texture{};
    FFGLTextureStruct* list[1] = {&texture};
    ProcessOpenGLStruct frame{};
  };
  const struct {
    const char* what;
    std::function<void(Record&)> spoil;
  } cases[] = {
      {"no input texture", [](Record& r) { r.frame.numInputTextures = 0; }},
      {"no input list", [](Record& r) { r.frame.inputTextures = nullptr; }},
      {"a null input", [](Record& r) { r.list[0] = nullptr; }},
      {"a deleted texture", [&](Record& r) { r.texture.Handle = deleted; }},
      {"a texture name never made", [](Record& r) { r.texture.Handle = 987654; }},
      {"texture 0", [](Record& r) { r.texture.Handle = 0; }},
      {"a cube map", [&](Record& r) { r.texture.Handle = cube; }},
      {"a 3D texture", [&](Record& r) { r.texture.Handle = volume; }},
      {"hardware narrower than the picture", [](Record& r) { r.texture.HardwareWidth = 31; }},
      {"hardware lower than the picture", [](Record& r) { r.texture.HardwareHeight = 0; }},
      {"hardware width 65536", [](Record& r) { r.texture.HardwareWidth = 65536; }},
      {"hardware height 33554432", [](Record& r) { r.texture.HardwareHeight = 33554432; }},
      {"hardware 4294967295 square",
       [](Record& r) { r.texture.HardwareWidth = r.texture.HardwareHeight = 4294967295u; }},
      {"a host framebuffer never made", [](Record& r) { r.frame.HostFBO = 424242; }},
      {"a deleted host framebuffer", [&](Record& r) { r.frame.HostFBO = deletedFbo; }},
  };
  int frame = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record r;
    r.texture = FFGLTextureStruct{32, 24, 32, 24, input.handle()};
    r.frame.numInputTextures = 1;
    r.frame.inputTextures = r.list;
    r.frame.HostFBO = s.output().fbo();
    c.spoil(r);
    s.output().clear(0.25f, 0.5f, 0.75f, 1.0f);
    const std::vector<uint8_t> before = s.output().read();
    EXPECT_EQ(s.processRecord(r.frame, ++frame * kFrame), FF_FAIL);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    EXPECT_EQ(s.output().read(), before) << "something was drawn";
    // The slot is not spoilt: the next good frame draws.
    EXPECT_EQ(s.process(&input, ++frame * kFrame), FF_SUCCESS);
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
  }
  glDeleteTextures(1, &cube);
  glDeleteTextures(1, &volume);
}

// ---- hostile viewports ---------------------------------------------------------

TEST_F(HostileHost, ExtremeViewportsDrawEveryFrame) {
  const uint32_t kHuge = 4294967295u;
  const struct {
    const char* what;
    uint32_t outW, outH;          // the host's framebuffer and GL viewport
    uint32_t instW, instH;        // the viewport handed to FF_INSTANTIATE_GL
    uint32_t resizeW, resizeH;    // then FF_RESIZE, when not 0
  } cases[] = {
      {"an LED strip 16x1080", 16, 1080, 16, 1080, 0, 0},
      {"an LED strip 8x512", 8, 512, 8, 512, 0, 0},
      {"64x1080", 64, 1080, 64, 1080, 0, 0},
      {"a one-pixel line 1920x1", 1920, 1, 1920, 1, 0, 0},
      {"1x1", 1, 1, 1, 1, 0, 0},
      {"instantiated at 1x69906", 8, 512, 1, 69906, 0, 0},
      {"resized to 64x4294967295", 64, 48, 64, 48, 64, kHuge},
      {"resized to 4294967295x1", 64, 48, 64, 48, kHuge, 1},
      {"resized to 4294967295 square", 64, 48, 64, 48, kHuge, kHuge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::HostSession s(lib());
    host::HostSession::Options options;
    options.viewportWidth = c.instW;
    options.viewportHeight = c.instH;
    ASSERT_TRUE(s.open(c.outW, c.outH, options));
    lib().setParameter(s.instance(), kScope, 1.0f);
    lib().setParameter(s.instance(), kMotionMode, 1.0f);
    if (c.resizeW) {
      EXPECT_EQ(s.resizeViewport(c.resizeW, c.resizeH), FF_SUCCESS);
      EXPECT_TRUE(s.violations().empty()) << s.violationText();
    }
    host::InputTexture input;
    input.upload(c.outW, c.outH, personPicture(c.outW, c.outH));
    for (int f = 0; f < (reducedTables() ? 1 : 3); ++f) {
      EXPECT_EQ(s.process(&input, f * kFrame), FF_SUCCESS) << "frame " << f;
      EXPECT_TRUE(s.violations().empty()) << s.violationText();
    }
  }
}

// ---- parameter values at and past their limits -------------------------------------

// Every float texture of the context, read back: true when all values are
// finite. The plugin's analysis targets are the context's only float textures
// besides the host's own output.
bool everyFloatTextureFinite(std::string& where) {
  GLuint top = 0;
  glGenTextures(1, &top);
  glDeleteTextures(1, &top);
  std::vector<float> texels;
  for (GLuint name = 1; name < top + 64; ++name) {
    if (!glIsTexture(name)) continue;
    glBindTexture(GL_TEXTURE_2D, name);
    GLint bound = 0, format = 0, w = 0, h = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (GLuint(bound) != name) {  // not a 2D texture
      while (glGetError() != GL_NO_ERROR) {
      }
      continue;
    }
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    if (format != GL_RGBA16F && format != GL_RGBA32F) continue;
    texels.assign(size_t(w) * size_t(h) * 4, 0.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    for (float v : texels)
      if (!std::isfinite(v)) {
        where = "texture " + std::to_string(name) + " (" + std::to_string(w) + "x" + std::to_string(h) + ")";
        glBindTexture(GL_TEXTURE_2D, 0);
        return false;
      }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

// Premultiplied colour in 0..1 with rgb not above alpha; counts what is not.
struct OutputCheck {
  int nonFinite = 0, outOfRange = 0, rgbAboveAlpha = 0;
  explicit OutputCheck(const std::vector<float>& px) {
    // A float framebuffer keeps what the program wrote; the program's own
    // arithmetic may land a few ulps off, far below one 8-bit step.
    const float kSlack = 1e-5f;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      bool finite = true, range = true;
      for (int k = 0; k < 4; ++k) {
        finite = finite && std::isfinite(px[i + size_t(k)]);
        range = range && px[i + size_t(k)] >= -kSlack && px[i + size_t(k)] <= 1.0f + kSlack;
      }
      nonFinite += finite ? 0 : 1;
      outOfRange += finite && !range ? 1 : 0;
      for (int k = 0; k < 3; ++k)
        if (finite && px[i + size_t(k)] > px[i + 3] + kSlack) {
          ++rgbAboveAlpha;
          break;
        }
    }
  }
  bool valid() const { return nonFinite == 0 && outOfRange == 0 && rgbAboveAlpha == 0; }
  std::string text() const {
    return std::to_string(nonFinite) + " non-finite, " + std::to_string(outOfRange) + " out of 0..1, " +
           std::to_string(rgbAboveAlpha) + " with colour above alpha";
  }
};

TEST_F(HostileHost, EveryParameterAtItsLimitsAndPastThemDrawsValidColourAndRecovers) {
  ASSERT_EQ(lib().numParameters(), kNumParams);
  const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  // Wide and low: the analysis fields, which cost the most, are 480 x 120.
  const uint32_t w = 96, h = 24;
  host::InputTexture input;
  input.upload(w, h, personPicture(w, h));
  // Every case keys the person; the motion parameters act only with the
  // reveal on, so their rows turn it on too.
  auto companions = [&](uint32_t index) {
    std::vector<std::pair<uint32_t, float>> extra = {{kScope, 1.0f}};
    if (index == kMotion || index == kMotion + 1 || index == kMotion + 2) extra.push_back({kMotionMode, 1.0f});
    return extra;
  };
  // One slot per parameter: two clean frames (every warm-up done), then for
  // each of NaN, +inf, min and max one frame with the value and one with the
  // value restored, then two more restored frames. The twin draws the same
  // frames with the parameter left alone, at its default. The non-finite
  // values come first, so until they have been drawn the slot and its twin
  // have seen the same frames: a NaN or +inf renders as the default does, so
  // those frames are the twin's, bit for bit. A kind that rendered them as
  // anything else (0, the last value) shows there for every parameter whose
  // default is not 0 ("Block" 6, "Debris" 0.35, "Inertia" 1, ...); an option
  // stores element 0 for them, which is each option's default here.
  const float* const kNoValue = nullptr;
  struct Step {
    const float* value;  // null: the stored value as it was
    bool checkOutput;    // valid premultiplied colour expected
  };
  using Frames = std::vector<std::vector<float>>;
  int comparedAtDefault = 0;
  auto run = [&](uint32_t index, const std::vector<float>& values, double& lowestShare, std::string& lowestCase,
                 const Frames* twin) {
    host::HostSession s(lib());
    host::HostSession::Options options;
    options.floatOutput = true;
    EXPECT_TRUE(s.open(w, h, options));
    for (const auto& p : companions(index)) lib().setParameter(s.instance(), p.first, p.second);
    const float restored = lib().getParameter(s.instance(), index);
    std::vector<Step> steps = {{kNoValue, false}, {kNoValue, false}};
    for (const float& v : values) {
      steps.push_back({&v, twin != nullptr});
      steps.push_back({kNoValue, false});
    }
    steps.push_back({kNoValue, false});
    steps.push_back({kNoValue, false});
    // The twin's frames stand for the default only where the slot keeps the
    // parameter at its default ("Scope" is keyed to "Person" in every slot).
    const bool twinAtDefault = twin && restored == lib().parameterDefault(index);
    bool sameFramesSoFar = twinAtDefault;
    Frames frames;
    double t = 10.0;
    for (const Step& step : steps) {
      const std::string label =
          lib().parameterName(index) + (step.value ? " = " + std::to_string(*step.value) : std::string(" restored"));
      SCOPED_TRACE(label);
      lib().setParameter(s.instance(), index, step.value && twin ? *step.value : restored);
      EXPECT_EQ(s.process(&input, t += kFrame), FF_SUCCESS);
      EXPECT_TRUE(s.violations().empty()) << s.violationText();
      frames.push_back(s.output().readFloat());
      if (step.checkOutput) {
        const OutputCheck check(frames.back());
        EXPECT_TRUE(check.valid()) << "with the value: " << check.text();
        sameFramesSoFar = sameFramesSoFar && !std::isfinite(*step.value);
        if (sameFramesSoFar) {
          const std::vector<float>& want = (*twin)[frames.size() - 1];
          int unlike = 0;
          for (size_t i = 0; i + 3 < frames.back().size(); i += 4)
            for (size_t k = 0; k < 4; ++k)
              if (!(frames.back()[i + k] == want[i + k])) {
                ++unlike;
                break;
              }
          EXPECT_EQ(unlike, 0) << "renders unlike its default (" << lib().parameterDefault(index) << ") in "
                               << unlike << " of " << w * h << " pixels";
          ++comparedAtDefault;
        }
      } else if (twin) {
        std::string where;
        EXPECT_TRUE(everyFloatTextureFinite(where)) << "after restoring, non-finite values stay in " << where;
      }
    }
    const std::vector<float>& last = frames.back();
    if (twin) {
      // The usual tolerance of the effect's tests: two 8-bit steps per
      // channel for nearly every pixel. The rest may differ where a history
      // (the mask stabiliser's smoothing, a stabiliser restarted by a scope
      // or size change) has not quite settled and a cell near its colour
      // threshold takes the neighbouring colour. A spoilt slot differs
      // everywhere.
      int agree = 0;
      const std::vector<float>& twinLast = twin->back();
      for (size_t i = 0; i + 3 < last.size() && i + 3 < twinLast.size(); i += 4) {
        bool ok = true;
        for (size_t k = 0; k < 4; ++k)
          ok = ok && std::isfinite(last[i + k]) && std::fabs(last[i + k] - twinLast[i + k]) * 255.0f <= 2.0f;
        agree += ok ? 1 : 0;
      }
      const double share = double(agree) / double(w * h);
      if (share < lowestShare) {
        lowestShare = share;
        lowestCase = lib().parameterName(index);
      }
      EXPECT_GE(share, kTwinShare) << lib().parameterName(index) << ": the output differs from a clean twin's";
    }
    return frames;
  };
  double lowestShare = 1.0;
  std::string lowestCase;
  // The twins, for the motion rows and the rest: the same frames, nothing set.
  const std::vector<float> valueFrames(reducedTables() ? 2 : 4, 0.0f);
  const Frames plainTwin = run(0, valueFrames, lowestShare, lowestCase, nullptr);
  const Frames motionTwin = run(kMotion, valueFrames, lowestShare, lowestCase, nullptr);
  for (uint32_t index = 0; index < kNumParams; ++index) {
    float mn = 0, mx = 0;
    ASSERT_TRUE(lib().parameterRange(index, mn, mx));
    if (lib().parameterType(index) == FF_TYPE_OPTION) mx = float(lib().numElements(index) - 1);
    const std::vector<float> values = reducedTables() ? std::vector<float>{kNaN, kInf} : std::vector<float>{kNaN, kInf, mn, mx};
    run(index, values, lowestShare, lowestCase, companions(index).size() > 1 ? &motionTwin : &plainTwin);
  }
  // NaN and +inf of every parameter but "Scope" met their default's frames.
  EXPECT_EQ(comparedAtDefault, 2 * int(kNumParams - 1));
  std::printf("[ measured ] after restoring, at least %.1f %% of pixels within 2 steps of the clean twin (%s)\n",
              100.0 * lowestShare, lowestCase.c_str());
}

}  // namespace
