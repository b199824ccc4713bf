// Time in the renderer: the automation syntax as a table of parsed keys and
// values over time, the bar phase of a tempo, the loop's crossfade order, and
// --start/--duration/--loop in the plan. No GL, no files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/ffgl_abi.h"
#include "tools/kelo_render/automation.h"
#include "tools/kelo_render/crossfade.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/options.h"
#include "tools/kelo_render/plan.h"

namespace {

// Palette comes first and has index 0 while Intensity has index 2, so a position in the list is
// not the same as a parameter's index. The Intensity range of 0 to 3 is what makes the value 4 an
// error in the bad-key cases, and the option values equal their list positions, so Toxic samples
// as 2.
render::ParamTable table() {
  render::ParamInfo intensity;
  intensity.index = 2;
  intensity.name = intensity.displayName = "Intensity";
  intensity.type = FF_TYPE_STANDARD;
  intensity.min = 0;
  intensity.max = 3;
  render::ParamInfo palette;
  palette.index = 0;
  palette.name = palette.displayName = "Palette";
  palette.type = FF_TYPE_OPTION;
  palette.options = {"Fire", "Blue", "Toxic", "Purple"};
  palette.optionValues = {0, 1, 2, 3};
  return render::ParamTable({palette, intensity});
}

// The program name has to be inserted before the pointers are taken, because growing the vector
// moves the strings. The pointers in argv refer to the strings of args, which live until this
// function returns. An empty result from parseCommandLine is expected here; since the check is an
// EXPECT, a failure is recorded and the options are still returned.
render::Options parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kelo_render");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  render::Options o;
  EXPECT_FALSE(render::parseCommandLine(int(argv.size()), argv.data(), o).has_value());
  return o;
}

}  // namespace

TEST(RenderAutomation, KeysParseIntoRampsAndStepsWithTheValueAtEachTime) {
  struct Sample {
    double seconds;
    float value;
  };
  struct Case {
    const char* text;
    // Empty when no tempo is given; only the case with times in beats sets it.
    std::optional<double> bpm;
    std::vector<double> keyTimes;
    std::vector<Sample> samples;
  };
  const render::ParamTable t = table();
  const Case cases[] = {
      {"Intensity=0@0s,3@5s", {}, {0, 5}, {{0, 0}, {1, 0.6f}, {2.5, 1.5f}, {5, 3}, {9, 3}}},
      {"Intensity=1@2,2@4", {}, {2, 4}, {{0, 1}, {2, 1}, {3, 1.5f}, {4, 2}}},  // held before the first key
      {"intensity = 0@0s, 3@1.5s, 1@3s", {}, {0, 1.5, 3}, {{0.75, 1.5f}, {1.5, 3}, {2.25, 2}, {3.5, 1}}},
      {"Intensity=0@0b,3@8b", 120.0, {0, 4}, {{0, 0}, {2, 1.5f}, {4, 3}}},  // 8 beats at 120 bpm: 4 s
      {"Intensity=2@1s,2@1s,0@1s", {}, {1, 1, 1}, {{0.5, 2}, {1, 0}, {2, 0}}},  // a jump at one time
      {"Palette=Fire@0s,Toxic@2s,Blue@3s", {}, {0, 2, 3}, {{0, 0}, {1.99, 0}, {2, 2}, {2.5, 2}, {3, 1}, {8, 1}}},  // options step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(render::isAutomation(c.text));
    const render::Automation a = render::parseAutomation(t, c.text, c.bpm);
    // This must stop the test on a mismatch, since the next loop indexes keyTimes by the number of
    // parsed keys.
    ASSERT_EQ(a.keys.size(), c.keyTimes.size());
    for (size_t i = 0; i < a.keys.size(); ++i) EXPECT_DOUBLE_EQ(a.keys[i].seconds, c.keyTimes[i]);
    // Samples between two keys lie on the straight line joining them: with 3 at 1.5 s and 1 at 3
    // s, 2.25 s is halfway and gives 2. After the last key its value holds.
    for (const Sample& s : c.samples) EXPECT_FLOAT_EQ(a.valueAt(s.seconds), s.value) << "at " << s.seconds << " s";
  }
  // An assignment with a plain value and no time is not automation.
  EXPECT_FALSE(render::isAutomation("Intensity=2"));
}

TEST(RenderAutomation, BadKeysAreUsageErrorsSayingWhatIsWrong) {
  struct Case {
    const char* text;
    std::optional<double> bpm;
    // A fragment that must occur somewhere in the error text, so the rest of the wording can
    // change freely.
    const char* message;
  };
  const render::ParamTable t = table();
  const Case cases[] = {
      {"Intensity=0@0s,3@8b", {}, "give the tempo with --bpm"},
      {"Intensity=0@0s,3", {}, "has no time: write VALUE@TIME"},
      {"Intensity=0@0s,3@soon", {}, "\"soon\" is not a time"},
      {"Intensity=0@-1s,3@1s", {}, "is not a time"},
      {"Intensity=0@5s,3@1s", {}, "go backwards"},
      {"Intensity=0@0s,4@1s", {}, "Intensity = 4 is out of range"},
      {"Palette=Fire@0s,Green@1s", {}, "is not an option of Palette"},
      {"Intensty=0@0s", {}, "unknown parameter \"Intensty\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      render::parseAutomation(t, c.text, c.bpm);
      // Reached only when the parser did not throw. It records a failure without throwing, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const render::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(RenderAutomation, BarPhaseCountsFourBeatsToTheBar) {
  EXPECT_FLOAT_EQ(render::barPhase(0.0, 120.0), 0.0f);
  EXPECT_FLOAT_EQ(render::barPhase(0.5, 120.0), 0.25f);  // one beat
  EXPECT_FLOAT_EQ(render::barPhase(1.5, 120.0), 0.75f);
  EXPECT_FLOAT_EQ(render::barPhase(2.0, 120.0), 0.0f);   // the next bar
  // 2.5 s at 90 bpm is 3.75 beats, and 3.75 / 4 = 0.9375 of the bar.
  EXPECT_NEAR(render::barPhase(2.5, 90.0), 0.9375f, 1e-6);
}

TEST(RenderLoop, TheClipStartsAfterTheCrossfadeAndEndsInItsBlendWithTheStart) {
  // Five frames written, two crossfaded: seven rendered, frame i holding the value 10 * i.
  render::Crossfade fade(5, 2);
  std::vector<std::pair<int, int>> out;  // number, value
  for (int i = 0; i < 7; ++i) {
    render::Image frame(1, 1);
    // One pixel of four bytes, all holding the frame's value; the highest is 60, so nothing wraps
    // in uint8_t.
    frame.rgba.assign(4, uint8_t(10 * i));
    // One call may hand back no image at all: frames 0 and 1 are held for the blend at the end and
    // yield no output of their own.
    for (auto& [number, image] : fade.take(i, frame)) out.push_back({number, image.rgba[0]});
  }
  // 2, 3, 4 as they are; then 5 blended half and half with 0, then 6 with 1
  // wholly 1: the last frame is frame 1, which the first frame (2) follows.
  const std::vector<std::pair<int, int>> expected = {{1, 20}, {2, 30}, {3, 40}, {4, 25}, {5, 10}};
  EXPECT_EQ(out, expected);
  // No loop: every frame passes straight through.
  render::Crossfade none(3, 0);
  render::Image frame(1, 1);
  const auto through = none.take(1, frame);
  ASSERT_EQ(through.size(), 1u);
  // Output numbers count from 1, so rendered frame 1 becomes number 2.
  EXPECT_EQ(through[0].first, 2);
}

TEST(RenderPlan, StartDurationAndLoopSetWhatIsRendered) {
  render::SourceFacts clip;  // ten seconds of 25 fps video
  clip.width = 64;
  clip.height = 36;
  clip.rate = render::Rational{25, 1};
  clip.duration = 10.0;
  clip.frameCount = 250;
  // The demo has no length or rate of its own set here; its cases expect 30 frames for each second
  // asked for.
  render::SourceFacts demo;
  demo.demo = true;
  struct Case {
    std::vector<std::string> args;
    render::SourceFacts source;
    // The crossfade frames come on top of the written ones: a 1 s loop on the 250-frame clip
    // leaves 225 to write and 25 to blend.
    int frames, loopFrames;
    double start;
  };
  const Case cases[] = {
      {{"--start", "4"}, clip, 150, 0, 4.0},
      {{"--start", "4", "--duration", "2"}, clip, 50, 0, 4.0},
      {{"--start", "9", "--duration", "5"}, clip, 25, 0, 9.0},  // only one second is left
      {{"--loop", "1"}, clip, 225, 25, 0.0},                   // the crossfade renders past the end: the source sets the limit
      {{"--duration", "2", "--loop", "0.5"}, demo, 60, 15, 0.0},
      {{"--start", "1.5", "--duration", "1"}, demo, 30, 0, 1.5},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const render::RenderPlan plan = render::planRender(parse(c.args), c.source);
    EXPECT_EQ(plan.frames, c.frames);
    EXPECT_EQ(plan.loopFrames, c.loopFrames);
    EXPECT_EQ(plan.renderedFrames(), c.frames + c.loopFrames);
    EXPECT_DOUBLE_EQ(plan.start, c.start);
  }
  // A start beyond the ten-second clip is refused, as is a crossfade longer than what would
  // remain: 6 s out of 10 leaves 4.
  EXPECT_THROW(render::planRender(parse({"--start", "11"}), clip), render::UsageError);
  EXPECT_THROW(render::planRender(parse({"--loop", "6"}), clip), render::UsageError);
  EXPECT_THROW(render::planRender(parse({"--duration", "1", "--loop", "2"}), demo), render::UsageError);
}

TEST(RenderPlan, APreviewIsOneSmallFrameAfterItsWarmUp) {
  render::SourceFacts clip;
  clip.width = 1920;
  clip.height = 1080;
  clip.rate = render::Rational{25, 1};
  clip.duration = 10.0;
  struct Case {
    std::vector<std::string> args;
    int frames;
    // clipStart counts from --start, while start is the position in the source: with --start 5 and
    // a preview at 2 s they differ by 5.
    double clipStart, start;
    uint32_t width;
    const char* path;
  };
  // Up to eight frames of warm-up precede the one that is kept, hence nine. At 0.1 s only two
  // whole frames of 0.04 s fit, so rendering begins at 0.1 - 0.08 = 0.02 and takes three.
  const Case cases[] = {
      {{"--preview", "4"}, 9, 4.0 - 8 / 25.0, 4.0 - 8 / 25.0, 480, "out/preview_4s.png"},
      {{"--preview", "0.1", "-o", "p"}, 3, 0.02, 0.02, 480, "p/preview_0.1s.png"},  // only two frames lie before it
      {{"--preview", "0"}, 1, 0.0, 0.0, 480, "out/preview_0s.png"},
      {{"--preview", "2", "--start", "5", "-s", "640x360"}, 9, 2.0 - 8 / 25.0, 7.0 - 8 / 25.0, 640, "out/preview_2s.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const render::RenderPlan plan = render::planRender(parse(c.args), clip);
    EXPECT_EQ(plan.frames, c.frames);
    EXPECT_NEAR(plan.clipStart, c.clipStart, 1e-9);
    EXPECT_NEAR(plan.start, c.start, 1e-9);
    // The preview time must stay the second argument in each case, because it is read back from
    // there. For the 2 s preview, 1.68 + 8 / 25 = 2.
    EXPECT_NEAR(plan.clipTime(plan.frames - 1), std::stod(c.args[1]), 1e-9) << "the last frame is the one asked for";
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.previewPath, c.path);
    EXPECT_TRUE(plan.framesFolder.empty());
  }
  EXPECT_THROW(render::planRender(parse({"--preview", "12"}), clip), render::UsageError);
}
