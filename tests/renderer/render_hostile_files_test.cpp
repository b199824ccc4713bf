// The kelo_render program given files that lie, as a table: each is a clear
// one-line error with nothing written, or a correct render, never a crash;
// a picture's size refused from its header, and the memory a run takes
// bounded by its output (the peak resident size of the process, from wait4).
// Every file is made here.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/renderer/picture_fixtures.h"
#include "tests/renderer/scratch_folder.h"

namespace fs = std::filesystem;
using fixtures::Bytes;

namespace {

// Makes broken, oversized or odd pictures and videos in one scratch folder, runs the renderer on
// them as a child process, and checks its exit status, error text, peak memory and the files it
// leaves. The runs go through run(), which puts the child inside the scratch folder, so the tests
// pass plain relative names and look for results under work(). The pictures come from the fixture
// helpers, the videos from the ffmpeg program, which must be on the path. The tests share the
// folder and so keep to file and output names of their own.
const fs::path& work() { return fixtures::scratchFolder("kelo_render_hostile"); }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  // Stays -1 when the wait itself fails, a value no exit status or signal gives.
  int status = -1;
  std::string err;
  long peakKilobytes = 0;  // the process's own peak resident size
};

// Runs a program in the work folder, standard error to a file, and waits for
// it with wait4 for its own resource use.
Outcome run(const std::string& program, const std::vector<std::string>& args) {
  // Named before the fork, so the child that writes the file and the parent that reads it agree on
  // the path.
  const fs::path errPath = work() / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // Between fork and exec the child leaves only through _exit, which skips the exit handlers and
    // buffers copied from the test process. 126 means the folder could not be entered, 127 that
    // the program could not be started.
    if (chdir(work().c_str()) != 0) _exit(126);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nul = open("/dev/null", O_RDWR);
    // Input from /dev/null ends at once, so a program that asks a question cannot hang the test.
    dup2(nul, 0);
    dup2(nul, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  Outcome r;
  int raw = 0;
  rusage usage{};
  if (wait4(pid, &raw, 0, &usage) == pid) {
    // A death by signal becomes 128 plus its number, as in a shell: a segmentation fault, signal
    // 11, gives 139 and cannot pass for the clean error status 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.peakKilobytes = usage.ru_maxrss;
  }
  r.err = slurp(errPath);
  fs::remove(errPath);
  return r;
}

Outcome render(std::vector<std::string> args) { return run(KELO_RENDER_PROGRAM, args); }

void ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  // ASSERT_ macros return from the function they stand in, so this helper has to return void.
  ASSERT_EQ(run("ffmpeg", all).status, 0) << "making a fixture with ffmpeg";
}

// The AVI's declared frame counts (main header and stream header) set to 0xFFFFFFFF.
void declareEndlessFrames(const fs::path& avi) {
  std::string bytes = slurp(avi);
  // The tag and the chunk size take 8 bytes; the frame count then lies 16 bytes into the main
  // header's data and 32 into the stream header's.
  for (const auto& [tag, offset] : {std::pair<const char*, size_t>{"avih", 8 + 16}, {"strh", 8 + 32}}) {
    const size_t at = bytes.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    for (size_t i = 0; i < 4; ++i) bytes[at + offset + i] = char(0xFF);
  }
  std::ofstream(avi, std::ios::binary) << bytes;
}

Bytes greyPng16(uint32_t w, uint32_t h, uint16_t value) {
  // One grey channel of 16 bits. The width is widened to size_t before the product, so the count
  // of values cannot wrap at 32 bits.
  return fixtures::png({w, h, 16, 0, 0}, fixtures::pngRows(w, h, 1, 16, std::vector<uint16_t>(size_t(w) * h, value)));
}

Bytes solidJpeg(uint32_t w, uint32_t h) { return fixtures::jpeg(w, h, Bytes(size_t(w) * h * 3, 128)); }

// Peak sizes are compared in kilobytes, the unit Linux gives ru_maxrss in, so a megabyte is 1024
// of them.
constexpr long kMegabyte = 1024;

}  // namespace

struct RefusedFile {
  const char* name;
  Bytes bytes;
  std::vector<std::string> args;
  // Text that has to appear somewhere in the error, not the whole of it.
  const char* message;
};

TEST(RenderHostileFiles, PicturesThatLieAreOneLineErrorsWithNothingWritten) {
  // The source of cut.png. A PNG's closing IEND chunk is 12 bytes long, so dropping 20 also cuts
  // into the chunk before it.
  const Bytes good = fixtures::png({64, 64, 8, 6, 0});
  // The BMP text holds zero bytes, so its length of 26 is given; read as a plain C string it would
  // end after the first three.
  const RefusedFile cases[] = {
      {"z.pgm", fixtures::text("P5\n0 2\n255\n"), {}, "cannot read picture z.pgm: it is a PNM picture"},
      {"z.bmp", fixtures::text(std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\0\0\0\0", 26)), {},
       "cannot read picture z.bmp: it is a BMP picture"},
      {"deep.ppm", fixtures::text("P6\n3000 3000\n65535\n\x01\x02"), {"-s", "64x36"}, "it is a PNM picture"},
      {"z.png", fixtures::png({0, 2, 8, 6, 0}, Bytes{0}), {}, "Image width is zero in IHDR"},
      {"cut.png", Bytes(good.begin(), good.end() - 20), {}, "cannot read picture cut.png: the file ends inside the picture (truncated)"},
      {"huge.png", fixtures::png({30000, 30000, 8, 6, 0}, Bytes{0}), {"-s", "64x36"},
       "cannot read picture huge.png: the picture is 30000x30000; pictures up to 8192x8192 are read"},
      {"huge.jpg", fixtures::withJpegSize(solidJpeg(16, 16), 14000, 14000), {"-s", "64x36"},
       "cannot read picture huge.jpg: the picture is 14000x14000; pictures up to 8192x8192 are read"},
  };
  for (const RefusedFile& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::write((work() / c.name).string(), c.bytes);
    std::vector<std::string> args = {c.name, "-o", "out", "-n", "1", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = render(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // rfind from position 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(r.err.rfind("kelo_render: error: ", 0), 0u) << r.err;
    // The first line break must also be the last character, which rules out a second line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // Decoded as RGBA, 30000x30000 would take 3.6 GB, so a peak under 64 MB shows that the pixels
    // were never unpacked.
    EXPECT_LT(r.peakKilobytes, 64 * kMegabyte) << "refused from the header, before decoding";
    EXPECT_FALSE(fs::exists(work() / "out")) << "an output folder left behind";
    // Cleared even after a failure, so that one bad case does not make the next ones fail too.
    fs::remove_all(work() / "out");
  }
}

TEST(RenderHostileFiles, A16BitPictureRendersItsOwnValuesRounded) {
  // Mix=0 passes the picture through the plugin unchanged.
  fixtures::write((work() / "deep.png").string(), greyPng16(300, 200, 0xFF00));
  // Stretch covers the whole output although 300x200 and 64x36 differ in shape, so there are no
  // borders to leave out of the pixel check.
  const Outcome r = render({"deep.png", "-o", "deep", "-n", "1", "-q", "-s", "64x36", "--fit", "stretch", "--set", "Mix=0"});
  ASSERT_EQ(r.status, 0) << r.err;
  int w = 0, h = 0, c = 0;
  // The 4 asks for RGBA whatever the file holds, hence the steps of four bytes below.
  unsigned char* frame = stbi_load((work() / "deep" / "frame_0001.png").c_str(), &w, &h, &c, 4);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 36);
  int wrong = 0;
  for (int i = 0; i < w * h; ++i)
    wrong += frame[i * 4] != 254 || frame[i * 4 + 1] != 254 || frame[i * 4 + 2] != 254 || frame[i * 4 + 3] != 255;
  stbi_image_free(frame);
  EXPECT_EQ(wrong, 0) << "pixels not 0xFF00 rounded to 254 (cut to 8 bits it would be 255)";
}

TEST(RenderHostileFiles, AVeryWidePictureOrVideoFillsInMemoryOfTheOutputsOrder) {
  // 8192x16 filling 1920x1080: scaled whole it would be 552960x1080, 2.4 GB
  // (a frame ffmpeg refuses to make).
  fixtures::write((work() / "wide.png").string(), fixtures::png({8192, 16, 8, 6, 0}));
  // Two frames are enough, as the run below renders one.
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=8192x16:rate=25", "-frames:v", "2", "-c:v", "libx264", "-pix_fmt",
          "yuv444p", "wide.mp4"});
  for (const char* input : {"wide.png", "wide.mp4"}) {
    SCOPED_TRACE(input);
    const Outcome r = render({input, "-o", "wide", "-n", "1", "-q", "-s", "1920x1080", "--fit", "fill"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(work() / "wide" / "frame_0001.png"));
    // Half of what the whole scaled picture would need, so scaling first and cropping afterwards
    // cannot pass.
    EXPECT_LT(r.peakKilobytes, 1200 * kMegabyte) << "the peak resident size";
    // Both inputs write to the same folder; without this the second could pass on the first one's
    // frame.
    fs::remove_all(work() / "wide");
  }
}

TEST(RenderHostileFiles, AnAviDeclaringEndlessFramesRendersTheFramesItHas) {
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-frames:v", "5", "-c:v", "mjpeg", "endless.avi"});
  declareEndlessFrames(work() / "endless.avi");
  // No -n here: the length has to come from the file, whose header now claims over four billion
  // frames.
  const Outcome r = render({"endless.avi", "-o", "avi", "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(work() / "avi" / "frame_0005.png")) << r.err;
  // Frames are numbered from 1, so a sixth file would mean a frame was made up beyond the five
  // encoded.
  EXPECT_FALSE(fs::exists(work() / "avi" / "frame_0006.png"));
}
