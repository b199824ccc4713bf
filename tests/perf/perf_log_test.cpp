// The performance log in real frames, through plugMain in-process with a small
// test effect, on a clock the test controls: whether it is on and where it
// writes (the settings folders under a temporary home), its lines, and that
// no frame waits for the GPU (every query read goes through a counting
// wrapper around the GL loader's entry points).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "shader_texts.h"
#include "tests/framework/test_effect.h"
#include "tests/support/gl_test_env.h"
#include "perf/perf_switch.h"

namespace fs = std::filesystem;

namespace {

// ---- the clock the log reads -----------------------------------------------
double g_now = 0.0;
double testClock() { return g_now; }

// ---- counting wrappers around the query entry points ------------------------
// A read of GL_QUERY_RESULT whose result is not yet available makes the CPU
// wait for the GPU; the wrapper asks first, so it can tell.
struct QueryCounts {
  int made = 0;           // query names generated
  std::vector<GLuint> names;  // ... and which
  int timestamps = 0;     // glQueryCounter calls
  int resultReads = 0;    // GL_QUERY_RESULT reads
  int waitingReads = 0;   // ... of a result not yet available
};
QueryCounts g_counts;

PFNGLGENQUERIESPROC g_realGen = nullptr;
PFNGLQUERYCOUNTERPROC g_realCounter = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC g_realGetU64 = nullptr;
PFNGLGETQUERYOBJECTI64VPROC g_realGetI64 = nullptr;
PFNGLGETQUERYOBJECTUIVPROC g_realGetU = nullptr;
PFNGLGETQUERYOBJECTIVPROC g_realGetI = nullptr;

void countRead(GLuint id, GLenum pname) {
  if (pname != GL_QUERY_RESULT) return;
  GLuint64 ready = 0;
  g_realGetU64(id, GL_QUERY_RESULT_AVAILABLE, &ready);
  ++g_counts.resultReads;
  if (!ready) ++g_counts.waitingReads;
}
void GLAPIENTRY genQueries(GLsizei n, GLuint* ids) {
  g_counts.made += n;
  g_realGen(n, ids);
  g_counts.names.insert(g_counts.names.end(), ids, ids + n);
}
void GLAPIENTRY queryCounter(GLuint id, GLenum target) {
  ++g_counts.timestamps;
  g_realCounter(id, target);
}
void GLAPIENTRY getU64(GLuint id, GLenum pname, GLuint64* out) {
  countRead(id, pname);
  g_realGetU64(id, pname, out);
}
void GLAPIENTRY getI64(GLuint id, GLenum pname, GLint64* out) {
  countRead(id, pname);
  g_realGetI64(id, pname, out);
}
void GLAPIENTRY getU(GLuint id, GLenum pname, GLuint* out) {
  countRead(id, pname);
  g_realGetU(id, pname, out);
}
void GLAPIENTRY getI(GLuint id, GLenum pname, GLint* out) {
  countRead(id, pname);
  g_realGetI(id, pname, out);
}

// Installed once GLEW has loaded the entry points (after the first
// instantiation), removed again at the end of each test.
void installWrappers() {
  g_counts = QueryCounts{};
  g_realGen = __glewGenQueries;
  g_realCounter = __glewQueryCounter;
  g_realGetU64 = __glewGetQueryObjectui64v;
  g_realGetI64 = __glewGetQueryObjecti64v;
  g_realGetU = __glewGetQueryObjectuiv;
  g_realGetI = __glewGetQueryObjectiv;
  __glewGenQueries = genQueries;
  __glewQueryCounter = queryCounter;
  __glewGetQueryObjectui64v = getU64;
  __glewGetQueryObjecti64v = getI64;
  __glewGetQueryObjectuiv = getU;
  __glewGetQueryObjectiv = getI;
}
void removeWrappers() {
  if (!g_realGen) return;
  __glewGenQueries = g_realGen;
  __glewQueryCounter = g_realCounter;
  __glewGetQueryObjectui64v = g_realGetU64;
  __glewGetQueryObjecti64v = g_realGetI64;
  __glewGetQueryObjectuiv = g_realGetU;
  __glewGetQueryObjectiv = g_realGetI;
  g_realGen = nullptr;
}

std::vector<std::string> readLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A line as the log writes it, with the figures captured.
const std::regex kLine(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Test Effect       ( *\d+)x(\d+ *) scale ( *\d+)%  ( *[\d.]+) fps  )"
    R"(gpu ( *-?[\d.]+) ms \(max ( *[\d.]+)\)  cpu ( *[\d.]+) ms \(max ( *[\d.]+)\)$)");

// The four settings folders, each under the temporary root: the documents
// folder ($HOME/Documents) and $OneDrive, $USERPROFILE, $PUBLIC + Documents,
// each + KeloFX.
class PerfLogFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    // One folder per test and process; parameterised names hold a '/'.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    root_ = fs::temp_directory_path() / ("kelo-perf-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "cwd");
    testenv::setEnv("HOME", (root_ / "home").string().c_str());
    testenv::setEnv("XDG_DOCUMENTS_DIR", nullptr);
    testenv::setEnv("XDG_CONFIG_HOME", (root_ / "config").string().c_str());
    testenv::setEnv("OneDrive", (root_ / "onedrive").string().c_str());
    testenv::setEnv("USERPROFILE", (root_ / "profile").string().c_str());
    testenv::setEnv("PUBLIC", (root_ / "public").string().c_str());
    testenv::setEnv("FX_PERF", nullptr);
    folders_ = {root_ / "home" / "Documents" / "KeloFX", root_ / "onedrive" / "Documents" / "KeloFX",
                root_ / "profile" / "Documents" / "KeloFX", root_ / "public" / "Documents" / "KeloFX"};
    for (const auto& f : folders_) fs::create_directories(f);
    // perf.log relative to the current folder, when there is no folder.
    previousCwd_ = fs::current_path();
    fs::current_path(root_ / "cwd");

    fxperf::resetPerfProcessState();
    g_now = 1000.0;
    fxperf::setPerfClock(testClock);
    lib_.attach(plugMain, SetLogCallback);
    TestEffectRecipe recipe;
    recipe.programTexts = FXProgramTexts{};  // the driver's own work only: frames are cheap
    recipe.programTexts.blit = shader_text::blit;
    useTestEffect(recipe);
    input_.upload(4, 4, std::vector<uint8_t>(64, 255));
  }
  void TearDown() override {
    removeWrappers();
    fxperf::setPerfClock(nullptr);
    fxperf::resetPerfProcessState();
    testenv::setEnv("FX_PERF", nullptr);
    if (!previousCwd_.empty()) fs::current_path(previousCwd_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Frames every `step` seconds of the test clock until `until`; `during`
  // runs before each frame with the frame's time.
  template <typename During>
  void runFrames(host::HostSession& s, double until, double step, During during) {
    for (; g_now < until; g_now += step) {
      during(g_now);
      ASSERT_EQ(s.process(&input_, g_now), FF_SUCCESS);
      ASSERT_TRUE(s.violations().empty()) << s.violationText();
      glFlush();  // as a host's buffer swap does: the frame's commands go to the GPU
    }
  }
  void runFrames(host::HostSession& s, double until, double step) {
    runFrames(s, until, step, [](double) {});
  }

  fs::path logIn(int candidate) const { return candidate < 0 ? root_ / "cwd" / "perf.log" : folders_[size_t(candidate)] / "perf.log"; }

  fs::path root_, previousCwd_;
  std::vector<fs::path> folders_;
  host::PluginLibrary lib_;
  host::InputTexture input_;
};

struct SwitchCase {
  const char* name;
  bool fxPerf;          // FX_PERF in the environment
  int marker;           // candidate folder holding "perf_on" (-1: none)
  bool markerIsFolder;  // the marker is a folder rather than a file
  double markerAt;      // seconds after the first frame when the marker appears
  bool removeFolders;   // no settings folder exists at all
  int logFolder;        // where perf.log must appear: candidate, -1 the current folder, -2 nowhere
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class PerfSwitchCases : public PerfLogFrames, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PerfSwitchCases, TheLogGoesWhereTheSwitchSays) {
  const SwitchCase& c = GetParam();
  if (c.fxPerf) testenv::setEnv("FX_PERF", "1");
  if (c.removeFolders)
    for (const char* name : {"HOME", "OneDrive", "USERPROFILE", "PUBLIC"}) testenv::setEnv(name, nullptr);

  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(64, 48));
  installWrappers();
  const double first = g_now;
  double activeAt = -1.0;  // test time of the first timestamp query
  runFrames(s, first + 16.0, 0.25, [&](double now) {
    if (c.marker >= 0 && now >= first + c.markerAt && !fs::exists(folders_[size_t(c.marker)] / "perf_on")) {
      if (c.markerIsFolder) {
        fs::create_directory(folders_[size_t(c.marker)] / "perf_on");
      } else {
        std::ofstream(folders_[size_t(c.marker)] / "perf_on") << "";
      }
    }
    if (activeAt < 0 && g_counts.timestamps > 0) activeAt = now;
  });
  s.close();

  for (int k = -1; k < 4; ++k) {
    const bool wanted = k == c.logFolder;
    EXPECT_EQ(fs::exists(logIn(k)), wanted) << "perf.log in " << logIn(k).string();
  }
  if (c.logFolder == -2) {
    EXPECT_EQ(g_counts.made, 0) << "the log is off: no query is made";
    EXPECT_EQ(g_counts.timestamps, 0);
    return;
  }
  EXPECT_EQ(g_counts.made, 8) << "four pairs of timestamp queries, made once";
  // On at the first frame, or within one re-check period (3 s) of the marker
  // appearing; the first line 5 s after that, then one every 5 s up to the
  // 16 s the frames run.
  const double switchedOn = first + c.markerAt;
  ASSERT_GE(activeAt, 0.0);
  EXPECT_GE(activeAt, switchedOn);
  EXPECT_LE(activeAt, switchedOn + 3.0);
  const auto lines = readLines(logIn(c.logFolder));
  EXPECT_EQ(int(lines.size()), int((first + 16.0 - 0.25 - activeAt) / 5.0)) << "activated at " << activeAt - first;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kLine)) << lines[i];
    EXPECT_EQ(std::stoi(m[1]), 64);
    EXPECT_EQ(std::stoi(m[2]), 48);
    EXPECT_EQ(std::stoi(m[3]), 100);
    // A frame every 0.25 s over a window of 5 s: the first window holds the
    // frame it began in and the one that writes its line (21 frames), each
    // later one begins after the frame that wrote the last line (20).
    EXPECT_EQ(m[4].str(), i == 0 ? "  4.2" : "  4.0") << lines[i];
  }
}

const SwitchCase kSwitchCases[] = {
    {"NothingOn", false, -1, false, 0.0, false, -2},
    {"MarkerInThirdCandidate", false, 2, false, 0.0, false, 2},
    {"MarkerFolderInFourthCandidate", false, 3, true, 0.0, false, 3},
    {"FxPerfAloneMeansTheFirstCandidate", true, -1, false, 0.0, false, 0},
    {"FxPerfWithoutAnyFolderWritesToTheCurrentFolder", true, -1, false, 0.0, true, -1},
    {"MarkerAddedWhileRunning", false, 1, false, 4.1, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Switch, PerfSwitchCases, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& i) { return std::string(i.param.name); });

// The process-wide switch looks at the environment and folders at most every
// 3 s, except when the clock has jumped back more than 10 s: a scan then due
// hundreds of seconds ahead would leave the switch as it was for as long.
TEST_F(PerfLogFrames, TheSwitchRescansAtOnceWhenTheClockJumpsBack) {
  const fs::path marker = folders_[0] / "perf_on";
  const struct {
    double now;
    bool marker;  // "perf_on" present before the look
    bool on;      // what the switch answers
    const char* why;
  } steps[] = {
      {1000.0, false, false, "the first look: no marker"},
      {1001.0, true, false, "within 3 s of the last look: the result as it was"},
      {100.0, true, true, "the clock jumped back 900 s: a look at once"},
      {101.0, false, true, "within 3 s of that look"},
      {95.0, false, true, "back 6 s, less than a jump: the result as it was"},
      {103.0, false, false, "3 s after the look: the marker is gone"},
  };
  for (const auto& s : steps) {
    if (s.marker) std::ofstream(marker) << "";
    else fs::remove(marker);
    EXPECT_EQ(fxperf::recheckPerfSwitch(s.now), s.on) << "at " << s.now << " s: " << s.why;
  }
}

TEST_F(PerfLogFrames, NoFrameWaitsForTheGpuAndGpuFiguresAreCollected) {
  testenv::setEnv("FX_PERF", "1");
  host::HostSession s(lib_);
  ASSERT_TRUE(s.open(64, 48));
  installWrappers();
  runFrames(s, g_now + 20.0, 0.0625);
  s.close();
  EXPECT_EQ(g_counts.waitingReads, 0) << "of " << g_counts.resultReads << " result reads";
  // Samples arrive in every window: each line's GPU average below is a
  // figure, not -1.
  EXPECT_GT(g_counts.resultReads, 0) << "timestamps were collected";

  // The counter can tell: a timestamp read straight after it is issued waits.
  GLuint probe = 0;
  glGenQueries(1, &probe);
  glQueryCounter(probe, GL_TIMESTAMP);
  GLuint64 ns = 0;
  glGetQueryObjectui64v(probe, GL_QUERY_RESULT, &ns);
  glDeleteQueries(1, &probe);
  EXPECT_EQ(g_counts.waitingReads, 1) << "the wrapper missed a waiting read";

  const auto lines = readLines(logIn(0));
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
    // llvmpipe's timer values say little about time; they must only be
    // samples: an average of at least 0 and a maximum not below it.
    const double gpuAvg = std::stod(m[5]), gpuMax = std::stod(m[6]);
    const double cpuAvg = std::stod(m[7]), cpuMax = std::stod(m[8]);
    EXPECT_GE(gpuAvg, 0.0) << line;
    EXPECT_GE(gpuMax, gpuAvg) << line;
    // The test clock stands still within a frame: no CPU time.
    EXPECT_EQ(cpuAvg, 0.0);
    EXPECT_EQ(cpuMax, 0.0);
    EXPECT_EQ(m[4].str(), i == 0 ? " 16.2" : " 16.0") << line;  // a frame every 1/16 s
  }
}

TEST_F(PerfLogFrames, ReleaseDeletesTheQueriesAndTheNextInstanceMakesNewOnes) {
  testenv::setEnv("FX_PERF", "1");
  for (int round = 0; round < 2; ++round) {
    host::HostSession s(lib_);
    ASSERT_TRUE(s.open(64, 48));
    installWrappers();
    runFrames(s, g_now + 1.0, 0.1);
    ASSERT_EQ(g_counts.names.size(), 8u) << "round " << round;
    for (GLuint q : g_counts.names) EXPECT_TRUE(glIsQuery(q)) << "query " << q << " in use";
    s.close();  // FF_DEINSTANTIATE_GL
    for (GLuint q : g_counts.names) EXPECT_FALSE(glIsQuery(q)) << "query " << q << " left behind";
    removeWrappers();
  }
}

}  // namespace
