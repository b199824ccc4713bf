// Numbers a hostile file or plugin gives, as tables: what ffprobe reports of
// a container that lies (a frame count of 0xFFFFFFFF, a size of 1e20, a
// sample aspect ratio of billions), the plan made from it, and contact-sheet
// values of a parameter whose range is the whole float line.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "sdk/ffgl_abi.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/options.h"
#include "tools/kelo_render/params.h"
#include "tools/kelo_render/plan.h"
#include "tools/kelo_render/probe_info.h"

namespace {

// Feeds made-up ffprobe output and extreme parameter ranges straight to the renderer's functions,
// with no file, video or child process. stream() builds the probe text, flatFields and
// videoInfoFrom turn it into a VideoInfo, and planRender makes the frame plan from that, so a bad
// number is followed to where it would do harm. The last test sends ranges up to the largest float
// through ParamTable and compares both the values and their printed digits.
std::string stream(const std::string& fields) {
  std::string out = "streams.stream.0.codec_type=\"video\"\n";
  size_t start = 0;
  // Empty text skips the loop and leaves a stream with nothing but its type.
  while (start < fields.size()) {
    const size_t end = fields.find(';', start);
    out += "streams.stream.0." + fields.substr(start, end - start) + "\n";
    // Must come before the step below: npos + 1 wraps to 0 and would start over from the first
    // field.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

struct ProbeCase {
  const char* name;
  std::string fields;
  // Handed to videoInfoFrom; true goes with the case that gives nb_read_packets in place of
  // nb_frames.
  bool counted;
  // Empty when the file's claim is not believed, and the plan then runs until the source ends.
  std::optional<int> frames;      // what the renderer believes
  int plannedFrames;              // the plan's count without options
};

TEST(RenderHostileNumbers, AContainersFrameCountNeverWrapsIntoThePlan) {
  // In the first case the duration repeats the lie, as 4294967295 frames / 25 per second =
  // 171798691.8 s, so it cannot stand in for the count. INT_MAX is turned down although it fits an
  // int. A negative duration does not spoil a believable count of 10.
  const ProbeCase cases[] = {
      {"0xFFFFFFFF declared frames (an AVI's header)",
       stream("width=32;height=32;r_frame_rate=\"25/1\";nb_frames=\"4294967295\";duration=\"171798691.800000\""), false,
       std::nullopt, render::kUntilSourceEnds},
      {"0xFFFFFFFF frames, no duration", stream("width=32;height=32;r_frame_rate=\"25/1\";nb_frames=\"4294967295\""),
       false, std::nullopt, render::kUntilSourceEnds},
      {"INT_MAX frames", stream("width=32;height=32;r_frame_rate=\"25/1\";nb_frames=\"2147483647\""), false,
       std::nullopt, render::kUntilSourceEnds},
      {"a duration of 1e300 s", stream("width=32;height=32;r_frame_rate=\"25/1\";duration=\"1e300\""), false,
       std::nullopt, render::kUntilSourceEnds},
      {"a negative duration", stream("width=32;height=32;r_frame_rate=\"25/1\";duration=\"-5\";nb_frames=\"10\""),
       false, 10, 10},
      {"an honest clip", stream("width=32;height=32;r_frame_rate=\"25/1\";nb_frames=\"5\";duration=\"0.2\""), false, 5,
       5},
      {"counted packets", stream("width=32;height=32;r_frame_rate=\"25/1\";nb_read_packets=\"7\""), true, 7, 7},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An exception is turned into a failure of its own case, so the rest of the table still runs.
    try {
      const render::VideoInfo info = render::videoInfoFrom(render::flatFields(c.fields), c.counted, "clip.avi");
      EXPECT_EQ(info.frames, c.frames);
      // Default options ask for no frame count, so the plan's number comes from the probe alone.
      render::Options o;
      const render::RenderPlan plan = render::planRender(o, render::factsOf(info));
      EXPECT_EQ(plan.frames, c.plannedFrames);
    } catch (const render::Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(RenderHostileNumbers, AnImpossibleStreamSizeIsNoVideoStreamAndAHugeAspectIsBounded) {
  // Each entry spoils one side and leaves the other valid. 1e20 is past even a 64-bit integer, and
  // nan compares false with every bound, so a check written only as "too small or too large" would
  // let it through.
  for (const char* fields : {"width=0;height=2", "width=2;height=0", "width=1e20;height=2", "width=nan;height=2",
                             "width=70000;height=2"}) {
    SCOPED_TRACE(fields);
    try {
      render::videoInfoFrom(render::flatFields(stream(fields)), false, "clip.avi");
      ADD_FAILURE() << "accepted";
    } catch (const render::Error& e) {
      // The whole message is compared, so these sizes end in the same words, with the file's name
      // in them.
      EXPECT_STREQ(e.what(), "not a picture or video: clip.avi (no video stream)");
    }
  }
  // The shown width would be 64 * 9000000000 = 576000000000, far past 32 bits, and has to stop at
  // kMaxShownSide. The rotation of 1e300 must not upset the sides: the height stays 2.
  const render::VideoInfo wide = render::videoInfoFrom(
      render::flatFields(stream("width=64;height=2;sample_aspect_ratio=\"9000000000:1\";"
                                "side_data_list.side_data.0.rotation=\"1e300\"")),
      false, "clip.avi");
  EXPECT_EQ(wide.width, render::kMaxShownSide);
  EXPECT_EQ(wide.height, 2u);
  // Filling 8192 rows from a height of 2 means a scale of 4096, which would carry the already
  // widest width far over the limit; the placement has to bound it again.
  const render::Placement p = render::placePicture(wide.width, wide.height, 8192, 8192, render::FitMode::Fill);
  EXPECT_LE(p.width, render::kMaxShownSide);
  EXPECT_LE(p.height, render::kMaxShownSide);
}

struct SheetRangeCase {
  const char* name;
  float min, max;
  uint32_t type;
  // Five for each range, matching the five steps asked of sheetValues.
  std::vector<std::string> labels;
};

TEST(RenderHostileNumbers, SheetValuesOfTheWidestRangesStayFiniteAndTheirLabelsWhole) {
  // FLT_MAX written out in full. Labels are compared digit by digit, so a cut buffer or an
  // exponent form shows up.
  const std::string top = "340282346638528859811704183484516925440";
  // From -FLT_MAX to FLT_MAX the span is twice the largest float and becomes infinity in float
  // arithmetic. The steps expected here are a quarter of the span apart: minus the top, minus half
  // of it, 0, half, the top.
  const SheetRangeCase cases[] = {
      {"the whole float line", -FLT_MAX, FLT_MAX, FF_TYPE_STANDARD,
       {"-" + top, "-170141173319264429905852091742258462720", "0", "170141173319264429905852091742258462720", top}},
      {"an integer over it", -FLT_MAX, FLT_MAX, FF_TYPE_INTEGER,
       {"-" + top, "-170141173319264429905852091742258462720", "0", "170141173319264429905852091742258462720", top}},
      // Three quarters of the top is (1.5 - 2^-23) 2^127, the float nearest.
      {"zero to the top", 0.0f, FLT_MAX, FF_TYPE_STANDARD,
       {"0", "85070586659632214952926045871129231360", "170141173319264429905852091742258462720",
        "255211754908294243945860531626574872576", top}},
      {"an ordinary range", 0.0f, 1.0f, FF_TYPE_STANDARD, {"0", "0.25", "0.5", "0.75", "1"}},
  };
  for (const SheetRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    render::ParamInfo p;
    p.name = "Huge";
    p.type = c.type;
    p.min = c.min;
    p.max = c.max;
    const render::ParamTable table({p});
    const std::vector<render::ParamValue> values = table.sheetValues(table.params()[0], 5);
    // Stops the test on a wrong count, since the loop below uses the same index into the expected
    // labels.
    ASSERT_EQ(values.size(), c.labels.size());
    for (size_t i = 0; i < values.size(); ++i) {
      // Checked apart from the bounds so that a failure tells an infinity or nan from a value
      // merely outside the range.
      EXPECT_TRUE(std::isfinite(values[i].value)) << i;
      EXPECT_GE(values[i].value, c.min) << i;
      EXPECT_LE(values[i].value, c.max) << i;
      EXPECT_EQ(values[i].label, c.labels[i]) << i;
    }
  }
  EXPECT_EQ(render::ParamTable::formatNumber(-FLT_MAX), "-" + top);
  EXPECT_EQ(render::ParamTable::formatNumber(std::nanf("")), "nan");
}
