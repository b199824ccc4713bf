// The renderer's parts in-process: parameter names and values, contact-sheet
// values and layout, numbered-picture patterns, PNG writing, the progress
// line, the command line and the demo scene. No GL here.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sdk/ffgl_abi.h"
#include "tools/kelo_render/demo_scene.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/frame_set.h"
#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/options.h"
#include "tools/kelo_render/params.h"
#include "tools/kelo_render/progress.h"
#include "tools/kelo_render/sheet.h"
#include "tools/kelo_render/sources.h"

namespace fs = std::filesystem;
using render::ParamInfo;
using render::ParamTable;

namespace {

// Calls the renderer's parts directly and checks their results against small tables and
// hand-worked numbers. The parameter tests share the made-up table from table(), built with
// option() and ranged(); the file tests each work in a TempDir, which is emptied before and
// removed after. The command-line tests build an argv as main would get it, and the sheet,
// progress and demo tests compare returned pictures, sizes and text.
ParamInfo option(uint32_t index, const std::string& name, std::vector<std::string> labels) {
  ParamInfo p;
  p.index = index;
  p.name = name;
  p.displayName = name;
  for (char& c : p.displayName)
    if (c == '_') c = ' ';
  p.type = FF_TYPE_OPTION;
  // An option's value is its place in the list, so Toxic, the third label, is 2. The count is
  // taken here because the labels are moved away just below.
  for (size_t i = 0; i < labels.size(); ++i) p.optionValues.push_back(float(i));
  p.options = std::move(labels);
  return p;
}

// The display name is the name with blanks for underscores, so Render_Scale also answers to
// "Render Scale".
ParamInfo ranged(uint32_t index, const std::string& name, float min, float max, uint32_t type = FF_TYPE_STANDARD) {
  ParamInfo p;
  p.index = index;
  p.name = name;
  p.displayName = name;
  for (char& c : p.displayName)
    if (c == '_') c = ' ';
  p.type = type;
  p.min = min;
  p.max = max;
  return p;
}

// Shaped like the plugin's: options with labels, ranges, names with underscores.
ParamTable table() {
  // Made apart only to keep the list below readable; it still has to stand at position 4, its own
  // index.
  ParamInfo sw = ranged(4, "Freeze", 0, 1, FF_TYPE_BOOLEAN);
  // Indexes run from 0 in list order, and the assignment cases below name parameters by them. Note
  // is a text parameter, there to be refused.
  return ParamTable({option(0, "Palette", {"Fire", "Blue", "Toxic", "Purple"}), ranged(1, "Block", 3, 40),
                     option(2, "Render_Scale", {"Auto", "Full", "75%", "50%"}), ranged(3, "Motion_Decay", 0, 0.99f), sw,
                     ranged(5, "Count", 1, 8, FF_TYPE_INTEGER), ranged(6, "Note", 0, 1, FF_TYPE_TEXT)});
}

// A scratch folder that lives as long as the object. The path depends on the process alone, so two
// of them alive at once in one process would share a folder, and the second would wipe the first
// one's files.
class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("kelo_render_parts_" + std::to_string(getpid()))) {
    // Clears what a crashed run with the same process number may have left.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Gives the path only; nothing is created, so it also serves for files meant to be absent.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Writes one byte, enough where only the name counts. The parent folder must exist, because a
  // stream that cannot open its file stays silent.
  void touch(const std::string& name) const { std::ofstream(path_ / name) << "x"; }

 private:
  fs::path path_;
};

// Drops the folders so that lists can be compared without the scratch path; the order is kept.
std::vector<std::string> names(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(fs::path(p).filename().string());
  return out;
}

}  // namespace

struct AssignmentCase {
  const char* text;
  uint32_t index;
  float value;
  const char* label;
};

TEST(RenderParams, AssignmentsByNameDisplayNameAndOptionLabel) {
  // Names match without regard to case, and blank, underscore and hyphen count as the same. An
  // option takes a label or its number: Palette=3 is Purple. Blanks around the name and the value
  // are ignored, and an integer parameter rounds, 2.6 becoming 3.
  const AssignmentCase cases[] = {
      {"Palette=Toxic", 0, 2.0f, "Toxic"},
      {"palette=toxic", 0, 2.0f, "Toxic"},
      {"Palette=3", 0, 3.0f, "Purple"},
      {"Render Scale=50%", 2, 3.0f, "50%"},
      {"Render_Scale=75%", 2, 2.0f, "75%"},
      {"render-scale=full", 2, 1.0f, "Full"},
      {"Block=12", 1, 12.0f, "12"},
      {" Block = 3 ", 1, 3.0f, "3"},
      {"Block=40", 1, 40.0f, "40"},
      {"Motion Decay=0.5", 3, 0.5f, "0.5"},
      {"Freeze=on", 4, 1.0f, "On"},
      {"Freeze=false", 4, 0.0f, "Off"},
      {"Count=2.6", 5, 3.0f, "3"},
  };
  const ParamTable t = table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const render::ParamValue v = t.parseAssignment(c.text);
    EXPECT_EQ(v.index, c.index);
    // Allows a few units in the last place, as 0.5 or 12 arrive through text.
    EXPECT_FLOAT_EQ(v.value, c.value);
    EXPECT_EQ(v.label, c.label);
  }
}

struct RejectCase {
  const char* text;
  const char* message;  // a part of the error
};

TEST(RenderParams, BadAssignmentsAreReportedWithWhatIsValid) {
  // Values sit just outside the limits: four palette labels are numbered 0 to 3, so 4 is the first
  // refused, and Block starts at 3, so 2.5 fails. nan needs a refusal of its own, since it is
  // neither below the minimum nor above the maximum. The misspelt name must list what would have
  // been valid.
  const RejectCase cases[] = {
      {"Pallete=Toxic", "unknown parameter \"Pallete\"; the parameters are: Palette, Block, Render Scale, Motion Decay"},
      {"Palette=Green", "\"Green\" is not an option of Palette; the options are: Fire, Blue, Toxic, Purple"},
      {"Palette=4", "the options are: Fire, Blue, Toxic, Purple"},
      {"Block=41", "Block = 41 is out of range: Block goes from 3 to 40"},
      {"Block=2.5", "out of range"},
      {"Block=twelve", "\"twelve\" is not a number"},
      {"Block=", "is not a number"},
      {"Block=nan", "is not a number"},
      {"Block", "--set takes NAME=VALUE"},
      {"=3", "--set takes NAME=VALUE"},
      {"Freeze=maybe", "use on or off"},
      {"Note=hello", "cannot be set here"},
  };
  const ParamTable t = table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // Only UsageError is caught below; another kind of exception fails the test.
      t.parseAssignment(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const render::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(RenderParams, SheetValuesCoverEveryOptionOrEvenSteps) {
  const ParamTable t = table();
  std::vector<std::string> labels;
  // Options ignore the step count: five are asked for and the four labels come back, each once.
  for (const auto& v : t.sheetValues(t.require("Palette"), 5)) labels.push_back(v.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Fire", "Blue", "Toxic", "Purple"}));

  labels.clear();
  for (const auto& v : t.sheetValues(t.require("Block"), 5)) labels.push_back(v.label);
  // Five values make four steps of (40 - 3) / 4 = 9.25, with both ends included.
  EXPECT_EQ(labels, (std::vector<std::string>{"3", "12.25", "21.5", "30.75", "40"}));

  // A switch has just two states, whatever number of steps is asked for.
  EXPECT_EQ(t.sheetValues(t.require("Freeze"), 5).size(), 2u);
  // Integers: rounded, without repeats.
  labels.clear();
  // Sixteen steps over 1 to 8 are 7/15 apart, so several round to the same number (1 and 1.47 both
  // to 1); the repeats must be dropped.
  for (const auto& v : t.sheetValues(t.require("Count"), 16)) labels.push_back(v.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_THROW(t.sheetValues(t.require("Note"), 5), render::UsageError);
}

TEST(RenderParams, ListingShowsKindsRangesAndOptions) {
  const std::string listing = table().listing();
  EXPECT_NE(listing.find("Palette"), std::string::npos);
  EXPECT_NE(listing.find("Fire | Blue | Toxic | Purple"), std::string::npos);
  EXPECT_NE(listing.find("3 to 40"), std::string::npos);
  // The raw name has to be listed too, as the display name shows a blank where the underscore is.
  EXPECT_NE(listing.find("name Render_Scale"), std::string::npos);
}

// The sizes are read only for accepted texts; refused ones carry zeros as fillers.
struct SizeCase {
  const char* text;
  bool ok;
  uint32_t w, h;
};

TEST(RenderCommandLine, SizesAndFlags) {
  // 16 is accepted and 15 refused, which pins the lower limit, and the separator may be a capital
  // X.
  const SizeCase sizes[] = {{"1280x720", true, 1280, 720}, {"64X36", true, 64, 36}, {"16x16", true, 16, 16},
                            {"15x16", false, 0, 0},       {"1280", false, 0, 0},  {"1280x720x3", false, 0, 0},
                            {"axb", false, 0, 0},         {"9000x100", false, 0, 0}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.text);
    uint32_t w = 0, h = 0;
    if (c.ok) {
      render::parseSize(c.text, w, h);
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    } else {
      EXPECT_THROW(render::parseSize(c.text, w, h), render::UsageError);
    }
  }
}

namespace {
render::Options parse(std::vector<std::string> args) {
  // The program's name takes place 0, as in main. It goes in before the pointers are taken,
  // because inserting moves the strings and would leave earlier pointers dangling.
  args.insert(args.begin(), "kelo_render");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  render::Options o;
  // An empty result means there is something to run; a returned value would mean the command line
  // had already settled the outcome.
  EXPECT_FALSE(render::parseCommandLine(int(argv.size()), argv.data(), o).has_value());
  return o;
}
}  // namespace

TEST(RenderCommandLine, SetTakesOneAssignmentEachAndLeavesTheInputAlone) {
  // clip.mp4 stands right after an assignment, so a --set that swallowed more than one word would
  // take the input with it. "Render Scale=50%" checks that a blank inside an assignment survives.
  const render::Options o =
      parse({"--set", "Palette=Toxic", "clip.mp4", "--set", "Render Scale=50%", "-s", "320x180", "-n", "7"});
  EXPECT_EQ(o.input, "clip.mp4");
  EXPECT_EQ(o.sets, (std::vector<std::string>{"Palette=Toxic", "Render Scale=50%"}));
  EXPECT_EQ(o.width, 320u);
  EXPECT_EQ(o.height, 180u);
  EXPECT_EQ(o.frames, 7);
  // Neither -o nor --no-frames was given, so these two are the defaults.
  EXPECT_EQ(o.outDir, "out");
  EXPECT_TRUE(o.writeFrames);
}

TEST(RenderCommandLine, ContradictionsAreUsageErrors) {
  // Some lines clash with themselves, like --quiet with --progress or two inputs; others hold a
  // value outside its range, such as 0 frames or a sheet of one step. --no-frames is refused when
  // nothing else is asked for, and a prefix may not contain a slash.
  const std::vector<std::vector<std::string>> bad = {{"--quiet", "--progress"},
                                                     {"--no-frames"},
                                                     {"--sheet", "Block", "--mp4", "a.mp4"},
                                                     {"--frames", "0"},
                                                     {"--fps", "0"},
                                                     {"--sheet-steps", "1"},
                                                     {"--prefix", "a/b"},
                                                     {"--unknown"},
                                                     {"one.png", "two.png"}};
  // Copied on purpose: each list gets the program's name put in front, and argv needs text that
  // can be written to.
  for (auto args : bad) {
    SCOPED_TRACE(args.front());
    args.insert(args.begin(), "kelo_render");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    render::Options o;
    EXPECT_THROW(render::parseCommandLine(int(argv.size()), argv.data(), o), render::UsageError);
  }
}

TEST(RenderSources, NumberedPicturesComeInNumberOrder) {
  TempDir dir;
  // Sorted as text, shot_0003 would come first and shot_10 before shot_2, so the order below can
  // only come from the numbers. notes.txt and cover.png carry no number and must be left out.
  for (const char* n : {"shot_10.png", "shot_2.png", "shot_1.png", "shot_0003.jpg", "notes.txt", "cover.png"})
    dir.touch(n);
  // Has to exist before the files inside it are touched. It also shows that listing the folder
  // above does not go down into it.
  fs::create_directories(dir.path() / "sub");
  dir.touch("sub/frame_0002.png");
  dir.touch("sub/frame_0001.png");
  dir.touch("sub/frame_0001.png.bak");

  // A plain folder takes numbered pictures of either extension, so the .jpg falls between 2 and
  // 10.
  EXPECT_EQ(names(render::numberedImages(dir.path().string())),
            (std::vector<std::string>{"shot_1.png", "shot_2.png", "shot_0003.jpg", "shot_10.png"}));
  // The pattern's extension counts: shot_0003.jpg drops out here, though its number would fit.
  EXPECT_EQ(names(render::numberedImages(dir.file("shot_%d.png"))),
            (std::vector<std::string>{"shot_1.png", "shot_2.png", "shot_10.png"}));
  // The name must match to its end, which keeps frame_0001.png.bak out.
  EXPECT_EQ(names(render::numberedImages(dir.file("sub/frame_%04d.png"))),
            (std::vector<std::string>{"frame_0001.png", "frame_0002.png"}));
  EXPECT_EQ(names(render::numberedImages(dir.file("sub/frame_####.png"))),
            (std::vector<std::string>{"frame_0001.png", "frame_0002.png"}));
  EXPECT_EQ(names(render::numberedImages(dir.file("shot_*"))),
            (std::vector<std::string>{"shot_1.png", "shot_2.png", "shot_0003.jpg", "shot_10.png"}));
  EXPECT_TRUE(render::isPattern("a/shot_%03d.png"));
  EXPECT_TRUE(render::isPattern("shot_*.png"));
  // Digits alone do not make a pattern; this is one picture whose name happens to hold a number.
  EXPECT_FALSE(render::isPattern("shot_100.png"));
  // A pattern without a match is an error, not an empty list, and so is the empty folder below.
  EXPECT_THROW(render::numberedImages(dir.file("take_%d.png")), render::Error);
  fs::create_directories(dir.path() / "empty");
  EXPECT_THROW(render::numberedImages(dir.file("empty")), render::Error);
}

TEST(RenderSources, MissingAndNonPictureInputsAreErrors) {
  TempDir dir;
  EXPECT_THROW(render::openSource(dir.file("absent.png")), render::Error);
  // Closed at once, which leaves a file of zero bytes with a picture's name: it exists, so the
  // failure has to come from its content.
  std::ofstream(dir.file("empty.png")).close();
  EXPECT_THROW(render::openSource(dir.file("empty.png")), render::Error);
  // No input at all is not an error but selects the built-in scene.
  EXPECT_EQ(render::openSource("")->describe().rfind("demo scene", 0), 0u);
}

TEST(RenderImages, PngIsWrittenWholeUnderItsNameAndReadsBack) {
  TempDir dir;
  // Uneven sides, so that swapped width and height would show.
  render::Image image(5, 3);
  // The 60 bytes run through many values, wrapping after 255, and alpha varies as well; a writer
  // that changed colour by alpha would not read back the same.
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = uint8_t(i * 7);
  const std::string path = dir.file("out.png");
  render::writePng(path, image);
  int w = 0, h = 0, c = 0;
  unsigned char* back = stbi_load(path.c_str(), &w, &h, &c, 4);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(std::vector<uint8_t>(back, back + image.rgba.size()), image.rgba);
  stbi_image_free(back);
  // Nothing but the file itself: the temporary name is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // The folder for the file must be there already; writePng reports the failure instead of making
  // it.
  EXPECT_THROW(render::writePng(dir.file("no/such/folder/out.png"), image), render::Error);
}

TEST(RenderImages, PremultiplyAndBack) {
  render::Image image(3, 1);
  // The same colour with full, half and no alpha.
  image.rgba = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0};
  render::premultiply(image);
  // At alpha 128 the colours are scaled by 128/255 and rounded: 200 gives 100.4, so 100, and 50
  // gives 25.1, so 25. Alpha 0 wipes the colour.
  EXPECT_EQ(image.rgba, (std::vector<uint8_t>{200, 100, 50, 255, 100, 50, 25, 128, 0, 0, 0, 0}));
  render::unpremultiply(image);
  // Going back is not exact: 100 * 255 / 128 = 199.2 gives 199, not 200. The colour lost at alpha
  // 0 cannot return and stays 0.
  EXPECT_EQ(image.rgba, (std::vector<uint8_t>{200, 100, 50, 255, 199, 100, 50, 128, 0, 0, 0, 0}));
  render::flattenOver(image, 0, 0, 0);
  // Byte 7 is the alpha of the second pixel, which was 128; over a solid ground it has to become
  // opaque.
  EXPECT_EQ(image.rgba[7], 255);
}

TEST(RenderSheet, LayoutGrid) {
  // Up to four tiles in these cases stay in one row; 5 wrap to three columns, 7 to four and 20 to
  // five, and the last row may be left partly empty.
  struct Case {
    size_t tiles;
    int columns, rows;
  } cases[] = {{1, 1, 1}, {2, 2, 1}, {4, 4, 1}, {5, 3, 2}, {6, 3, 2}, {7, 4, 2}, {12, 4, 3}, {20, 5, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tiles);
    const render::SheetLayout l = render::sheetLayout(c.tiles, 100, 50);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.rows, c.rows);
    // A gutter lies before each column and after the last, one more than there are columns: three
    // tiles of 100 make 300 plus four gutters.
    EXPECT_EQ(l.width, uint32_t(c.columns) * 100 + uint32_t(c.columns + 1) * l.gutter);
    // Rows follow the same rule, with the label strip added to the height of each one.
    EXPECT_EQ(l.height, uint32_t(c.rows) * (50 + l.labelHeight) + uint32_t(c.rows + 1) * l.gutter);
  }
}

TEST(RenderSheet, TilesAndLabelsLandInTheirCells) {
  std::vector<render::SheetTile> tiles;
  for (int i = 0; i < 3; ++i) {
    render::Image picture(40, 30);
    for (size_t p = 0; p < picture.rgba.size(); p += 4) {
      // Red is 60, 120 and 180, a different level for each tile, so a tile in the wrong cell is
      // noticed.
      picture.rgba[p] = uint8_t(60 * (i + 1));
      picture.rgba[p + 3] = 255;
    }
    tiles.push_back({"Value " + std::to_string(i), picture});
  }
  const render::Image sheet = render::composeSheet(tiles);
  // Worked out again from the same count and tile size, so the cells can be found without fixed
  // pixel numbers.
  const render::SheetLayout l = render::sheetLayout(3, 40, 30);
  // The pixel reads below rely on this size, so a mismatch ends the test here.
  ASSERT_EQ(sheet.width, l.width);
  ASSERT_EQ(sheet.height, l.height);
  for (int i = 0; i < 3; ++i) {
    // Left edge of tile i in a single row: one gutter for the first, two gutters and 40 pixels for
    // the second.
    const uint32_t x0 = l.gutter + uint32_t(i) * (40 + l.gutter);
    // The middle of a 40x30 tile, away from its edges.
    EXPECT_EQ(sheet.pixel(x0 + 20, l.gutter + 15)[0], 60 * (i + 1));
    // Some light text in the label strip.
    int light = 0;
    for (uint32_t y = l.gutter + 30; y < l.gutter + 30 + l.labelHeight; ++y)
      for (uint32_t x = x0; x < x0 + 40; ++x) light += sheet.pixel(x, y)[0] > 128;
    // A loose bound: it shows that text was drawn without tying the test to a font's exact shapes.
    EXPECT_GT(light, 5) << "tile " << i;
  }
  // The corner belongs to the outer gutter, where no tile reaches.
  EXPECT_EQ(sheet.pixel(0, 0)[0], render::kSheetGround);
}

// A set's frame names: its prefix, one digit or more, ".png"; anything else
// in the folder is not one of its frames (and is never removed as one).
TEST(RenderFrameSet, FrameNamesAreThePrefixDigitsAndPng) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kelo_frame_names_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  {
    // Kept in a block of its own, so the set is gone before its folder is removed.
    const render::FrameSet set(folder.string(), "frame_");
    const struct {
      const char* name;
      bool frame;
    } cases[] = {{"frame_0001.png", true}, {"frame_7.png", true},       {"frame_.png", false},
                 {"frame_12a.png", false}, {"frame_0001.PNG", false},   {"shot_0001.png", false},
                 {"frame_0001.png.tmp", false}, {"frame_0001", false}, {"frame_-1.png", false}};
    for (const auto& c : cases) EXPECT_EQ(set.isFrameName(c.name), c.frame) << c.name;
  }
  std::filesystem::remove_all(folder);
}

TEST(RenderProgress, LineShowsCountPercentRateAndTimeLeft) {
  // With a rate of 0 there is nothing to divide by, so the rate and the time left are not shown.
  EXPECT_EQ(render::progressLine(0, 10, 0.0, 10), "[..........]  0/10   0%");
  // The third argument is the rate, not the time spent: 5 frames left at 2.5 fps make 2 seconds.
  EXPECT_EQ(render::progressLine(5, 10, 2.5, 10), "[#####.....]  5/10  50%  2.5 fps  0:02 left");
  EXPECT_EQ(render::progressLine(150, 150, 6.0, 4), "[####] 150/150 100%  6.0 fps  0:00 left");
  // 199 frames left at 0.1 fps are 1990 seconds, or 33:10. One of 200 is half a percent and shows
  // as 0%, and the count is padded to the width of the total so the line does not shift as it
  // grows.
  EXPECT_EQ(render::progressLine(1, 200, 0.1, 4), "[....]   1/200   0%  0.1 fps  33:10 left");
  // Counts outside 0..total are shown at the nearer end (a video longer than
  // its header said, a count not started).
  std::string above, below;
  // A count past the total would make the unfilled part of the bar and the time left negative, so
  // an exception is tested for as well as the text.
  EXPECT_NO_THROW(above = render::progressLine(12, 10, 2.0, 10)) << "a count above the total";
  EXPECT_EQ(above, "[##########] 10/10 100%  2.0 fps  0:00 left") << "a count above the total";
  EXPECT_NO_THROW(below = render::progressLine(-3, 10, 0.0, 10)) << "a count below 0";
  EXPECT_EQ(below, "[..........]  0/10   0%") << "a count below 0";
}

namespace {
// Coverage-weighted centre of the figure and its opaque pixel count.
struct Matte {
  double centreX = 0;
  size_t opaque = 0;
};
// Reads alpha only. Each pixel's column is weighted by its alpha, so soft edges pull on the centre
// in proportion to their coverage.
Matte matte(const render::Image& image) {
  Matte m;
  double sum = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t a = image.pixel(x, y)[3];
      m.centreX += double(x) * a;
      sum += a;
      m.opaque += a == 255;
    }
  // The floor of 1 keeps a fully transparent picture from dividing by zero; its centre comes out
  // as 0.
  m.centreX /= std::max(sum, 1.0);
  return m;
}
}  // namespace

TEST(RenderDemoScene, FigureWithAnAlphaMatteWalksThenStopsAndWaves) {
  // Half a second and one and a half seconds both fall in the walking part, one second apart.
  const render::Image a = render::drawDemoScene(320, 180, 0.5), b = render::drawDemoScene(320, 180, 1.5);
  // Transparent ground, opaque figure, premultiplied.
  EXPECT_EQ(a.pixel(0, 0)[3], 0);
  EXPECT_EQ(a.pixel(319, 179)[3], 0);
  EXPECT_GT(matte(a).opaque, 1000u);
  // In premultiplied colour no channel can exceed its alpha. ASSERT stops at the first bad pixel
  // instead of reporting thousands.
  for (size_t i = 0; i < a.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) ASSERT_LE(a.rgba[i + size_t(c)], a.rgba[i + 3]);
  // Walking: it moves right.
  EXPECT_GT(matte(b).centreX, matte(a).centreX + 10.0);
  // Stopped and waving: it stays put, but the arm moves.
  const render::Image w1 = render::drawDemoScene(320, 180, 4.4), w2 = render::drawDemoScene(320, 180, 4.6);
  // Some play is needed, since the waving arm itself shifts the weighted centre a little.
  EXPECT_NEAR(matte(w1).centreX, matte(w2).centreX, 3.0);
  EXPECT_NE(w1.rgba, w2.rgba);
  // The same time gives the same picture; the loop repeats.
  EXPECT_EQ(render::drawDemoScene(320, 180, 2.0).rgba, render::drawDemoScene(320, 180, 2.0).rgba);
  // Compared byte for byte one whole loop later, so the scene's state has to depend on the time
  // within the loop and on nothing kept between calls.
  EXPECT_EQ(render::drawDemoScene(64, 36, 1.0).rgba, render::drawDemoScene(64, 36, 1.0 + render::kDemoLoopSeconds).rgba);
}
