/*
 * The first call makes the folder and registers its removal with GoogleTest; later calls return
 * the same path, whatever name they pass.
 */
#include "tests/renderer/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace fixtures {

namespace {

std::filesystem::path g_folder;

struct RemoveAtEnd : ::testing::Environment {
  void TearDown() override {
    // Taking an error code keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
  }
};

}  // namespace

const std::filesystem::path& scratchFolder(const char* name) {
  if (g_folder.empty()) {
    g_folder = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
    // Process ids get reused, so an earlier run's leftovers may already be here.
    std::filesystem::remove_all(g_folder);
    std::filesystem::create_directories(g_folder);
    ::testing::AddGlobalTestEnvironment(new RemoveAtEnd);
  }
  return g_folder;
}

}  // namespace fixtures
