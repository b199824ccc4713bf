// Whether the performance log is on, and where it goes: process-wide state
// shared by every instance. The log is on while FX_PERF is in the environment
// or an entry "perf_on" (file or folder) exists in one of the settings
// folders; the environment and the file system are examined at most every 3 s
// per process. No lock: instances are driven from one GL thread at a time.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace fxperf {

// The log's clock in seconds: the monotonic clock, unless a test set its own.
double perfClock();
// Replaces the clock (null: the monotonic clock again).
void setPerfClock(double (*clock)());

// Candidate settings folders, each ending in the path separator, in order:
// the documents folder + "KeloFX", then $OneDrive, $USERPROFILE and $PUBLIC
// each + "Documents" + "KeloFX"; a source that is empty is left out.
std::vector<std::string> settingsFolderCandidates(const std::string& documents,
                                                  const std::function<std::string(const char*)>& env,
                                                  char separator);

// The process's settings folders: built from the platform by the first call
// that finds a candidate, never rebuilt; while empty every call tries again.
const std::vector<std::string>& perfFolders();

// The shared switch.
struct PerfSwitch {
  bool enabled = false;
  std::string folder;     // where perf.log goes (may be empty)
  double nextScan = 0.0;  // when the environment and folders are next examined
};
PerfSwitch& perfSwitch();

// An instance's re-check at `now`: examines the environment and the folders
// when the shared scan is due (or the clock jumped back more than 10 s), else
// takes over the shared result. True when the log is on; it then goes to
// perfSwitch().folder.
bool recheckPerfSwitch(double now);

// Forgets the folder list and the shared switch, as when the library loads.
void resetPerfProcessState();

}  // namespace fxperf
