/*
 * Decides for the whole process whether the log is on and which folder it uses. The first instance
 * to check after the scan time examines the environment and the candidate folders; the others take
 * the stored answer until the next scan. Clock, folder list and switch live in one static object
 * made on first use.
 */
#include "perf/perf_switch.h"

#include "platform/platform.h"

namespace fxperf {

namespace {

double monotonicSeconds() { return double(platform::monotonicNanos()) / 1e9; }

struct ProcessState {
  double (*clock)() = monotonicSeconds;
  std::vector<std::string> folders;
  PerfSwitch shared;
};
ProcessState& state() {
  static ProcessState s;
  return s;
}

constexpr double kScanPeriod = 3.0;  // seconds between two looks at the environment and folders
constexpr double kClockJump = 10.0;  // a scan due further ahead than this means the clock jumped
const char kMarker[] = "perf_on";

}  // namespace

double perfClock() { return state().clock(); }
void setPerfClock(double (*clock)()) { state().clock = clock ? clock : monotonicSeconds; }

std::vector<std::string> settingsFolderCandidates(const std::string& documents,
                                                  const std::function<std::string(const char*)>& env,
                                                  char separator) {
  const std::string sep(1, separator);
  std::vector<std::string> out;
  if (!documents.empty()) out.push_back(documents + sep + "KeloFX" + sep);
  for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
    const std::string value = env(name);
    if (!value.empty()) out.push_back(value + sep + "Documents" + sep + "KeloFX" + sep);
  }
  return out;
}

const std::vector<std::string>& perfFolders() {
  std::vector<std::string>& folders = state().folders;
  if (folders.empty())
    folders = settingsFolderCandidates(platform::documentsFolder(), platform::envValue, platform::kPathSeparator);
  return folders;
}

PerfSwitch& perfSwitch() { return state().shared; }

bool recheckPerfSwitch(double now) {
  PerfSwitch& shared = state().shared;
  // The second test catches a clock that went back: with nextScan at 103 and now at 50, the scan
  // is 53 s ahead and runs at once instead of keeping the old answer until the clock catches up.
  if (now >= shared.nextScan || shared.nextScan > now + kClockJump) {
    shared.nextScan = now + kScanPeriod;
    shared.enabled = platform::envExists("FX_PERF");
    shared.folder.clear();
    for (const std::string& candidate : perfFolders()) {
      // The first folder holding the marker wins, even over the default folder that FX_PERF alone
      // would select.
      if (platform::pathExists(candidate + kMarker)) {
        shared.enabled = true;
        shared.folder = candidate;
        return true;
      }
    }
    if (!shared.enabled) return false;
    // On through FX_PERF alone: the first candidate, or the current folder.
    const std::vector<std::string>& folders = perfFolders();
    // Without candidates the folder stays empty, which makes the log path relative to the current
    // directory.
    if (!folders.empty()) shared.folder = folders.front();
  }
  return shared.enabled;
}

void resetPerfProcessState() {
  // A clock set through setPerfClock stays in place.
  ProcessState& s = state();
  s.folders.clear();
  s.shared = PerfSwitch{};
}

}  // namespace fxperf
