// The host kit's rules that every host takes as they are: which plugin file
// (a table of searches, one rule each, the order between them), and one
// FF_INITIALISE_V2 per process however many hosts open the file, with
// FF_DEINITIALISE after the last, the demo clock set before the first load,
// and the words of each refusal; a live instance's refusal remembered until
// the size changes, a resize that keeps the instance, a restart that does not.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_gl_objects.h"
#include "host/live_instance.h"
#include "host/loaded_plugin.h"
#include "host/plugin_file.h"
#include "tests/support/gl_test_env.h"

namespace {

// A folder with or without a KeloTorvane.so in it, made for the test.
std::string folder(const std::string& name, bool withFile) {
  const std::string dir = ::testing::TempDir() + "kelo_host_kit_" + std::to_string(getpid()) + "_" + name;
  EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
  if (withFile) std::ofstream(dir + "/" + host::kPluginFileName) << "a file";
  return dir;
}

TEST(PluginFileChoice, FirstMatchWinsInTheOneOrderEveryHostKeeps) {
  const std::string a = folder("a", true), b = folder("b", true), empty = folder("empty", false),
                    host1 = folder("host1", true), host2 = folder("host2", true), install = folder("install", true);
  const std::string f = std::string("/") + host::kPluginFileName;
  struct Case {
    const char* name;
    host::PluginSearch search;
    std::string path, how;
  };
  auto search = [&](std::string given, std::string file, std::string folders, std::vector<host::PluginFolder> hosts,
                    std::string installFolder) {
    host::PluginSearch s;
    s.given = std::move(given);
    s.givenHow = "--plugin";
    s.file = std::move(file);
    s.folders = std::move(folders);
    s.hostFolders = std::move(hosts);
    s.installFolder = std::move(installFolder);
    return s;
  };
  const std::vector<host::PluginFolder> hosts = {{empty, "beside it"}, {host1, "beside the module"}, {host2, "later"}};
  const Case cases[] = {
      {"a given file before everything", search("/given.so", "/named.so", a, hosts, install), "/given.so", "--plugin"},
      {"the variable's file as given, even where nothing is",
       search("", "/nothing/there.so", a, hosts, install), "/nothing/there.so", "from KELO_TORVANE_PLUGIN"},
      {"the first folder of the search path that has the file, empty entries passed over",
       search("", "", ":" + empty + "::" + b + ":" + a, hosts, install), b + f, "from KELO_TORVANE_PLUGIN_PATH"},
      {"the search path before the host's folders", search("", "", empty + ":" + a, hosts, install), a + f,
       "from KELO_TORVANE_PLUGIN_PATH"},
      {"the host's folders in its order, one without the file passed over", search("", "", empty, hosts, install),
       host1 + f, "beside the module"},
      {"the install folder last", search("", "", empty, {{empty, "beside it"}}, install), install + f, "installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::PluginChoice choice = host::choosePluginFile(c.search);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.how, c.how);
    EXPECT_TRUE(choice.error.empty()) << choice.error;
  }
  // Nowhere: where it looked, in order, in the words every host shows.
  const host::PluginChoice none = host::choosePluginFile(search("", "", "/nowhere1", {{empty, "beside it"}}, "/nowhere2"));
  EXPECT_FALSE(none.found());
  EXPECT_EQ(none.error, std::string(host::kPluginFileName) + " is in none of /nowhere1, " + empty + ", /nowhere2");
}

// The odd plugin logs its FF_INITIALISE_V2 and FF_DEINITIALISE to the host's log.
std::vector<std::string> g_log;
void FFGL_CALL collect(const char* line) { g_log.emplace_back(line ? line : ""); }

TEST(LoadedPlugin, InitialisesOncePerProcessAndDeinitialisesAfterTheLastUse) {
  unsetenv("FX_DEMO_CLOCK");
  g_log.clear();
  host::LoadedPlugin first, second;
  ASSERT_TRUE(first.open(KELO_ODD_PLUGIN, "first", collect)) << first.error();
  EXPECT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "the demo clock is set before the plugin loads";
  ASSERT_TRUE(second.open(KELO_ODD_PLUGIN, "second")) << second.error();
  EXPECT_EQ(g_log, std::vector<std::string>{"odd params: initialised"}) << "two opens, one FF_INITIALISE_V2";
  EXPECT_EQ(first.name(), "Odd Params");
  EXPECT_EQ(first.table().params.size(), second.table().params.size());
  second.close();
  EXPECT_EQ(g_log.size(), 1u) << "FF_DEINITIALISE while the first host still has it open";
  first.close();
  EXPECT_EQ(g_log, (std::vector<std::string>{"odd params: initialised", "odd params: deinitialised"}));
  // Open again after the last close: initialised again.
  ASSERT_TRUE(first.open(KELO_ODD_PLUGIN, "again", collect)) << first.error();
  EXPECT_EQ(g_log.size(), 3u);
  first.close();
  EXPECT_EQ(g_log.size(), 4u);
}

TEST(LoadedPlugin, EachRefusalInTheWordsEveryHostShows) {
  Dl_info libm{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&std::cos)), &libm), 0);
  const std::string text = ::testing::TempDir() + "kelo_host_kit_notes.txt";
  std::ofstream(text) << "not a library\n";
  const struct {
    const char* name;
    std::string path;
    host::LoadedPlugin::Refusal refusal;
    std::string error;  // the beginning of the message
  } cases[] = {
      {"no file", "/nothing/KeloTorvane.so", host::LoadedPlugin::Refusal::NotLoaded,
       "cannot load the plugin file /nothing/KeloTorvane.so (how): plugin not found: /nothing/KeloTorvane.so"},
      {"not a library", text, host::LoadedPlugin::Refusal::NotLoaded,
       "cannot load the plugin file " + text + " (how): " + text + " is not an FFGL plugin: "},
      {"a library without plugMain", libm.dli_fname, host::LoadedPlugin::Refusal::NotLoaded,
       std::string("cannot load the plugin file ") + libm.dli_fname + " (how): " + libm.dli_fname +
           " is not an FFGL plugin (it has no plugMain)"},
      {"a table no host can show", KELO_INVERTED_PLUGIN, host::LoadedPlugin::Refusal::NotUsable,
       std::string("the plugin file ") + KELO_INVERTED_PLUGIN +
           " cannot be used: parameter Shift's range is inverted (5 to 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::LoadedPlugin plugin;
    EXPECT_FALSE(plugin.open(c.path, "how"));
    EXPECT_FALSE(plugin.isOpen());
    EXPECT_EQ(plugin.refusal(), c.refusal);
    EXPECT_EQ(plugin.error().rfind(c.error, 0), 0u) << plugin.error();
    EXPECT_FALSE(plugin.library().loaded()) << "a refused file is unloaded again";
  }
}

TEST(LiveInstance, ARefusalIsRememberedUntilTheSizeChangesOrARestart) {
  REQUIRE_GL();
  g_log.clear();
  host::LoadedPlugin odd;
  ASSERT_TRUE(odd.open(KELO_ODD_PLUGIN, "odd", collect)) << odd.error();
  host::HostFramebuffer out;
  ASSERT_TRUE(out.create(64, 36));
  const host::GLTarget target{out.fbo(), 64, 36};
  host::LiveInstance live(odd.library(), host::StatePolicy::PutBack);
  auto refusals = [] {
    size_t n = 0;
    for (const std::string& l : g_log) n += l == "odd params: instance refused" ? 1 : 0;
    return n;
  };
  const struct {
    const char* step;
    uint32_t w, h;
    bool restart;
    size_t asked;  // refusals the plugin has logged after the step
    bool made;     // whether the step asked for an instance
  } steps[] = {
      {"the first frame asks", 64, 36, false, 1, true},
      {"the same size again does not", 64, 36, false, 1, false},
      {"nor a third time", 64, 36, false, 1, false},
      {"another size asks again", 32, 18, false, 2, true},
      {"a restart at that size asks again", 32, 18, true, 3, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    EXPECT_FALSE(live.ready(s.w, s.h, target, s.restart));
    EXPECT_EQ(refusals(), s.asked);
    EXPECT_EQ(live.madeInstance(), s.made);
    EXPECT_EQ(live.error(), "the plugin refused an instance at " + std::to_string(s.w) + "x" + std::to_string(s.h));
  }
  odd.close();

  // This plugin takes every size: a resize keeps the instance (and its history), a restart makes one anew.
  host::PluginLibrary lib;
  ASSERT_TRUE(lib.load(testenv::pluginPath())) << lib.error();
  host::LiveInstance fire(lib, host::StatePolicy::PutBack);
  ASSERT_TRUE(fire.ready(64, 36, target));
  EXPECT_TRUE(fire.madeInstance());
  const FFInstanceID first = fire.instance();
  ASSERT_TRUE(fire.ready(64, 36, target));
  EXPECT_FALSE(fire.madeInstance());
  ASSERT_TRUE(fire.ready(32, 18, target));
  EXPECT_FALSE(fire.madeInstance()) << "FF_RESIZE, not a new instance";
  EXPECT_EQ(fire.instance(), first);
  ASSERT_TRUE(fire.ready(32, 18, target, true));
  EXPECT_TRUE(fire.madeInstance());
  EXPECT_TRUE(fire.violations().empty()) << fire.firstViolation();
  fire.release(target);
  EXPECT_FALSE(fire.isLive());
}

}  // namespace
