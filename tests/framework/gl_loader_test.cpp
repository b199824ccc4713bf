// The GL entry points are loaded once per process at the first GL
// instantiation. If that fails, that and every later instantiation fail, even
// once a context is there. This program's first instantiation has no context.
#include <gtest/gtest.h>

#include "sdk/gl_loader.h"
#include "tests/framework/test_effect.h"
#include "tests/support/gl_test_env.h"

namespace {

FFMixed viewportInput(FFGLViewportStruct* vp) {
  FFMixed m;
  m.PointerValue = vp;
  return m;
}

TEST(GLLoader, AFailedFirstLoadFailsEveryInstantiation) {
  useTestEffect(TestEffectRecipe{});
  FFGLViewportStruct vp{0, 0, 32, 32};
  host::GLContext::releaseCurrent();
  EXPECT_EQ(plugMain(FF_INSTANTIATE_GL, viewportInput(&vp), nullptr).PointerValue, FF_FAIL_POINTER)
      << "no context is current";
  REQUIRE_GL();
  ASSERT_TRUE(testenv::context().makeCurrent());
  EXPECT_FALSE(ffglex::ensureGLLoaded());
  EXPECT_EQ(plugMain(FF_INSTANTIATE_GL, viewportInput(&vp), nullptr).PointerValue, FF_FAIL_POINTER)
      << "the failure of the first load is remembered";
}

}  // namespace
