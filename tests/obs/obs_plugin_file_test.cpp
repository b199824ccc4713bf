// Where the OBS filter takes the plugin file from (the host kit's rule with
// the module's folder), first match wins: the file the environment names
// (even a missing one), a folder of the search variable in its order, the
// folder beside the module, the install folder; a candidate that does not
// exist is passed over, and with none the choice is empty and says where it
// looked. Folders made by the test, each holding a KeloTorvane.so or not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "obs/plugin_file.h"

namespace {

struct ChoiceCase {
  const char* name;
  const char* file;     // KELO_TORVANE_PLUGIN, or null
  std::string folders;  // KELO_TORVANE_PLUGIN_PATH, or "-" for unset
  std::string module, install;
  std::string path;  // expected
  std::string how;
};

TEST(ObsPluginFile, TheFirstCandidateThatExistsWinsInItsOrder) {
  const std::string root = ::testing::TempDir() + "kelo_obs_plugin_file_" + std::to_string(getpid());
  const std::string with[] = {root + "/a", root + "/b", root + "/module", root + "/install"};
  const std::string empty = root + "/empty";
  ASSERT_EQ(std::system(("rm -rf " + root + " && mkdir -p " + with[0] + " " + with[1] + " " + with[2] + " " + with[3] +
                         " " + empty).c_str()),
            0);
  for (const std::string& dir : with) std::ofstream(dir + "/KeloTorvane.so") << "x";
  const std::string a = with[0], b = with[1], module = with[2], install = with[3];
  const std::string in = "/KeloTorvane.so";
  const ChoiceCase cases[] = {
      {"the named file before everything", "/named/K.so", a, module, install, "/named/K.so", "from KELO_TORVANE_PLUGIN"},
      {"the named file even when missing", "/nonexistent/K.so", "-", module, install, "/nonexistent/K.so",
       "from KELO_TORVANE_PLUGIN"},
      {"an empty named file is unset", "", a, module, install, a + in, "from KELO_TORVANE_PLUGIN_PATH"},
      {"a search folder before the module's", nullptr, a, module, install, a + in, "from KELO_TORVANE_PLUGIN_PATH"},
      {"the first search folder before the second", nullptr, a + ":" + b, module, install, a + in,
       "from KELO_TORVANE_PLUGIN_PATH"},
      {"the second search folder when the first has none", nullptr, empty + ":" + b, module, install, b + in,
       "from KELO_TORVANE_PLUGIN_PATH"},
      {"an empty entry passed over", nullptr, ":" + b, module, install, b + in, "from KELO_TORVANE_PLUGIN_PATH"},
      {"the last search folder", nullptr, empty + ":/nonexistent:" + b, module, install, b + in,
       "from KELO_TORVANE_PLUGIN_PATH"},
      {"search folders without the file: the module's", nullptr, empty + ":/nonexistent", module, install, module + in,
       "beside the module"},
      {"the module's before the install folder", nullptr, "-", module, install, module + in, "beside the module"},
      {"the install folder when the module's has none", nullptr, "-", empty, install, install + in, "installed"},
      {"no module folder known: the install folder", nullptr, "-", "", install, install + in, "installed"},
      {"none anywhere: nothing chosen", nullptr, empty, empty, empty, "", ""},
      {"none and no module folder: nothing chosen", nullptr, "-", "", empty, "", ""},
  };
  for (const ChoiceCase& c : cases) {
    const host::PluginChoice got =
        kobs::choosePluginFile(c.file, c.folders == "-" ? nullptr : c.folders.c_str(), c.module, c.install);
    EXPECT_EQ(got.path, c.path) << c.name << ": the wrong file chosen (" << got.how << ")";
    EXPECT_EQ(got.how, c.how) << c.name << ": said to come from the wrong place";
    EXPECT_EQ(got.found(), got.error.empty()) << c.name << ": " << got.error;
  }
  // Nowhere: every folder it looked in, in order, in the words every host shows.
  const host::PluginChoice none = kobs::choosePluginFile(nullptr, (empty + ":/nonexistent").c_str(), empty, empty);
  EXPECT_EQ(none.error, "KeloTorvane.so is in none of " + empty + ", /nonexistent, " + empty + ", " + empty);
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
