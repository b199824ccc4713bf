// The host kit's GL state guard on the test context: whatever state the
// host had is the default state during the plugin's call (the one the host
// checker demands after a call) and is back, field by field, after it, even
// where the call left something changed.
#include <gtest/gtest.h>

#include "host/gl_state.h"
#include "host/gl_state_guard.h"
#include "tests/support/gl_test_env.h"

namespace {

// The count covers the units of all shader stages together, so the loops below reach every unit a
// 2D texture can be bound to.
int units() {
  GLint n = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &n);
  return n;
}

// Every field a host like OBS may have set, read back as numbers.
std::vector<std::pair<std::string, GLint>> snapshot() {
  // The order of the pairs is fixed, because the test compares two snapshots index by index and
  // takes the field's name from the pair.
  std::vector<std::pair<std::string, GLint>> s;
  // glGetIntegerv writes as many values as the state has, hence room for four; only the first is
  // kept. States with more values that matter, like the viewport, are read apart.
  auto geti = [&](const char* name, GLenum what) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(what, v);
    s.emplace_back(name, v[0]);
  };
  geti("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING);
  geti("read framebuffer", GL_READ_FRAMEBUFFER_BINDING);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  for (int i = 0; i < 4; ++i) s.emplace_back("viewport " + std::to_string(i), vp[i]);
  geti("program", GL_CURRENT_PROGRAM);
  geti("active texture", GL_ACTIVE_TEXTURE);
  geti("vertex array", GL_VERTEX_ARRAY_BINDING);
  geti("array buffer", GL_ARRAY_BUFFER_BINDING);
  geti("pixel pack buffer", GL_PIXEL_PACK_BUFFER_BINDING);
  geti("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
  geti("uniform buffer", GL_UNIFORM_BUFFER_BINDING);
  geti("renderbuffer", GL_RENDERBUFFER_BINDING);
  // A unit's bindings can only be read while it is the active one, so the walk moves the active
  // unit. It is put back after the loop, or taking a snapshot would itself change the state being
  // compared.
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int u = 0; u < units(); ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    geti(("texture of unit " + std::to_string(u)).c_str(), GL_TEXTURE_BINDING_2D);
    geti(("sampler of unit " + std::to_string(u)).c_str(), GL_SAMPLER_BINDING);
    geti(("cube map of unit " + std::to_string(u)).c_str(), GL_TEXTURE_BINDING_CUBE_MAP);
    geti(("3D texture of unit " + std::to_string(u)).c_str(), GL_TEXTURE_BINDING_3D);
  }
  glActiveTexture(GLenum(active));
  for (auto [name, cap] : {std::pair{"blend", GL_BLEND}, {"depth test", GL_DEPTH_TEST}, {"cull face", GL_CULL_FACE},
                           {"scissor test", GL_SCISSOR_TEST}, {"stencil test", GL_STENCIL_TEST},
                           {"framebuffer sRGB", GL_FRAMEBUFFER_SRGB}})
    s.emplace_back(name, glIsEnabled(cap));
  geti("blend src rgb", GL_BLEND_SRC_RGB);
  geti("blend dst rgb", GL_BLEND_DST_RGB);
  geti("blend src alpha", GL_BLEND_SRC_ALPHA);
  geti("blend dst alpha", GL_BLEND_DST_ALPHA);
  geti("blend equation rgb", GL_BLEND_EQUATION_RGB);
  geti("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
  geti("front face", GL_FRONT_FACE);
  geti("depth func", GL_DEPTH_FUNC);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int i = 0; i < 4; ++i) s.emplace_back("colour mask " + std::to_string(i), mask[i]);
  // The depth mask is a single value: it overwrites mask[0], after the colour mask's four have
  // been stored.
  glGetBooleanv(GL_DEPTH_WRITEMASK, mask);
  s.emplace_back("depth mask", mask[0]);
  geti("unpack alignment", GL_UNPACK_ALIGNMENT);
  geti("pack alignment", GL_PACK_ALIGNMENT);
  geti("unpack row length", GL_UNPACK_ROW_LENGTH);
  GLint polygon[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, polygon);
  s.emplace_back("polygon mode", polygon[0]);
  return s;
}

// The order matters: set the host's state, take a snapshot, let the guard live for one block, take
// a second snapshot after its destructor has run, and compare.
TEST(GLStateGuard, DefaultStateForThePluginAndTheHostsStateBackAfter) {
  REQUIRE_GL();
  // A host's state, unlike the default in every field.
  GLuint fbos[3], textures[2], samplers[1], vao, buffers[4], renderbuffer, program = glCreateProgram();
  // 0 and 1 become the host's draw and read framebuffers, 2 the one handed to the guard.
  glGenFramebuffers(3, fbos);
  glGenTextures(2, textures);
  glGenSamplers(1, samplers);
  glGenVertexArrays(1, &vao);
  glGenBuffers(4, buffers);
  glGenRenderbuffers(1, &renderbuffer);
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  // Each framebuffer needs an attachment to be complete; 16 x 16 has room for the 16 x 12 viewport
  // the guard is given.
  for (int i = 0; i < 3; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbos[i]);
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
  }
  // A linked program, as OBS always has one bound.
  const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  glShaderSource(shader, 1, &vs, nullptr);
  glCompileShader(shader);
  glAttachShader(program, shader);
  // glUseProgram raises an error for a program that is not linked. A vertex shader alone is enough
  // to link.
  glLinkProgram(program);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[0]);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[1]);
  // Four different numbers, so values put back in the wrong order show.
  glViewport(3, 5, 7, 9);
  glUseProgram(program);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[1]);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[2]);
  glBindBuffer(GL_UNIFORM_BUFFER, buffers[3]);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  // Neighbouring units differ: unit 0 has textures[0] and a sampler, unit 1 textures[1] and none,
  // unit 3 textures[1] and a sampler. One unit's bindings put back on another would show.
  for (int u = 0; u < units(); ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, textures[u % 2]);
    if (u % 3 == 0) glBindSampler(GLuint(u), samplers[0]);
  }
  glActiveTexture(GL_TEXTURE3);
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB}) glEnable(cap);
  // Colour and alpha get different source factors and equations, so a restore that uses one for
  // both is caught.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
  glFrontFace(GL_CW);
  glDepthFunc(GL_GEQUAL);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 13);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  GLuint cube = 0, volume = 0;
  glGenTextures(1, &cube);
  glGenTextures(1, &volume);
  // The very last unit, so a guard that stops at a lower unit number fails.
  glActiveTexture(GLenum(GL_TEXTURE0 + units() - 1));
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glActiveTexture(GL_TEXTURE3);
  // GL keeps an error until it is read; checking here keeps a setup mistake from being blamed on
  // the guard.
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const auto before = snapshot();
  {
    host::GLStateGuard guard(fbos[2], 16, 12);
    const auto violations = host::stateViolations(fbos[2], host::Viewport{0, 0, 16, 12});
    EXPECT_TRUE(violations.empty()) << "during the plugin's call: " << host::describe(violations);
    // -1 is no valid alignment, so a query that writes nothing cannot pass.
    GLint v = -1;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
    EXPECT_EQ(v, 4) << "unpack alignment during the plugin's call";
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &v);
    EXPECT_EQ(v, 0) << "unpack row length during the plugin's call";
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB)) << "framebuffer sRGB during the plugin's call";
    // A careless call: things left bound and switched on where the host had
    // its own, and where it had nothing.
    glActiveTexture(GL_TEXTURE9);
    // The host had no 3D texture on unit 9, so that binding must return to 0; its 2D texture there
    // was textures[1] (9 % 2), so textures[0] must go again.
    glBindTexture(GL_TEXTURE_3D, volume);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ONE);
    glUseProgram(program);
    // This target sets both draw and read bindings, which must come back as two different
    // framebuffers.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(1, 1, 2, 2);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the careless call itself";
  }
  const auto after = snapshot();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i].second, before[i].second) << after[i].first << " is not the host's again";
  // Catches an error raised by the guard's restore, since the careless call's own were checked
  // inside the block.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // Objects deleted: their bindings go back to 0.
  glUseProgram(0);
  glDeleteFramebuffers(3, fbos);
  glDeleteTextures(2, textures);
  glDeleteSamplers(1, samplers);
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(4, buffers);
  glDeleteRenderbuffers(1, &renderbuffer);
  // Deleting a program in use only marks it, which is why glUseProgram(0) comes first.
  glDeleteProgram(program);
  glDeleteShader(shader);
  glDeleteTextures(1, &cube);
  glDeleteTextures(1, &volume);
}

}  // namespace
