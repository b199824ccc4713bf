// Automation as the plugin's program sees it: the renderer's per-frame
// settings applied through plugMain, then the main program's uniforms read
// back after each frame (every draw sets them, so after the frame they hold
// what that frame was drawn with). The effect's program does not read the
// beat uniforms (the linker drops them), so the beat is checked as accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"
#include "tools/kelo_render/automation.h"
#include "tools/kelo_render/params.h"

namespace {

// The linked program that declares `uniform`: the plugin's main program.
GLuint programWith(const char* uniform) {
  for (GLuint name = 1; name < 4096; ++name)
    if (glIsProgram(name)) {
      GLint linked = 0;
      glGetProgramiv(name, GL_LINK_STATUS, &linked);
      if (linked && glGetUniformLocation(name, uniform) >= 0) return name;
    }
  return 0;
}

float uniform(GLuint program, const char* name) {
  float v = -1.0f;
  const GLint location = glGetUniformLocation(program, name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "location " << name;
  glGetUniformfv(program, location, &v);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "read " << name;
  return v;
}

}  // namespace

TEST(RenderAutomationOnTheGpu, EachFrameIsDrawnWithItsKeyedValueAndBeat) {
  REQUIRE_GL();
  host::PluginLibrary plugin;
  ASSERT_TRUE(plugin.load(testenv::pluginPath())) << plugin.error();
  ASSERT_EQ(plugin.callU32(FF_INITIALISE_V2), FF_SUCCESS);
  {
    const render::ParamTable table = render::ParamTable::fromPlugin(plugin);
    const std::vector<render::Automation> automations = {
        render::parseAutomation(table, "Intensity=0@0s,3@1s", {}),
        render::parseAutomation(table, "Mix=1@0s,0.5@4b", 120.0),
    };
    host::HostSession session(plugin);
    ASSERT_TRUE(session.open(32, 18));
    host::InputTexture input;
    input.upload(32, 18, std::vector<uint8_t>(32 * 18 * 4, 200));
    // 4 fps: frames at 0, 0.25, ... 1.5 s of the clip.
    for (int k = 0; k < 7; ++k) {
      const double seconds = k * 0.25;
      SCOPED_TRACE("frame at " + std::to_string(seconds) + " s");
      EXPECT_TRUE(render::applyAutomation(plugin, session.instance(), automations, 120.0, seconds));
      ASSERT_EQ(session.process(&input, (k + 1) * 0.25), FF_SUCCESS);
      const GLuint program = programWith("Intensity");
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "search";
      ASSERT_NE(program, 0u);
      EXPECT_FLOAT_EQ(uniform(program, "Intensity"), float(std::min(1.0, seconds) * 3.0));
      EXPECT_FLOAT_EQ(uniform(program, "Mix"), float(1.0 - 0.5 * std::min(1.0, seconds / 2.0)));  // 4 beats = 2 s
    }
    EXPECT_TRUE(session.violations().empty()) << session.violationText();
  }
  plugin.callU32(FF_DEINITIALISE);
}
