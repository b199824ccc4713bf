// The render's plan as a table: what a command line and a source's own
// facts make of sizes, frame counts, rate and outputs. No GL, no files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/options.h"
#include "tools/kelo_render/plan.h"

namespace {

// Real command lines go through the real parser, so the plan is tested with the defaults that it
// fills in. The pointers lead into args, which must stay unchanged until parsing returns.
render::Options parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kelo_render");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  render::Options o;
  EXPECT_FALSE(render::parseCommandLine(int(argv.size()), argv.data(), o).has_value());
  return o;
}

// Sets no size and no count, so the 960x540 and the 6 s loop in the table come from the plan.
render::SourceFacts demo() {
  render::SourceFacts f;
  f.demo = true;
  return f;
}
// A size and nothing else; the sequence and video helpers start from this and add what they know.
render::SourceFacts still(uint32_t w, uint32_t h) {
  render::SourceFacts f;
  f.width = w;
  f.height = h;
  return f;
}
render::SourceFacts sequence(uint32_t w, uint32_t h, int n) {
  render::SourceFacts f = still(w, h);
  f.frameCount = n;
  return f;
}
// Count and length are separate facts, and either can be missing. They may also disagree, as in a
// video with a variable rate.
render::SourceFacts video(uint32_t w, uint32_t h, std::optional<int> n, render::Rational rate,
                          std::optional<double> seconds = std::nullopt) {
  render::SourceFacts f = still(w, h);
  f.frameCount = n;
  f.rate = rate;
  f.duration = seconds;
  return f;
}

// One row: the command line and the source facts go in, the remaining fields are what the plan
// must hold.
struct PlanCase {
  const char* what;
  std::vector<std::string> args;
  render::SourceFacts source;
  // The parameter name handed to planRender, separate from the argument of --sheet. One row passes
  // "x" there and "Render Scale" here, and the file name follows this one.
  const char* sheet;
  uint32_t width, height;
  int frames;
  double fps;
  const char* framesFolder;
  const char* video;
  const char* sheetPath;
  const char* lastFrame;  // the path of the last frame, when frames are written and counted
};

}  // namespace

// A known length decides the count of a video: 0.6 s at 25 fps is 15 frames although 10 are
// stored, and 0.4 s resampled to 50 fps is 20. With --fps but no length the stored count no longer
// fits, so the plan runs to the end. For sequences and videos --frames is only an upper limit: 40
// asked of 12 gives 12. Sheet tiles are 480 wide unless --size is given, so 1920x1080 becomes
// 480x270.
TEST(RenderPlan, SizesCountsRateAndOutputsFollowTheOptionsAndTheSource) {
  // Stands for a count that is not known in advance; such rows have no last frame to name.
  const int all = render::kUntilSourceEnds;
  const PlanCase cases[] = {
      {"demo: 960x540, one 6 s loop at 30 fps", {}, demo(), "", 960, 540, 180, 30, "out", "", "", "out/frame_0180.png"},
      {"demo at 25 fps: the loop is 150 frames", {"--fps", "25"}, demo(), "", 960, 540, 150, 25, "out", "", "", "out/frame_0150.png"},
      {"still: its size, 30 frames", {"-o", "o"}, still(640, 480), "", 640, 480, 30, 30, "o", "", "", "o/frame_0030.png"},
      {"--size and --frames win", {"-s", "320x200", "-n", "7"}, still(640, 480), "", 320, 200, 7, 30, "out", "", "", "out/frame_0007.png"},
      {"sequence: every picture", {}, sequence(100, 50, 12), "", 100, 50, 12, 30, "out", "", "", "out/frame_0012.png"},
      {"--frames past a sequence's end: its end", {"-n", "40"}, sequence(100, 50, 12), "", 100, 50, 12, 30, "out", "", "", "out/frame_0012.png"},
      {"video: its rate and count", {}, video(64, 36, 5, {25, 1}), "", 64, 36, 5, 25, "out", "", "", "out/frame_0005.png"},
      {"video of unknown length: to its end", {}, video(64, 36, std::nullopt, {24, 1}), "", 64, 36, all, 24, "out", "", "", ""},
      {"video: its length at its rate", {}, video(64, 36, 10, {25, 1}, 0.4), "", 64, 36, 10, 25, "out", "", "", ""},
      {"variable rate: the length decides, not the frames stored", {}, video(64, 36, 10, {25, 1}, 0.6), "", 64, 36, 15, 25, "out", "", "", ""},
      {"--fps resamples a video's time", {"--fps", "50"}, video(64, 36, 10, {25, 1}, 0.4), "", 64, 36, 20, 50, "out", "", "", ""},
      {"--fps with no length known: to its end", {"--fps", "50"}, video(64, 36, 10, {25, 1}), "", 64, 36, all, 50, "out", "", "", ""},
      {"--frames past a video's end: its end", {"-n", "99"}, video(64, 36, 10, {25, 1}, 0.4), "", 64, 36, 10, 25, "out", "", "", ""},
      {"NTSC rate kept exact", {}, video(64, 36, 24, {24000, 1001}, 1.001), "", 64, 36, 24, 24000.0 / 1001, "out", "", "", ""},
      {"ten thousand frames: five digits", {}, sequence(64, 36, 10000), "", 64, 36, 10000, 30, "out", "", "", "out/frame_10000.png"},
      {"prefix and folder", {"-o", "a/b", "--prefix", "take_"}, sequence(64, 36, 3), "", 64, 36, 3, 30, "a/b", "", "", "a/b/take_0003.png"},
      {"--mp4 beside the frames", {"--mp4", "v/clip.mp4"}, demo(), "", 960, 540, 180, 30, "out", "v/clip.mp4", "", "out/frame_0180.png"},
      {"--no-frames: only the video", {"--no-frames", "--mp4", "clip.mp4"}, demo(), "", 960, 540, 180, 30, "", "clip.mp4", "", ""},
      {"sheet: tiles 480 wide, the last of 30 frames", {"--sheet", "Palette"}, still(1920, 1080), "Palette", 480, 270, 30, 30, "", "", "out/sheet_Palette.png", ""},
      {"sheet of a short sequence: its last frame", {"--sheet", "Block"}, sequence(640, 360, 4), "Block", 480, 270, 4, 30, "", "", "out/sheet_Block.png", ""},
      {"sheet name made safe for a file", {"--sheet", "x"}, demo(), "Render Scale", 480, 270, 30, 30, "", "", "out/sheet_Render_Scale.png", ""},
      {"sheet with --size: that size", {"--sheet", "Palette", "-s", "640x360"}, demo(), "Palette", 640, 360, 30, 30, "", "", "out/sheet_Palette.png", ""},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const render::RenderPlan plan = render::planRender(parse(c.args), c.source, c.sheet);
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.frames, c.frames);
    EXPECT_DOUBLE_EQ(plan.fps(), c.fps);
    EXPECT_EQ(plan.framesFolder, c.framesFolder);
    EXPECT_EQ(plan.video, c.video);
    EXPECT_EQ(plan.sheetPath, c.sheetPath);
    EXPECT_EQ(plan.sheet, *c.sheet != '\0');
    // Frame paths count from 1, so the total is also the number of the last file. Rows with an
    // empty path skip the check.
    if (*c.lastFrame) {
      EXPECT_EQ(plan.framePath(plan.frames), c.lastFrame);
    }
    // Unlike the paths, host times count from 0: frame k is drawn at (k + 1) / fps, so the first
    // one is not at time zero.
    EXPECT_DOUBLE_EQ(plan.hostTime(0), 1.0 / c.fps) << "the first frame is one step in";
  }
}

// The limit is on the output size. The same 9000 wide input is accepted at the end once --size
// sets another one.
TEST(RenderPlan, AnInputTooLargeForItsOwnSizeAsksForSize) {
  EXPECT_THROW(render::planRender(parse({}), still(9000, 100)), render::UsageError);
  // The host time of frame 1000 at 24000/1001 is computed from the exact rate.
  const render::RenderPlan ntsc = render::planRender(parse({"--fps", "24000/1001"}), demo());
  EXPECT_EQ(ntsc.rate.text(), "24000/1001");
  // Index 999 is the thousandth frame, at 1000 * 1001 / 24000, about 41.708 s. With a rate rounded
  // to 23.976 the result would miss this comparison.
  EXPECT_DOUBLE_EQ(ntsc.hostTime(999), 1000.0 * 1001.0 / 24000.0);
  EXPECT_EQ(render::planRender(parse({"-s", "1920x1080"}), still(9000, 100)).width, 1920u);
}
