// The "Kelo Torvane" filter through every order in which a libobs host may
// end it: filters released and waited for before obs_shutdown, released just
// before it, their last reference dropped on the graphics thread, left alive
// so that libobs destroys them after obs_module_unload, two filters ending on
// either side of it, an instance released on the graphics thread (the plugin
// refuses FF_RESIZE), a filter never drawn. Each order runs in a process of its
// own (libobs starts once per process) and must exit 0 with every plugin
// instance released inside a GL context, the plugin file deinitialised after
// its last instance and unloaded before obs_shutdown returns, and no GL object
// of the plugin's left. The plugin file the module loads is the recorder
// (recording_plugin.cpp), which hands every call on to the plugin and writes
// what it saw to OBS's log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/obs/obs_rig.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 36;

struct Filtered {
  obs_source_t* source = nullptr;
  obs_source_t* filter = nullptr;
};

// A source with the filter on it; drawn once when `draw` (the filter's
// instance is made at its first frame).
Filtered filtered(const char* name, bool draw = true) {
  Filtered f;
  f.source = obsrig::makePictureSource(name, kWidth, kHeight);
  f.filter = obs_source_create_private("kelo_torvane_filter", name, nullptr);
  obs_source_filter_add(f.source, f.filter);
  if (draw) {
    obsrig::showPicture(f.source, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 140));
    obsrig::render(f.source, kWidth, kHeight);
  }
  return f;
}

void removeAndRelease(const Filtered& f) {
  obs_source_filter_remove(f.source, f.filter);
  obs_source_release(f.filter);
  obs_source_release(f.source);
}

// Waits (at most ten seconds) until the plugin has seen `count` instances
// released: libobs destroys a source on its destruction thread some time after
// its last release, and neither obs_wait_for_destroy_queue nor obs_shutdown's
// own wait makes that happen before obs_module_unload.
void waitUntilReleased(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (obsrig::linesWith("[recorder] FF_DEINSTANTIATE_GL").size() < count &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

constexpr int kEither = -1;  // before or after obs_module_unload: a race libobs leaves open

// What the host does before obs_shutdown, and what must follow from it.
struct Order {
  const char* name;
  std::function<void()> host;
  int instances;                        // plugin instances made, each released once
  std::vector<const char*> releasedOn;  // the thread of each FF_DEINSTANTIATE_GL, in order
  int afterUnload;         // how many of them went after obs_module_unload (or kEither)
};

const std::vector<Order>& orders() {
  static const std::vector<Order> table = {
      {"released_then_shutdown", [] { removeAndRelease(filtered("a")); }, 1, {"destruction"}, kEither},
      {"released_then_destroy_queue_waited_for",
       [] {
         removeAndRelease(filtered("a"));
         obs_wait_for_destroy_queue();
       },
       1, {"destruction"}, kEither},
      {"released_with_its_source_then_shutdown",
       [] {
         const Filtered f = filtered("a");
         obs_source_release(f.filter);
         obs_source_release(f.source);
       },
       1, {"destruction"}, kEither},
      {"released_and_gone_before_shutdown",
       [] {
         removeAndRelease(filtered("a"));
         waitUntilReleased(1);
       },
       1, {"destruction"}, 0},
      {"last_reference_dropped_on_the_graphics_thread",
       [] {
         const Filtered f = filtered("a");
         obs_source_filter_remove(f.source, f.filter);
         obsrig::render(f.source, kWidth, kHeight, [&] { obs_source_release(f.filter); });
         obs_source_release(f.source);
         waitUntilReleased(1);
       },
       1, {"destruction"}, 0},
      {"released_but_on_a_source_alive_at_shutdown", [] { obs_source_release(filtered("a").filter); }, 1,
       {"destruction"}, 1},
      {"alive_at_shutdown", [] { filtered("a"); }, 1, {"destruction"}, 1},
      {"alive_at_shutdown_after_waiting_for_the_destroy_queue",
       [] {
         filtered("a");
         obs_wait_for_destroy_queue();
       },
       1, {"destruction"}, 1},
      {"one_gone_before_one_alive_at_shutdown",
       [] {
         filtered("kept");
         removeAndRelease(filtered("released"));
         waitUntilReleased(1);
       },
       2, {"destruction", "destruction"}, 1},
      {"two_on_one_source_alive_at_shutdown",
       [] {
         const Filtered f = filtered("a", false);
         obs_source_t* second = obs_source_create_private("kelo_torvane_filter", "b", nullptr);
         obs_source_filter_add(f.source, second);
         obsrig::showPicture(f.source, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 90));
         obsrig::render(f.source, kWidth, kHeight);
       },
       2, {"destruction", "destruction"}, 2},
      {"resize_refused_then_alive_at_shutdown",
       [] {
         // The plugin refuses FF_RESIZE: the filter releases the instance on
         // the graphics thread and makes one at the new size.
         setenv("KELO_RECORDER_REFUSE_RESIZE", "1", 1);
         const Filtered f = filtered("a");
         obsrig::showPicture(f.source, std::vector<uint8_t>(size_t(48) * 27 * 4, 60), 48, 27);
         obsrig::render(f.source, 48, 27);
       },
       2, {"graphics", "destruction"}, 1},
      {"never_drawn_alive_at_shutdown", [] { filtered("a", false); }, 0, {}, 0},
  };
  return table;
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) out.push_back(l);
  return out;
}

// Index of the first line holding `text` (lines.size() when none).
size_t firstLine(const std::vector<std::string>& lines, const std::string& text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}

// Run by EveryOrderExitsCleanly, once per order, each in a process of its own.
TEST(ObsShutdown, OneOrder) {
  const char* name = std::getenv("KELO_OBS_ORDER");
  if (!name) GTEST_SKIP() << "KELO_OBS_ORDER not set: run by ObsShutdown.EveryOrderExitsCleanly";
  const Order* order = nullptr;
  for (const Order& o : orders())
    if (o.name == std::string(name)) order = &o;
  ASSERT_NE(order, nullptr) << "no order named " << name;

  setenv("KELO_TORVANE_PLUGIN", KELO_RECORDER, 1);
  setenv("KELO_RECORDED_PLUGIN", KELO_PLUGIN, 1);
  std::string error;
  ASSERT_TRUE(obsrig::start(25, error)) << error;
  ASSERT_TRUE(obsrig::openModule(KELO_OBS_MODULE, KELO_OBS_MODULE_DIR, error)) << error;
  obsrig::registerPictureSource();
  order->host();
  obsrig::stop();  // obs_shutdown: the modules unloaded, then the sources still alive destroyed

  const std::vector<std::string> lines = obsrig::logLines();
  const std::vector<std::string> recorded = linesWith(lines, "[recorder]");
  const std::string all = ::testing::PrintToString(recorded);
  EXPECT_EQ(linesWith(recorded, "fault"), std::vector<std::string>{}) << all;

  const std::vector<std::string> made = linesWith(recorded, "[recorder] FF_INSTANTIATE_GL");
  const std::vector<std::string> released = linesWith(recorded, "[recorder] FF_DEINSTANTIATE_GL");
  EXPECT_EQ(int(made.size()), order->instances) << "instances made: " << all;
  EXPECT_EQ(int(released.size()), order->instances) << "instances released: " << all;
  for (size_t i = 0; i < released.size() && i < order->releasedOn.size(); ++i)
    EXPECT_NE(released[i].find(std::string("on the ") + order->releasedOn[i] + " thread"), std::string::npos)
        << released[i];

  const size_t unload = firstLine(lines, "[Kelo Torvane] module unloaded");
  ASSERT_LT(unload, lines.size()) << "obs_shutdown never unloaded the module";
  int after = 0;
  for (size_t i = unload; i < lines.size(); ++i) after += lines[i].find("[recorder] FF_DEINSTANTIATE_GL") != std::string::npos;
  if (order->afterUnload != kEither) {
    EXPECT_EQ(after, order->afterUnload) << "instances released after obs_module_unload: " << all;
  }

  const std::vector<std::string> deinitialised = linesWith(recorded, "[recorder] FF_DEINITIALISE");
  EXPECT_EQ(deinitialised.size(), 1u) << "FF_DEINITIALISE sent (once, after the last instance): " << all;
  size_t lastRelease = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("[recorder] FF_DEINSTANTIATE_GL") != std::string::npos) lastRelease = i;
  EXPECT_GT(firstLine(lines, "[recorder] FF_DEINITIALISE"), lastRelease) << "FF_DEINITIALISE before the last instance went";
  EXPECT_EQ(linesWith(recorded, "unloaded:"),
            std::vector<std::string>{"[recorder] unloaded: 0 instance(s) alive, GL objects net 0"})
      << "the plugin file by the end of obs_shutdown: " << all;
}

// Each order in a process of its own: a crash is a signal, not a passed test.
TEST(ObsShutdown, EveryOrderExitsCleanly) {
  if (std::getenv("KELO_OBS_ORDER")) GTEST_SKIP() << "inside one order's process";
  char self[4096] = {0};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  for (const Order& o : orders()) {
    const std::string command = std::string("KELO_OBS_ORDER=") + o.name + " exec '" + self +
                                "' --gtest_filter=ObsShutdown.OneOrder 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr) << command;
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, n);
    const int status = pclose(child);
    const std::string how = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                            : WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                : "status " + std::to_string(status);
    EXPECT_EQ(how, "exit 0") << "order " << o.name << ":\n" << output;
  }
}

}  // namespace
