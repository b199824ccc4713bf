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

// A status of -1 means the command did not exit normally, so it cannot be mistaken for an exit
// code.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads in binary, so picture files can be compared byte for byte. A file that cannot be opened
// gives an empty string rather than an error, so callers that compare two files also check that
// they exist or are not empty.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The test's own folder, removed at the end.
const fs::path& work() {
  // Built once, on the first call, and shared by all tests of the process, so each test has to use
  // names of its own inside it. The process id keeps two runs at the same time apart, and
  // remove_all clears what an earlier process with the same id may have left.
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kelo_render_program_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A global environment's TearDown runs after the last test, so files made by one test stay
// available until then.
struct Cleanup : ::testing::Environment {
  void TearDown() override { fs::remove_all(work()); }
};
// The variable exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so it is not deleted here.
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

// Runs a command line in the work folder (or `folder` inside it); stdout and
// stderr are files, so stdout is not a terminal (no progress bar).
Outcome runCommand(const std::string& program, const std::vector<std::string>& args, const std::string& folder = "") {
  // The cd comes first, so relative paths in the arguments are resolved from the chosen folder. A
  // program given by path has to be absolute for the same reason, while a bare name such as ffmpeg
  // is looked up on PATH. If cd fails, && keeps the program from running.
  std::string command = "cd " + quoted((work() / folder).string()) + " && " + quoted(program);
  for (const auto& a : args) command += " " + quoted(a);
  const fs::path out = work() / ".stdout", err = work() / ".stderr";
  // Input comes from /dev/null, so a program that reads standard input, as ffmpeg does, gets end
  // of file instead of waiting.
  command += " > " + quoted(out.string()) + " 2> " + quoted(err.string()) + " < /dev/null";
  const int raw = std::system(command.c_str());
  Outcome r;
  // std::system returns a wait status, not the exit code, so the code has to be unpacked before it
  // is compared.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  // Both capture files are removed before returning. They lie in the work folder, and snapshot()
  // would otherwise list them as files left behind by the run.
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Runs the built program in the work folder itself. Tests that need another starting folder call
// runCommand directly.
Outcome render(const std::vector<std::string>& args) { return runCommand(KELO_RENDER_PROGRAM, args); }

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Asking stb for 4 channels gives RGBA whatever the file stores, and c receives the file's own
// channel count, which is not needed. If the file cannot be read, rgba stays empty, so check the
// size before indexing pixels.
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

// Lists names directly inside the folder, without going deeper, and subfolders count as names too.
// With the error_code overload a missing folder gives an empty set instead of an exception, so
// comparing with an expected set also catches a folder that was never made.
std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

// Compares every byte with the same channel of the first pixel, since i % 4 picks the channel. A
// frame of one flat colour is blank by this rule, whatever the colour, and so is an empty picture.
bool notBlank(const Png& png) {
  for (size_t i = 4; i < png.rgba.size(); ++i)
    if (png.rgba[i] != png.rgba[i % 4]) return true;
  return false;
}

// Tiles of a contact sheet: the grid cells between gutters of the plain
// ground colour that hold anything but ground.
int countTiles(const Png& sheet, uint8_t ground) {
  // The match is exact in all three colour channels, which works because the sheet is a lossless
  // PNG.
  auto isGround = [&](int x, int y) {
    const uint8_t* p = &sheet.rgba[(size_t(y) * size_t(sheet.width) + size_t(x)) * 4];
    return p[0] == ground && p[1] == ground && p[2] == ground;
  };
  // Turns a row of flags into inclusive spans of positions that are not gutter. A span opens where
  // the previous position was gutter, or at 0, and grows until the next gutter: no, no, yes, no
  // gives {0,0} grown to {0,1}, then {3,3}.
  auto runs = [](const std::vector<bool>& gutter) {
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < int(gutter.size()); ++i)
      if (!gutter[size_t(i)] && (i == 0 || gutter[size_t(i - 1)])) spans.push_back({i, i});
      else if (!gutter[size_t(i)]) spans.back().second = i;
    return spans;
  };
  // A column or row counts as gutter until one pixel in it differs from the ground, so a single
  // stray pixel is enough to end a gutter.
  std::vector<bool> columnIsGutter(size_t(sheet.width), true), rowIsGutter(size_t(sheet.height), true);
  for (int y = 0; y < sheet.height; ++y)
    for (int x = 0; x < sheet.width; ++x)
      if (!isGround(x, y)) columnIsGutter[size_t(x)] = rowIsGutter[size_t(y)] = false;
  int tiles = 0;
  for (const auto& cols : runs(columnIsGutter))
    for (const auto& rows : runs(rowIsGutter)) {
      // Crossing column spans with row spans also yields cells that hold no tile. Four tiles laid
      // three to a row give 3 x 2 = 6 cells, and the two empty ones must not be counted.
      bool filled = false;
      for (int y = rows.first; y <= rows.second && !filled; ++y)
        for (int x = cols.first; x <= cols.second && !filled; ++x) filled = !isGround(x, y);
      tiles += filled;
    }
  return tiles;
}

constexpr uint8_t kGround = 38;  // the sheet's ground colour

}  // namespace

// In this table status 2 goes with a command line that is wrong in itself, and status 1 with an
// input, plugin or output that fails once it is looked at.
struct ErrorCase {
  std::vector<std::string> args;
  int status;
  const char* message;  // part of standard error
};

TEST(RenderProgram, ArgumentsAndErrorsAreReportedAndLeaveNothingBehind) {
  // Each stream is a temporary that closes at the end of its statement, so the contents are on
  // disk before the program starts. The names matter: empty.png and broken.mp4 have fitting
  // extensions but unfitting contents, and blocker is a plain file used where a folder is needed.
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
    // Every case is given an output folder, so the check for case_out below can tell whether the
    // refusal came before the folder was made.
    args.insert(args.end(), {"-o", "case_out"});
    // A case that brings its own -o loses the pair just added, so its own folder is the one
    // tested.
    if (c.args.size() >= 2 && c.args[0] == "-o") args.resize(args.size() - 2);
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const Outcome r = render(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The match must be at position 0, so nothing may be printed to standard error ahead of the
    // error itself.
    EXPECT_EQ(r.err.rfind("kelo_render: error: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(work() / "case_out")) << "an output folder left behind";
    EXPECT_FALSE(fs::exists(work() / "x.mp4"));
    // Clears what a failing case left, so that it does not make the following cases fail as well.
    fs::remove_all(work() / "case_out");
  }
  // Helpful stops with nothing rendered.
  const Outcome list = render({"--list-params"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("Render Scale "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("option   Auto | Full | 75% | 50%"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("range    3 to 40"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Internal rendering size: Auto, Full, 75% or 50% of the output"), std::string::npos) << list.out;
  const Outcome help = render({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--sheet"), std::string::npos);
  const Outcome version = render({"--version"});
  EXPECT_EQ(version.status, 0);
  // KELO_VERSION is joined to its neighbours as adjacent string literals, so the build has to
  // define it with quotes. The comparison is exact, newline included.
  EXPECT_EQ(version.out, "kelo_render " KELO_VERSION "\n") << "the release's version";
}

TEST(RenderProgram, DemoSceneFramesExistHaveTheSizeAndShowSomething) {
  // Render Scale=50% changes the internal size alone. The files must still measure 96x54, which
  // the loop below checks.
  const Outcome r = render({"-o", "demo", "-s", "96x54", "-n", "3", "--set", "Palette=Toxic", "--set", "Render Scale=50%",
                        "--set", "Block=12"});
  // ASSERT rather than EXPECT, because without a successful run there are no frames for the checks
  // that follow.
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
  // The two commands differ in the output folder and nothing else, so any difference between the
  // frames comes from the rendering.
  std::vector<std::string> first = settings, second = settings;
  first.insert(first.end(), {"-o", "run1"});
  second.insert(second.end(), {"-o", "run2"});
  ASSERT_EQ(render(first).status, 0);
  ASSERT_EQ(render(second).status, 0);
  const std::set<std::string> names = filesIn(work() / "run1");
  ASSERT_EQ(names.size(), 4u);
  ASSERT_EQ(filesIn(work() / "run2"), names);
  bool anyDiffersFromFirst = false;
  // The set is sorted and the frame numbers are padded with zeros, so the first name is the first
  // frame.
  const std::string firstFrame = slurp(work() / "run1" / *names.begin());
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const std::string a = slurp(work() / "run1" / n);
    EXPECT_FALSE(a.empty());
    // Whole files are compared, not decoded pixels, so the PNG encoding has to repeat exactly too.
    EXPECT_EQ(a, slurp(work() / "run2" / n));
    // Guards the equality above against an empty success: two runs that each wrote one unchanging
    // picture would match as well.
    anyDiffersFromFirst |= a != firstFrame;
  }
  EXPECT_TRUE(anyDiffersFromFirst) << "the figure walks, so the frames change";
}

TEST(RenderProgram, ContactSheetHasOneLabelledTilePerValue) {
  // Palette is an option parameter with four choices, Fire, Blue, Toxic and Purple, so the sheet
  // needs one tile for each.
  const Outcome options = render({"--sheet", "Palette", "-s", "96x54", "-n", "2", "-o", "sheets"});
  ASSERT_EQ(options.status, 0) << options.err;
  const Png palette = readPng(work() / "sheets" / "sheet_Palette.png");
  ASSERT_GT(palette.width, 0);
  EXPECT_EQ(countTiles(palette, kGround), 4);
  EXPECT_NE(options.out.find("4 tiles"), std::string::npos) << options.out;

  // Block is a range, not a list, so the number of tiles comes from --sheet-steps.
  const Outcome ranged = render({"--sheet", "Block", "--sheet-steps", "3", "-s", "96x54", "-n", "1", "-o", "sheets"});
  ASSERT_EQ(ranged.status, 0) << ranged.err;
  EXPECT_EQ(countTiles(readPng(work() / "sheets" / "sheet_Block.png"), kGround), 3);
  // The second sheet went into the same folder and must leave the first in place. The exact set
  // also shows that a sheet run writes no single frames.
  EXPECT_EQ(filesIn(work() / "sheets"), (std::set<std::string>{"sheet_Block.png", "sheet_Palette.png"}));
}

TEST(RenderProgram, VideoInAndOutThroughFfmpeg) {
  // A 5-frame test-pattern clip made by ffmpeg, then through the plugin into PNGs and an MP4.
  const Outcome encode = runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x36:rate=25",
                                               "-frames:v", "5", "-c:v", "libx264", "-pix_fmt", "yuv420p", "clip.mp4"});
  ASSERT_EQ(encode.status, 0) << encode.err;

  // The input sits in the work folder and both outputs go into video/, so the exact listing below
  // covers the frames and the MP4 together.
  const Outcome r = render({"clip.mp4", "-o", "video", "--mp4", "video/out.mp4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // No rate or frame count was passed, so both have to come from the clip.
  EXPECT_NE(r.out.find("5 frames at 25 fps"), std::string::npos) << r.out;
  EXPECT_EQ(filesIn(work() / "video"), (std::set<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png",
                                                                "frame_0004.png", "frame_0005.png", "out.mp4"}));
  EXPECT_EQ(readPng(work() / "video" / "frame_0005.png").width, 64);
  // -count_frames makes ffprobe decode the stream and count, so the 5 is what can really be read
  // and not just what the container declares.
  const Outcome probe = runCommand("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=width,height,nb_read_frames", "-of", "csv=p=0", "video/out.mp4"});
  EXPECT_EQ(probe.out, "64,36,5\n") << probe.err;
}

// Every file under the work folder with its bytes: what a refused run must leave as it was.
std::map<std::string, std::string> snapshot() {
  // Keys are paths relative to the work folder. Folders are not recorded, so tests check
  // separately for folders that must not appear. fs::relative resolves symbolic links, so a link
  // to a clip is entered under the clip's own path.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(work()))
    if (e.is_regular_file()) files[fs::relative(e.path(), work()).string()] = slurp(e.path());
  return files;
}

struct RefusalCase {
  std::vector<std::string> args;
  int status;
  const char* message;
  // Rows that leave this out run in the work folder itself, because the default is an empty name.
  const char* folder = "";  // where it runs, inside the work folder
};

TEST(RenderProgram, OutputsThatWouldDestroyAnInputOrCannotBeWrittenAreRefusedBeforeAnythingIsWritten) {
  // The fixtures are a two-frame clip, a folder holding frame_0001.png and frame_0002.png, which
  // are the names the program itself gives its frames, and an empty folder to stand in the way of
  // a video file.
  fs::create_directories(work() / "refuse" / "shots");
  fs::create_directories(work() / "refuse" / "a_folder");
  const Outcome made = runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x18:rate=10",
                                             "-frames:v", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "refuse/clip.mp4"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x18:rate=10", "-frames:v",
                                  "2", "-start_number", "1", "refuse/shots/frame_%04d.png"})
                .status,
            0);
  // A link's target is read relative to the link's own folder, so plain clip.mp4 leads to
  // refuse/clip.mp4.
  fs::create_symlink("clip.mp4", work() / "refuse" / "link.mp4");
  // Several rows name one file or folder in two ways: through a symbolic link, a ./ or ../ step, a
  // trailing slash, an absolute path or a different starting folder. Comparing the arguments as
  // text would let these pass. Rows with refuse/out or refuse/new also show that a bad codec or
  // file name is refused before its folder is made.
  const RefusalCase cases[] = {
      {{"refuse/clip.mp4", "--no-frames", "--mp4", "refuse/clip.mp4"}, 2, "is an input of this render"},
      {{"refuse/clip.mp4", "--no-frames", "--mp4", "refuse/./link.mp4"}, 2, "is an input of this render"},
      {{"refuse/shots", "-o", "refuse/shots"}, 2, "is the input folder"},
      {{"refuse/shots/", "-o", "refuse/shots/../shots"}, 2, "is the input folder"},
      {{"refuse/shots/frame_%04d.png", "-o", "refuse/shots"}, 2, "holds the input refuse/shots/frame_0001.png"},
      // The input named from inside the output folder: its folder is that folder.
      {{"frame_0001.png", "--out", "."}, 2, "--out . holds the input frame_0001.png", "refuse/shots"},
      {{"frame_0002.png", "-o", "../shots"}, 2, "--out ../shots holds the input frame_0002.png", "refuse/shots"},
      {{"frame_0001.png", "-o", (work() / "refuse" / "shots").string()}, 2, "holds the input frame_0001.png",
       "refuse/shots"},
      {{"refuse/clip.mp4", "-o", "refuse/out", "--mp4", "refuse/a_folder"}, 1, "it is a folder"},
      {{"refuse/clip.mp4", "--no-frames", "--mp4", "refuse/new/"}, 1, "it is a folder"},
      {{"refuse/clip.mp4", "-o", "refuse/out", "--video", "refuse/new/x.mp4", "--codec", "hap"}, 2,
       "HAP (--codec hap) goes in a .mov file, not \"refuse/new/x.mp4\"; a .mp4 file takes --codec h264"},
      {{"refuse/clip.mp4", "-o", "refuse/out", "--video", "refuse/new/x.mov", "--codec", "prores_4444", "--crf", "20"}, 2,
       "--crf does not apply to ProRes 4444; its setting is --quality"},
      {{"refuse/clip.mp4", "-o", "refuse/out", "--video", "refuse/new/x.avi"}, 2, "goes in a .mp4, .mov, .mkv file"},
      {{"refuse/clip.mp4", "-o", "refuse/out", "--codec", "hap"}, 2, "give --video FILE"},
      {{"refuse/clip.mp4", "-o", "refuse/out", "--video", "refuse/new/x.mov", "--codec", "dnxhd"}, 2,
       "unknown codec \"dnxhd\"; the codecs are: h264, hap, hap_alpha, hap_q, prores_4444"},
  };
  // Taken once, after the fixtures are made, and compared after every case, so a file left by one
  // refused run also shows up in all later comparisons.
  const auto before = snapshot();
  for (const RefusalCase& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    if (*c.folder) line += std::string("(in ") + c.folder + ")";
    SCOPED_TRACE(line);
    const Outcome r = runCommand(KELO_RENDER_PROGRAM, c.args, c.folder);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Counts the line ends over the whole of standard error, so a warning or a usage text next to
    // the error would fail too.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_EQ(snapshot(), before) << "a refused run changed or left files";
    // Checked on their own because snapshot() records files, and an empty folder would not show in
    // it.
    EXPECT_FALSE(fs::exists(work() / "refuse" / "out"));
    EXPECT_FALSE(fs::exists(work() / "refuse" / "new"));
  }
  // A different prefix in the same folder as a pattern's pictures is no threat to them.
  const Outcome beside = render({"refuse/shots/frame_%04d.png", "-o", "refuse/shots", "--prefix", "fire_", "-s", "32x18"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  // Two input pictures give two fire_ frames next to the originals. No -n is passed, so the
  // pattern's own length sets the number.
  EXPECT_EQ(filesIn(work() / "refuse" / "shots"),
            (std::set<std::string>{"fire_0001.png", "fire_0002.png", "frame_0001.png", "frame_0002.png"}));
  // The input must be the same byte for byte as before the run. at() throws if the earlier
  // snapshot had no such entry, so a missing fixture cannot pass unnoticed.
  EXPECT_EQ(slurp(work() / "refuse" / "shots" / "frame_0001.png"), before.at("refuse/shots/frame_0001.png"));
}

TEST(RenderProgram, AFramesFolderHoldsOneRunsFramesOnly) {
  fs::create_directories(work() / "set");
  // Stands for a file the user put there. It has to outlive every later run, including the one
  // that removes old frames.
  std::ofstream(work() / "set" / "notes.txt") << "mine\n";
  ASSERT_EQ(runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x18", "-frames:v", "1",
                                  "set_input.png"})
                .status,
            0);
  ASSERT_EQ(render({"set_input.png", "-o", "set", "-n", "3"}).status, 0);
  EXPECT_EQ(filesIn(work() / "set"), (std::set<std::string>{"frame_0001.png", "frame_0002.png", "frame_0003.png", "notes.txt"}));
  // Kept so that the second run can be shown to have rewritten frame 1, and not just to have
  // removed frame 3.
  const std::string firstRunFrame = slurp(work() / "set" / "frame_0001.png");
  // Fewer frames with another palette: the third frame of the first run goes, the rest is the new run's.
  const Outcome second = render({"set_input.png", "-o", "set", "-n", "2", "--set", "Palette=Toxic"});
  ASSERT_EQ(second.status, 0) << second.err;
  // The first run left three frames and the second writes two, so exactly one is surplus.
  EXPECT_NE(second.out.find("1 frames of an earlier run removed"), std::string::npos) << second.out;
  EXPECT_EQ(filesIn(work() / "set"), (std::set<std::string>{"frame_0001.png", "frame_0002.png", "notes.txt"}));
  // The palette is the one setting that differs and affects the picture, so equal bytes would mean
  // the old file was still there.
  EXPECT_NE(slurp(work() / "set" / "frame_0001.png"), firstRunFrame);
  // A run that fails leaves the set as it was (a plugin that does not compile fails before the first frame).
  const auto before = snapshot();
  EXPECT_EQ(render({"-o", "set", "--plugin", testenv::brokenPluginPath(), "-s", "32x18", "-n", "1"}).status, 1);
  EXPECT_EQ(snapshot(), before);
}

namespace {

// A spot of a frame: red (the marker), transparent (a letterbox bar) or neither.
struct Spot {
  int x, y;
  // Opaque is the remaining case: the spot is neither red nor fully transparent. In these fixtures
  // that is the blue around the marker.
  enum { Red, Clear, Opaque } kind;
};

// A case is built, rendered and checked in one pass of the loop. The first entry of args has to be
// the input file, since the loop puts the folder in front of it, and each ffmpeg argument list has
// to end with its output file for the same reason.
struct FootageCase {
  const char* what;
  std::vector<std::vector<std::string>> make;  // ffmpeg arguments that make the input
  std::vector<std::string> args;               // the render's, after the input
  int status;
  const char* err;  // part of standard error ("" for none)
  // A frames value of 0 skips the checks on the PNG files, as needed for rows with --no-frames.
  // Width and height are then not looked at.
  int frames, width, height;
  std::vector<Spot> spots;              // in the first frame
  std::vector<std::string> videoHas;    // ffprobe's "key=value" lines of the video output
  std::vector<std::string> videoLacks;
};

// Starts an ffmpeg argument list with a generated source instead of a file. What follows in rest
// has to end with the output name.
std::vector<std::string> lavfi(const std::string& graph, const std::vector<std::string>& rest) {
  std::vector<std::string> a = {"-v", "error", "-y", "-f", "lavfi", "-i", graph};
  a.insert(a.end(), rest.begin(), rest.end());
  return a;
}

// Blue with a red 8x4 marker in the top-left corner.
const std::string kMarked = "color=blue:size=32x16:rate=25,drawbox=x=0:y=0:w=8:h=4:color=red:t=fill";

// The limits leave room for the shift that conversion to YUV and H.264 coding cause in pure red,
// while blue stays far outside them. Alpha must be exactly 255. The index is not checked, so the
// spot has to lie inside the picture.
bool isRed(const Png& png, int x, int y) {
  const uint8_t* p = &png.rgba[(size_t(y) * size_t(png.width) + size_t(x)) * 4];
  return p[0] > 180 && p[1] < 80 && p[2] < 80 && p[3] == 255;
}
// Looks at alpha alone, since colour has no meaning where nothing shows. The same index rule as in
// isRed applies.
bool isClear(const Png& png, int x, int y) { return png.rgba[(size_t(y) * size_t(png.width) + size_t(x)) * 4 + 3] == 0; }

}  // namespace

TEST(RenderProgram, FootageKeepsItsShapeTimingAndSound) {
  // Mix=0 passes the input through the plugin unchanged, so the frames show
  // where the picture landed.
  using S = Spot;
  // 4:4:4 keeps colour for each pixel. With 4:2:0 each 2x2 block shares one colour sample, which
  // could blur the marker's edge near the tested spots, and the 33x19 source would not fit its
  // even sizes.
  const std::vector<std::string> yuv444 = {"-c:v", "libx264", "-pix_fmt", "yuv444p"};
  // Inserts the codec options just before the last entry, so rest must not be empty: {"-frames:v",
  // "2", "in.mp4"} becomes -frames:v 2 -c:v libx264 -pix_fmt yuv444p in.mp4.
  auto h264 = [&](std::vector<std::string> rest) {  // the output file stays last
    rest.insert(rest.end() - 1, yuv444.begin(), yuv444.end());
    return rest;
  };
  // The spots follow from the 32x16 picture and its 8x4 marker. Turned, the marker is 4x8 at the
  // bottom left of 16x32. With sample aspect 2 it is 16 wide, so x = 15 is red and 17 is not.
  // Fitted into 32x32 the picture fills rows 8 to 23, so rows 2 and 29 are bars and row 9 is in
  // the marker. Filling doubles it to 64x32 and crops 16 columns per side, exactly the doubled
  // marker, so the corner is not red. Stretched, the marker is 8x8, so (6, 6) is red.
  const FootageCase cases[] = {
      {"rotation 90: turned upright, the top-left marker at the bottom left",
       {lavfi(kMarked, h264({"-frames:v", "2", "in.mp4"})),
        {"-v", "error", "-y", "-i", "in.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "rot.mp4"}},
       {"rot.mp4"}, 0, "", 2, 16, 32, {{1, 31, S::Red}, {1, 1, S::Opaque}, {14, 31, S::Opaque}}, {}, {}},
      {"sample aspect 2:1: shown twice as wide",
       {lavfi(kMarked + ",setsar=2", h264({"-frames:v", "2", "sar.mp4"}))},
       {"sar.mp4"}, 0, "", 2, 64, 16, {{15, 1, S::Red}, {17, 1, S::Opaque}}, {}, {}},
      {"--size of another shape: fitted whole, transparent bars",
       {lavfi(kMarked, h264({"-frames:v", "1", "wide.mp4"}))},
       {"wide.mp4", "-s", "32x32"}, 0, "", 1, 32, 32, {{16, 2, S::Clear}, {16, 29, S::Clear}, {1, 9, S::Red}}, {}, {}},
      {"--fit fill: covers the frame, the sides cropped",
       {lavfi(kMarked, h264({"-frames:v", "1", "wide.mp4"}))},
       {"wide.mp4", "-s", "32x32", "--fit", "fill"}, 0, "", 1, 32, 32, {{16, 0, S::Opaque}, {0, 0, S::Opaque}}, {}, {}},
      {"--fit stretch",
       {lavfi(kMarked, h264({"-frames:v", "1", "wide.mp4"}))},
       {"wide.mp4", "-s", "32x32", "--fit", "stretch"}, 0, "", 1, 32, 32, {{1, 1, S::Red}, {6, 6, S::Red}, {16, 9, S::Opaque}}, {}, {}},
      {"a still picture is fitted the same way",
       {lavfi(kMarked, {"-frames:v", "1", "still.png"})},
       {"still.png", "-s", "32x32", "-n", "1"}, 0, "", 1, 32, 32, {{16, 2, S::Clear}, {1, 9, S::Red}}, {}, {}},
      {"variable frame rate: 10 frames over 0.6 s come out as 15 at 25 fps",
       {lavfi("testsrc=size=32x16:rate=25", {"-frames:v", "10", "-vf", "setpts='(N+if(gte(N,5),5,0))/25/TB'",
                                             "-fps_mode", "vfr", "-c:v", "libx264", "vfr.mp4"})},
       {"vfr.mp4", "--no-frames", "--video", "out.mp4"}, 0, "", 0, 0, 0, {},
       {"nb_frames=15", "duration=0.600000", "r_frame_rate=25/1"}, {}},
      {"--fps resamples time: 0.4 s at 50 fps is 20 frames",
       {lavfi("testsrc=size=32x16:rate=25", h264({"-frames:v", "10", "ten.mp4"}))},
       {"ten.mp4", "--fps", "50", "--no-frames", "--video", "out.mp4"}, 0, "", 0, 0, 0, {},
       {"nb_frames=20", "r_frame_rate=50/1"}, {}},
      {"--start and --duration trim a video",
       {lavfi("testsrc=size=32x16:rate=25", h264({"-frames:v", "10", "ten.mp4"}))},
       {"ten.mp4", "--start", "0.12", "--duration", "0.2", "--no-frames", "--video", "out.mp4"}, 0, "", 0, 0, 0, {},
       {"nb_frames=5"}, {}},
      {"24000/1001 stays exact",
       {lavfi("testsrc=size=32x16:rate=24000/1001", h264({"-frames:v", "3", "ntsc.mp4"}))},
       {"ntsc.mp4", "--no-frames", "--video", "out.mov"}, 0, "", 0, 0, 0, {}, {"r_frame_rate=24000/1001", "nb_frames=3"}, {}},
      {"sound is kept, and an odd size padded to even in H.264",
       {{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=33x19:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
         "-t", "0.4", "-c:v", "libx264", "-pix_fmt", "yuv444p", "-c:a", "aac", "sound.mp4"}},
       {"sound.mp4", "--video", "out.mp4"}, 0, "", 10, 33, 19, {}, {"codec_type=audio", "width=34", "height=20"}, {}},
      {"--no-audio drops it",
       {{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x16:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
         "-t", "0.2", "-c:v", "libx264", "-c:a", "aac", "sound2.mp4"}},
       {"sound2.mp4", "--no-frames", "--video", "out.mp4", "--no-audio"}, 0, "", 0, 0, 0, {}, {"codec_type=video"}, {"codec_type=audio"}},
      {"an animated GIF is a video",
       {lavfi("testsrc=size=32x16:rate=10", {"-frames:v", "4", "anim.gif"})},
       {"anim.gif"}, 0, "", 4, 32, 16, {}, {}, {}},
  };
  for (const FootageCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = work() / "footage";
    // A fresh folder for each case. An out.mp4 from the case before would otherwise be probed in
    // place of this one's out.mov.
    fs::remove_all(dir);
    fs::create_directories(dir);
    bool made = true;
    for (const auto& m : c.make) {
      std::vector<std::string> args = m;
      // The output name gets its folder first. An in.mp4 that is the output then no longer equals
      // the bare name, so the loop below does not prefix it twice and changes just the in.mp4 that
      // a second command reads.
      args.back() = "footage/" + args.back();
      for (auto& a : args)
        if (a == "in.mp4") a = "footage/in.mp4";
      const Outcome r = runCommand("ffmpeg", args);
      EXPECT_EQ(r.status, 0) << r.err;
      made = made && r.status == 0;
    }
    // Without its input the render could only fail, so the case ends at the ffmpeg error that has
    // already been reported.
    if (!made) continue;
    std::vector<std::string> args = c.args;
    args[0] = "footage/" + args[0];
    for (auto& a : args)
      if (a == "out.mp4" || a == "out.mov") a = "footage/" + a;
    // Every case gets an output folder, also those with --no-frames, and Mix=0 so that the
    // picture's own colours can be tested.
    args.insert(args.end(), {"-o", "footage/frames", "--set", "Mix=0"});
    const Outcome r = render(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    if (c.frames > 0) {
      EXPECT_EQ(filesIn(dir / "frames").size(), size_t(c.frames));
      const Png first = readPng(dir / "frames" / "frame_0001.png");
      EXPECT_EQ(first.width, c.width);
      EXPECT_EQ(first.height, c.height);
      for (const Spot& s : c.spots) {
        // isRed and isClear index the pixels directly, so a frame that came out too small, or
        // could not be read at all, has to be caught here first.
        if (s.x >= first.width || s.y >= first.height) {
          ADD_FAILURE() << "spot " << s.x << "," << s.y << " outside the frame";
          continue;
        }
        SCOPED_TRACE("spot " + std::to_string(s.x) + "," + std::to_string(s.y));
        // Both tests run for every spot, and each has to agree with the kind. A red spot must not
        // be clear, and an Opaque one must fail both.
        EXPECT_EQ(isRed(first, s.x, s.y), s.kind == Spot::Red);
        EXPECT_EQ(isClear(first, s.x, s.y), s.kind == Spot::Clear);
      }
    }
    // The counts follow from time multiplied by rate. In the variable-rate clip, frames 5 to 9 are
    // moved 5 places later, so the last sits in place 14 and 15 frames at 25 fps fill 0.6 s. At 50
    // fps, 0.4 s gives 20 frames, and 0.2 s at 25 fps gives 5.
    if (!c.videoHas.empty() || !c.videoLacks.empty()) {
      const std::string video = fs::exists(dir / "out.mp4") ? "footage/out.mp4" : "footage/out.mov";
      const Outcome probe = runCommand("ffprobe", {"-v", "error", "-show_entries",
                                                   "stream=codec_type,width,height,nb_frames,duration,r_frame_rate",
                                                   "-of", "default=nw=1", video});
      // The line end is part of the search, so nb_frames=5 does not match nb_frames=50.
      for (const std::string& line : c.videoHas) EXPECT_NE(probe.out.find(line + "\n"), std::string::npos) << line << "\n" << probe.out;
      for (const std::string& line : c.videoLacks) EXPECT_EQ(probe.out.find(line + "\n"), std::string::npos) << line << "\n" << probe.out;
    }
  }
}

TEST(RenderProgram, AVideoThatEndsEarlyIsReportedWithItsCounts) {
  // The header of a fast-start MP4 promises 50 frames; the last quarter of the file is gone.
  ASSERT_EQ(runCommand("ffmpeg", lavfi("testsrc=size=32x16:rate=25", {"-frames:v", "50", "-c:v", "libx264",
                                                                     "-movflags", "+faststart", "whole.mp4"}))
                .status,
            0);
  // With +faststart the index lies at the front of the file, so the shortened copy still opens and
  // still declares 50 frames. With the index at the end, the cut would have removed it and the
  // file could not be read as a video.
  const std::string whole = slurp(work() / "whole.mp4");
  std::ofstream(work() / "cut.mp4", std::ios::binary) << whole.substr(0, whole.size() * 3 / 4);
  const Outcome strict = render({"cut.mp4", "-o", "cut_frames"});
  // The run fails even though frames were written, so a script cannot take a short result for a
  // complete one.
  EXPECT_EQ(strict.status, 1) << strict.err;
  EXPECT_NE(strict.err.find("kelo_render: error: the input ended after "), std::string::npos) << strict.err;
  EXPECT_NE(strict.err.find(" of 50 frames ("), std::string::npos) << strict.err;
  EXPECT_NE(strict.err.find("decoding errors"), std::string::npos) << strict.err;
  // How many frames survive depends on how the encoder spread its data, so the test asks for more
  // than none and fewer than 50 instead of a fixed number.
  const size_t written = filesIn(work() / "cut_frames").size();
  EXPECT_GT(written, 0u) << "what was rendered is kept";
  EXPECT_LT(written, 50u);
  // --keep-going changes the outcome and not the finding: the same sentence appears as a warning
  // and the status is 0.
  const Outcome lenient = render({"cut.mp4", "-o", "cut_frames", "--keep-going"});
  EXPECT_EQ(lenient.status, 0) << lenient.err;
  EXPECT_NE(lenient.err.find("kelo_render: warning: the input ended after "), std::string::npos) << lenient.err;
}

namespace {

// Width and height are what ffprobe should report for a 34x18 render. H.264 and ProRes keep that
// size, and HAP rounds each side up to a multiple of 4, giving 36x20.
struct CodecCase {
  const char* codec;
  const char* file;
  const char* codecName;  // ffprobe's
  int width, height;      // stored size: 4:2:0 wants even sizes, DXT blocks multiples of 4
  bool alpha;
};

// Every pixel's alpha of a video's frames, decoded by ffmpeg.
std::vector<uint8_t> decodedAlpha(const std::string& video, int& frames, int& status) {
  // ffmpeg writes bare RGBA frames one after another, without headers, so the position in the file
  // alone tells the pixel. Errors still go to the standard error that runCommand collects.
  const Outcome r = runCommand("sh", {"-c", "ffmpeg -v error -i " + video + " -f rawvideo -pix_fmt rgba - > decoded.rgba"});
  status = r.status;
  const std::string bytes = slurp(work() / "decoded.rgba");
  fs::remove(work() / "decoded.rgba");
  std::vector<uint8_t> alpha;
  // Alpha is the last of each pixel's four bytes, hence the start at 3. The values of the first
  // frame come first, row by row at the stored width.
  for (size_t i = 3; i < bytes.size(); i += 4) alpha.push_back(uint8_t(bytes[i]));
  // This output receives the total number of bytes, not a count of frames. The caller compares it
  // with frames x width x height x 4.
  frames = int(bytes.size());
  return alpha;
}

}  // namespace

TEST(RenderProgram, EachCodecsFileDecodesAndTheAlphaCodecsKeepTheMatte) {
  // Left half opaque, right half transparent; Mix=0 passes it through, so the
  // frames' alpha is known and the video's must match it.
  ASSERT_EQ(runCommand("ffmpeg", lavfi("testsrc=size=34x18:rate=25", {"-frames:v", "1", "-vf",
                                                                     "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,17),255,0)'",
                                                                     "matte.png"}))
                .status,
            0);
  // ProRes 4444 stores alpha losslessly at 16 bits and HAP Alpha's DXT5
  // blocks reproduce their two end values exactly; 0 and 255 are those ends.
  // One step allows the 8-bit rounding on the way back.
  constexpr int kAlphaTolerance = 1;
  // Both H.264 containers are covered, and hap and hap_q are listed without alpha. Four rows write
  // the same c.mov, which is why the loop empties the folder first.
  const CodecCase cases[] = {
      {"h264", "c.mp4", "h264", 34, 18, false},   {"h264", "c.mkv", "h264", 34, 18, false},
      {"hap", "c.mov", "hap", 36, 20, false},     {"hap_alpha", "c.mov", "hap", 36, 20, true},
      {"hap_q", "c.mov", "hap", 36, 20, false},   {"prores_4444", "c.mov", "prores", 34, 18, true},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.file);
    fs::remove_all(work() / "codec");
    // The PNG frames and the video come from the same run, so the frames can serve as the
    // reference for the video's alpha.
    const Outcome r = render({"matte.png", "-n", "2", "--set", "Mix=0", "-o", "codec", "--video", std::string("codec/") + c.file,
                              "--codec", c.codec});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string video = std::string("codec/") + c.file;
    const Outcome probe = runCommand("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height",
                                                 "-of", "csv=p=0", video});
    EXPECT_EQ(probe.out, std::string(c.codecName) + "," + std::to_string(c.width) + "," + std::to_string(c.height) + "\n");
    int bytes = 0, status = -1;
    const std::vector<uint8_t> alpha = decodedAlpha(video, bytes, status);
    EXPECT_EQ(status, 0);
    // For 34x18 this is 2 x 34 x 18 x 4 = 4896 bytes, and for 36x20 it is 5760. A missing or cut
    // frame changes the total.
    EXPECT_EQ(bytes, 2 * c.width * c.height * 4) << "two whole frames decode";
    if (!c.alpha) {
      // If the smallest alpha is 255, all of them are, so one comparison covers both frames.
      EXPECT_EQ(*std::min_element(alpha.begin(), alpha.end()), 255) << "opaque codecs show the effect over black";
      continue;
    }
    const Png frame = readPng(work() / "codec" / "frame_0001.png");
    ASSERT_EQ(frame.width, 34);
    int worst = 0, clear = 0;
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 34; ++x) {
        // The two pictures have different row lengths. The PNG has 34 pixels to a row and the
        // video c.width, which is 36 for HAP Alpha. Using one stride for both would drift by two
        // pixels a row. The comparison covers the 34x18 picture at the top left, and the padding
        // is left out.
        const int want = frame.rgba[(size_t(y) * 34 + size_t(x)) * 4 + 3];
        worst = std::max(worst, std::abs(int(alpha[size_t(y) * size_t(c.width) + size_t(x)]) - want));
        clear += want == 0;
      }
    // 17 columns by 18 rows. Without this check a matte that was lost before the encoder, leaving
    // all pixels opaque in both files, would compare as equal.
    EXPECT_EQ(clear, 17 * 18) << "the fixture's right half is transparent";
    EXPECT_LE(worst, kAlphaTolerance);
  }
}

TEST(RenderProgram, ALoopEndsOnTheFrameBeforeItsStart) {
  // The same 1.3 s of the demo at 10 fps twice: straight through, and as a
  // 1 s loop with a 0.3 s crossfade (3 frames). The loop starts at the 4th
  // frame of the straight run and ends on the 3rd, the frame just before it:
  // played round, the end meets the start as any two frames meet.
  const std::vector<std::string> common = {"-s", "48x27", "--fps", "10", "--start", "2", "--set", "Palette=Toxic"};
  std::vector<std::string> straight = common, loop = common;
  // 13 frames at 10 fps are the loop's 10 frames plus the 3 that the crossfade uses up.
  straight.insert(straight.end(), {"-n", "13", "-o", "straight"});
  loop.insert(loop.end(), {"--duration", "1", "--loop", "0.3", "-o", "loop"});
  ASSERT_EQ(render(straight).status, 0);
  const Outcome looped = render(loop);
  ASSERT_EQ(looped.status, 0) << looped.err;
  // The loop must last the second that was asked for. The crossfade takes its extra frames from
  // outside that length and does not add to it.
  ASSERT_EQ(filesIn(work() / "loop").size(), 10u);
  // Returns the file's bytes, so equal means an identical picture file. n counts from 1, as the
  // file names do.
  auto frame = [](const char* dir, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", n);
    return slurp(work() / dir / name);
  };
  // Loop frame n is straight frame n + 3, so 1 to 7 match 4 to 10. These lie before the crossfade
  // and must be untouched.
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(frame("loop", n), frame("straight", n + 3)) << "loop frame " << n;
  EXPECT_EQ(frame("loop", 10), frame("straight", 3)) << "the loop ends on the frame before its start";
  // Frames 8 and 9 blend straight frames 11 and 12 with frames 1 and 2, so they must equal neither
  // source. Frame 10 is not in this loop because there the blend has arrived fully at straight
  // frame 3.
  for (int n = 8; n < 10; ++n) {
    EXPECT_NE(frame("loop", n), frame("straight", n + 3)) << "crossfaded frame " << n;
    EXPECT_NE(frame("loop", n), frame("straight", n - 7)) << "crossfaded frame " << n;
  }
}

TEST(RenderProgram, APreviewWritesOnePictureOfItsTime) {
  const Outcome r = render({"--preview", "1.5", "-s", "48x27", "-o", "preview"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The time is part of the name, and the warm-up frames rendered on the way to it must not be
  // written.
  EXPECT_EQ(filesIn(work() / "preview"), (std::set<std::string>{"preview_1.5s.png"}));
  const Png png = readPng(work() / "preview" / "preview_1.5s.png");
  EXPECT_EQ(png.width, 48);
  EXPECT_EQ(png.height, 27);
  EXPECT_NE(r.out.find("frame at 1.5 s, after 8 frames of warm-up"), std::string::npos) << r.out;
  // A preview is a single picture, so asking for a video with it is an error in the command line,
  // status 2.
  EXPECT_EQ(render({"--preview", "1", "--video", "x.mp4"}).status, 2);
}

// Without -o each run writes into a folder of its own, out/NAME, named after
// its video, else its input, else "demo": the README's examples one after
// another in one folder each keep their frames. A sheet lands beside its
// input's frames and leaves them alone.
TEST(RenderProgram, RunsWithoutAnOutputFolderKeepEachOthersFrames) {
  // All commands of this test start inside this folder, so the default out/ is created there and
  // does not mix with the output of other tests.
  const std::string here = "first_hour";
  fs::create_directories(work() / here / "shots");
  const std::string picture = "testsrc=size=32x18";
  for (const char* made : {"photo.png", "other.png", "shots/shot_0001.png", "shots/shot_0002.png"})
    ASSERT_EQ(runCommand("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", picture, "-frames:v", "1", made}, here).status, 0);
  // An empty files set means the row's folder is checked through another row. The sheet run needs
  // this, because it writes into out/other and the earlier row for that folder already lists its
  // sheet.
  struct Run {
    std::vector<std::string> args;
    const char* folder;
    std::set<std::string> files;  // in the folder once every run is done
  };
  const std::set<std::string> two = {"frame_0001.png", "frame_0002.png"};
  // The order matters. photo.png is rendered again with a video after its plain run, and must go
  // to out/fire and leave the three frames in out/photo alone. The folder shots/ gives out/shots,
  // while the pattern shot_%04d.png gives out/shot, the name without its number part.
  const Run runs[] = {
      {{"-n", "2", "-s", "32x18"}, "out/demo", two},
      {{"photo.png", "-n", "3"}, "out/photo", {"frame_0001.png", "frame_0002.png", "frame_0003.png"}},
      {{"other.png", "-n", "2"}, "out/other", {"frame_0001.png", "frame_0002.png", "sheet_Palette.png"}},
      {{"shots/", "-n", "2"}, "out/shots", two},
      {{"shots/shot_%04d.png"}, "out/shot", two},
      {{"photo.png", "-n", "2", "--video", "clips/fire.mp4"}, "out/fire", two},
      {{"other.png", "--sheet", "Palette", "-n", "2"}, "out/other", {}},
  };
  std::map<std::string, std::string> firstFrames;  // each folder's first frame as its run wrote it
  for (const Run& run : runs) {
    std::string line;
    for (const std::string& a : run.args) line += " " + a;
    SCOPED_TRACE(line);
    const Outcome r = runCommand(KELO_RENDER_PROGRAM, run.args, here);
    ASSERT_EQ(r.status, 0) << r.err;
    // Stored on the first visit to a folder and not refreshed later. When the sheet run comes back
    // to out/other, the kept bytes are still those of the frames run.
    if (!firstFrames.count(run.folder)) firstFrames[run.folder] = slurp(work() / here / run.folder / "frame_0001.png");
    EXPECT_FALSE(firstFrames[run.folder].empty()) << "no frames in " << run.folder;
  }
  // A second pass, after all runs have finished, because the question is whether a later run
  // changed the folder of an earlier one.
  for (const Run& run : runs) {
    if (run.files.empty()) continue;
    EXPECT_EQ(filesIn(work() / here / run.folder), run.files) << run.folder;
    EXPECT_EQ(slurp(work() / here / run.folder / "frame_0001.png"), firstFrames[run.folder])
        << run.folder << "'s frames were replaced by a later run";
  }
  EXPECT_TRUE(fs::is_regular_file(work() / here / "clips" / "fire.mp4"));
  // Six folders for seven runs, since the sheet shares out/other. The video went to the path it
  // was given and adds no folder here.
  EXPECT_EQ(filesIn(work() / here / "out"), (std::set<std::string>{"demo", "fire", "other", "photo", "shot", "shots"}));
  // -o still names the folder itself.
  ASSERT_EQ(runCommand(KELO_RENDER_PROGRAM, {"photo.png", "-n", "1", "-o", "mine"}, here).status, 0);
  EXPECT_EQ(filesIn(work() / here / "mine"), (std::set<std::string>{"frame_0001.png"}));
}

// Installed, kelo_render finds the plugin file in <prefix>/<libdir>/kelotorvane
// from its own folder, however it was started: by a bare name the shell found
// on PATH, from another folder. The layout is made here: the program in
// bin/, the plugin file where the package puts it relative to bin/.
TEST(RenderProgram, StartedFromPathItTakesThePluginFileInstalledBesideIt) {
  const fs::path prefix = work() / "prefix";
  // KELO_PLUGIN_FROM_BINDIR is relative to bin/ and may climb out of it. lexically_normal folds
  // such steps as text, before any of the folders exist, so the path can be compared with the one
  // the program prints.
  const fs::path plugin = (prefix / "bin" / KELO_PLUGIN_FROM_BINDIR / "KeloTorvane.so").lexically_normal();
  fs::create_directories(prefix / "bin");
  fs::create_directories(plugin.parent_path());
  fs::create_directories(work() / "elsewhere");
  // The program is copied, not linked, so that its own location really is the new bin/ and it
  // cannot find its way back to the build folder through a link.
  fs::copy_file(KELO_RENDER_PROGRAM, prefix / "bin" / "kelo_render", fs::copy_options::overwrite_existing);
  fs::copy_file(KELO_BUILT_PLUGIN, plugin, fs::copy_options::overwrite_existing);
  // env -u removes both variables, so a setting in the tester's own environment cannot choose the
  // plugin. The new PATH has the prefix's bin/ first, and the program is called by its bare name,
  // so the shell and env have to find it there. Standard error goes into the same listing, so a
  // failure can be shown.
  const std::string command = "cd " + quoted((work() / "elsewhere").string()) + " && env -u KELO_TORVANE_PLUGIN" +
                              " -u KELO_TORVANE_PLUGIN_PATH PATH=" + quoted((prefix / "bin").string()) +
                              ":/usr/bin:/bin kelo_render --list-params > listing.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << slurp(work() / "elsewhere" / "listing.txt");
  const std::string listing = slurp(work() / "elsewhere" / "listing.txt");
  // Only the first line is compared, and it has to match in full, including the path. The number
  // of parameters is part of it, so adding or removing a plugin parameter means changing the 22
  // here.
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "Kelo Torvane (" + plugin.string() + "): 22 parameters")
      << "not the plugin file installed beside the program";
}
