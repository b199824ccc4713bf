// What the OBS filter sends for each parameter from its settings, at the
// edges: an option number past the last or below the first sends the
// nearer end's value; a slider's value outside its range is clamped and a
// value that is not finite sends the default. libobs's settings objects
// only (no OBS started).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "obs/param_props.h"
#include "sdk/ffgl_abi.h"

namespace {

kobs::Param option() {
  kobs::Param p;
  p.name = "Palette";
  p.type = FF_TYPE_OPTION;
  p.options = {"Fire", "Blue", "Toxic", "Purple"};
  p.optionValues = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
  return p;
}

kobs::Param slider() {
  kobs::Param p;
  p.name = "Block";
  p.type = FF_TYPE_STANDARD;
  p.min = 3.0f;
  p.max = 40.0f;
  p.defaultValue = 6.0f;
  return p;
}

TEST(ObsParamValues, SettingsOutsideAParametersRangeSendItsNearerEndOrDefault) {
  const std::vector<kobs::Param> params = {option(), slider()};
  const struct {
    const char* name;
    long long palette;
    double block;
    float wantPalette, wantBlock;
  } cases[] = {
      {"inside", 2, 12.0, 2.0f / 3.0f, 12.0f},
      {"the last option and the top of the range", 3, 40.0, 1.0f, 40.0f},
      {"an option one past the last, a slider above its range", 4, 41.0, 1.0f, 40.0f},
      {"an option far past the last, a slider below its range", 99, -5.0, 1.0f, 3.0f},
      {"an option below the first, a slider of NaN", -1, NAN, 0.0f, 6.0f},
      {"the first option, a slider of infinity", 0, INFINITY, 0.0f, 6.0f},
  };
  for (const auto& c : cases) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "Palette", c.palette);
    obs_data_set_double(settings, "Block", c.block);
    const std::vector<float> values = kobs::valuesFrom(settings, params);
    obs_data_release(settings);
    ASSERT_EQ(values.size(), 2u) << c.name;
    EXPECT_EQ(values[0], c.wantPalette) << c.name << ": the palette sent for option " << c.palette;
    EXPECT_EQ(values[1], c.wantBlock) << c.name << ": the block sent for " << c.block;
  }
}

}  // namespace
