// The kelo_render program run as a person runs it: its argument handling and
// errors as a table (exit code, message, nothing left behind), a few frames of
// the demo scene, contact sheets, two runs giving the same frames, and a
// video in and out through ffmpeg. Small sizes and few frames: llvmpipe.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gl_test_env.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The test's own folder, removed at the end.
const fs::path& work() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kelo_render_program_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

struct Cleanup : ::testing::Environment {
  void TearDown() override { fs::remove_all(work()); }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

// Runs a command line in the work folder; stdout and stderr are files, so
// stdout is not a terminal (no progress bar).
Outcome runCommand(const std::string& program, const std::vector<std::string>& args) {
  std::string command = "cd " + quoted(work().string()) + " && " + quoted(program);
  for (const auto& a : args) command += " " + quoted(a);
  const fs::path out = work() / ".stdout", err = work() / ".stderr";
  command += " > " + quoted(out.string()) + " 2> " + quoted(err.string()) + " < /dev/null";
  const int raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

Outcome render(const std::vector<std::string>& args) { return runCommand(KELO_RENDER_PROGRAM, args); }

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

Png readPng(const fs::path& p) {
  Png png;
  int c = 0;
  unsigned char* data = stbi_load(p.string().c_str(), &png.width, &png.height, &c, 4);
  if (data) {
    png.rgba.assign(data, data + size_t(png.width) * size_t(png.height) * 4);
    stbi_image_free(data);
  }
  return png;
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

bool notBlank(const Png& png) {
  for (size_t i = 4; i < png.rgba.size(); ++i)
    if (png.rgba[i] != png.rgba[i % 4]) return true;
  return false;
}

// Tiles of a contact sheet: the grid cells between gutters of the plain
// ground colour that hold anything but ground.
int countTiles(const Png& sheet, uint8_t ground) {
  auto isGround = [&](int x, int y) {
    const uint8_t* p = &sheet.rgba[(size_t(y) * size_t(sheet.width) + size_t(x)) * 4];
    return p[0] == ground && p[1] == ground && p[2] == ground;
  };
  auto runs = [](const std::vector<bool>& gutter) {
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < int(gutter.size()); ++i)
      if (!gutter[size_t(i)] && (i == 0 || gutter[size_t(i - 1)])) spans.push_back({i, i});
      else if (!gutter[size_t(i)]) spans.back().second = i;
    return spans;
  };
  std::vector<bool> columnIsGutter(size_t(sheet.width), true), rowIsGutter(size_t(sheet.height), true);
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x)
      if (!isGround(x, y)) columnIsGutter[size_t(x)] = rowIsGutter[size_t(y)] = false;
  int tiles = 0;
  for (const auto& cols : runs(columnIsGutter))
    for (const auto& rows : runs(rowIsGutter)) {
      bool filled = false;
      for (int y = rows.first; y <= rows.second && !filled; ++y)
        for (int x = cols.first; x <= cols.second && !filled; ++x) filled = !isGround(x, y);
      tiles += filled;
    }
  return tiles;
}

constexpr uint8_t kGround = 38;  // the sheet's ground colour

}  // namespace

struct ErrorCase {
  std::vector<std::string> args;
  int status;
  const char* message;  // part of standard error
};

TEST(RenderProgram, ArgumentsAndErrorsAreReportedAndLeaveNothingBehind) {
  std::ofstream(work() / "notes.txt") << "not a picture\n";
  std::ofstream(work() / "empty.png").close();
  std::ofstream(work() / "broken.mp4") << "not a video either\n";
  std::ofstream(work() / "blocker") << "a file where a folder should be\n";
  const std::string broken = testenv::brokenPluginPath();
  const ErrorCase cases[] = {
      {{"--set", "Pallete=Toxic"}, 2, "unknown parameter \"Pallete\"; the parameters are: Palette, Block, Intensity"},
      {{"--set", "Palette=Green"}, 2, "the options are: Fire, Blue, Toxic, Purple"},
      {{"--set", "Block=100"}, 2, "Block = 100 is out of range: Block goes from 3 to 40"},
      {{"--set", "Render Scale=33%"}, 2, "the options are: Auto, Full, 75%, 50%"},
      {{"--set", "Block"}, 2, "--set takes NAME=VALUE"},
      {{"--size", "10x10"}, 2, "--size 10x10 is out of range"},
      {{"--frames", "0"}, 2, "--frames"},
      {{"--bogus"}, 2, "--bogus"},
      {{"--sheet", "Nope"}, 2, "unknown parameter \"Nope\""},
      {{"--sheet", "Palette", "--set", "palette=Blue"}, 2, "name the same parameter"},
      {{"--sheet", "Palette", "--mp4", "x.mp4"}, 2, "does not go with --mp4"},
      {{"missing.png"}, 1, "input not found: missing.png"},
      {{"notes.txt"}, 1, "not a picture or video: notes.txt"},
      {{"empty.png"}, 1, "not a picture or video: empty.png"},
      {{"broken.mp4"}, 1, "not a picture or video: broken.mp4 (ffprobe: "},
      {{"shots_%04d.png"}, 1, "no files match shots_%04d.png"},
      {{"--plugin", "missing.so"}, 1, "plugin not found: missing.so"},
      {{"--plugin", "notes.txt"}, 1, "notes.txt is not an FFGL plugin"},
      {{"--plugin", broken, "-s", "64x36", "-n", "1"}, 1, "Fragment Shader error: "},
      {{"-o", "blocker/frames"}, 1, "cannot create output folder blocker/frames"},
      {{"--mp4", "blocker/clip.mp4"}, 1, "cannot create folder blocker"},
  };
  for (const ErrorCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "case_out"});
    if (c.args.size() >= 2 && c.args[0] == "-o") args.resize(args.size() - 2);
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const Outcome r = render(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("kelo_render: error: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(work() / "case_out")) << "an output folder left behind";
    EXPECT_FALSE(fs::exists(work() / "x.mp4"));
    fs::remove_all(work() / "case_out");
  }
  // Helpful stops with nothing rendered.
  const Outcome list = render({"--list-params"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("Render Scale "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("option   Auto | Full | 75% | 50%"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("range    3 to 40"), std::string::npos) << list.out;
  const Outcome help = render({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--sheet"), std::string::npos);
}

TEST(RenderProgram, DemoSceneFramesExistHaveTheSizeAndShowSomething) {
  const Outcome r = render({"-o", "demo", "-s", "96x54", "-n", "3", "--set", "Palette=Toxic", "--set", "Render Scale=50%",
                        "--set", "Block=12"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(filesIn(work() / "demo"), (std::set<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png"}));
  for (const char* name : {"frame_0001.png", "frame_0002.png", "frame_0003.png"}) {
    SCOPED_TRACE(name);
    const Png png = readPng(work() / "demo" / name);
    EXPECT_EQ(png.width, 96);
    EXPECT_EQ(png.height, 54);
    EXPECT_TRUE(notBlank(png));
  }
  // Where the output is, and no progress bar when stdout is a file.
  EXPECT_NE(r.out.find((work() / "demo" / "frame_0001.png").string()), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(RenderProgram, SameCommandTwiceGivesTheSameFrames) {
  // Motion reveal and the person scope: the passes that keep history are in play.
  const std::vector<std::string> settings = {"-s", "80x48", "-n", "4", "--set", "Motion Mode=Motion", "--set",
                                             "Scope=Person"};
  std::vector<std::string> first = settings, second = settings;
  first.insert(first.end(), {"-o", "run1"});
  second.insert(second.end(), {"-o", "run2"});
  ASSERT_EQ(render(first).status, 0);
  ASSERT_EQ(render(second).status, 0);
  const std::set<std::string> names = filesIn(work() / "run1");
  ASSERT_EQ(names.size(), 4u);
  ASSERT_EQ(filesIn(work() / "run2"), names);
  bool anyDiffersFromFirst = false;
  const std::string firstFrame = slurp(work() / "run1" / *names.begin());
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const std::string a = slurp(work() / "run1" / n);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, slurp(work() / "run2" / n));
    anyDiffersFromFirst |= a != firstFrame;
  }
  EXPECT_TRUE(anyDiffersFromFirst) << "the figure walks, so the frames change";
}

TEST(RenderProgram, ContactSheetHasOneLabelledTilePerValue) {
  const Outcome options = render({"--sheet", "Palette", "-s", "96x54", "-n", "2", "-o", "sheets"});
  ASSERT_EQ(options.status, 0) << options.err;
  const Png palette = readPng(work() / "sheets" / "sheet_Palette.png");
  ASSERT_GT(palette.width, 0);
  EXPECT_EQ(countTiles(palette, kGround), 4);
  EXPECT_NE(options.out.find("4 tiles"), std::string::npos) << options.out;

  const Outcome ranged = render({"--sheet", "Block", "--sheet-steps", "3", "-s", "96x54", "-n", "1", "-o", "sheets"});
  ASSERT_EQ(ranged.status, 0) << ranged.err;
  EXPECT_EQ(countTiles(readPng(work() / "sheets" / "sheet_Block.png"), kGround), 3);
  EXPECT_EQ(filesIn(work() / "sheets"), (std::set<std::string>{"sheet_Block.png", "sheet_Palette.png"}));
}

TEST(RenderProgram, VideoInAndOutThroughFfmpeg) {
  // A 5-frame test-pattern clip made by ffmpeg, then through the plugin into PNGs and an MP4.
  const Outcome encode = runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x36:rate=25",
                                               "-frames:v", "5", "-c:v", "libx264", "-pix_fmt", "yuv420p", "clip.mp4"});
  ASSERT_EQ(encode.status, 0) << encode.err;

  const Outcome r = render({"clip.mp4", "-o", "video", "--mp4", "video/out.mp4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("5 frames at 25 fps"), std::string::npos) << r.out;
  EXPECT_EQ(filesIn(work() / "video"), (std::set<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png",
                                                                "frame_0004.png", "frame_0005.png", "out.mp4"}));
  EXPECT_EQ(readPng(work() / "video" / "frame_0005.png").width, 64);
  const Outcome probe = runCommand("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=width,height,nb_read_frames", "-of", "csv=p=0", "video/out.mp4"});
  EXPECT_EQ(probe.out, "64,36,5\n") << probe.err;
}

// Every file under the work folder with its bytes: what a refused run must leave as it was.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(work()))
    if (e.is_regular_file()) files[fs::relative(e.path(), work()).string()] = slurp(e.path());
  return files;
}

struct RefusalCase {
  std::vector<std::string> args;
  int status;
  const char* message;
};

TEST(RenderProgram, OutputsThatWouldDestroyAnInputOrCannotBeWrittenAreRefusedBeforeAnythingIsWritten) {
  fs::create_directories(work() / "refuse" / "shots");
  fs::create_directories(work() / "refuse" / "a_folder");
  const Outcome made = runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x18:rate=10",
                                             "-frames:v", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "refuse/clip.mp4"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x18:rate=10", "-frames:v",
                                  "2", "-start_number", "1", "refuse/shots/frame_%04d.png"})
                .status,
            0);
  fs::create_symlink("clip.mp4", work() / "refuse" / "link.mp4");
  const RefusalCase cases[] = {
      {{"refuse/clip.mp4", "--no-frames", "--mp4", "refuse/clip.mp4"}, 2, "is an input of this render"},
      {{"refuse/clip.mp4", "--no-frames", "--mp4", "refuse/./link.mp4"}, 2, "is an input of this render"},
      {{"refuse/shots", "-o", "refuse/shots"}, 2, "is the input folder"},
      {{"refuse/shots/", "-o", "refuse/shots/../shots"}, 2, "is the input folder"},
      {{"refuse/shots/frame_%04d.png", "-o", "refuse/shots"}, 2, "holds the input refuse/shots/frame_0001.png"},
      {{"refuse/clip.mp4", "-o", "refuse/out", "--mp4", "refuse/a_folder"}, 1, "it is a folder"},
      {{"refuse/clip.mp4", "--no-frames", "--mp4", "refuse/new/"}, 1, "it is a folder"},
  };
  const auto before = snapshot();
  for (const RefusalCase& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Outcome r = render(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_EQ(snapshot(), before) << "a refused run changed or left files";
    EXPECT_FALSE(fs::exists(work() / "refuse" / "out"));
    EXPECT_FALSE(fs::exists(work() / "refuse" / "new"));
  }
  // A different prefix in the same folder as a pattern's pictures is no threat to them.
  const Outcome beside = render({"refuse/shots/frame_%04d.png", "-o", "refuse/shots", "--prefix", "fire_", "-s", "32x18"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(filesIn(work() / "refuse" / "shots"),
            (std::set<std::string>{"fire_0001.png", "fire_0002.png", "frame_0001.png", "frame_0002.png"}));
  EXPECT_EQ(slurp(work() / "refuse" / "shots" / "frame_0001.png"), before.at("refuse/shots/frame_0001.png"));
}

TEST(RenderProgram, AFramesFolderHoldsOneRunsFramesOnly) {
  fs::create_directories(work() / "set");
  std::ofstream(work() / "set" / "notes.txt") << "mine\n";
  ASSERT_EQ(runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x18", "-frames:v", "1",
                                  "set_input.png"})
                .status,
            0);
  ASSERT_EQ(render({"set_input.png", "-o", "set", "-n", "3"}).status, 0);
  EXPECT_EQ(filesIn(work() / "set"), (std::set<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png", "notes.txt"}));
  const std::string firstRunFrame = slurp(work() / "set" / "frame_0001.png");
  // Fewer frames with another palette: the third frame of the first run goes, the rest is the new run's.
  const Outcome second = render({"set_input.png", "-o", "set", "-n", "2", "--set", "Palette=Toxic"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("1 frames of an earlier run removed"), std::string::npos) << second.out;
  EXPECT_EQ(filesIn(work() / "set"), (std::set<std::string>{"frame_0001.png", "frame_0002.png", "notes.txt"}));
  EXPECT_NE(slurp(work() / "set" / "frame_0001.png"), firstRunFrame);
  // A run that fails leaves the set as it was (a plugin that does not compile fails before the first frame).
  const auto before = snapshot();
  EXPECT_EQ(render({"-o", "set", "--plugin", testenv::brokenPluginPath(), "-s", "32x18", "-n", "1"}).status, 1);
  EXPECT_EQ(snapshot(), before);
}
