// Every program the plugin can hand to a driver, checked by the Khronos
// reference compiler: llvmpipe is not the only compiler our users' drivers
// have. The texts come from the effect object itself (its constructor
// assembles them, no GL), through the same functions its compile paths call:
// the main program, the cell and slot pre-passes and the fetching program,
// the main program's variant for every key, the analysis passes, the debris
// programs and the blit.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "effects/torvane/visk_torvane.h"
#include "tests/shaders/reference_compiler.h"

namespace {

// A folder of its own for the program files, removed when the test ends clean.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelo_glslang_XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  void remove() const {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The programs with distinct texts, in the order first listed.
ProgramSources distinct(const ProgramSources& all) {
  std::set<std::string> seen;
  ProgramSources out;
  for (const ProgramSource& p : all)
    if (seen.insert(p.vertex + '\x01' + p.fragment).second) out.push_back(p);
  return out;
}

// Checks every program on two threads (the compiler runs as its own process).
std::vector<refcheck::Verdict> checkAll(const ProgramSources& programs, const std::string& folder) {
  std::vector<refcheck::Verdict> verdicts(programs.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < programs.size(); i = next++)
      verdicts[i] = refcheck::check(programs[i], folder, "p" + std::to_string(i));
  };
  std::thread other(worker);
  worker();
  other.join();
  return verdicts;
}

TEST(ReferenceCompiler, EveryProgramThePluginAssemblesLinksWithoutErrorOrWarning) {
  VISK_Torvane effect;
  const ProgramSources listed = effect.everyProgram();
  const ProgramSources programs = distinct(listed);
  const ScratchFolder folder;
  ASSERT_FALSE(folder.path.empty()) << "no scratch folder";

  const auto started = std::chrono::steady_clock::now();
  const std::vector<refcheck::Verdict> verdicts = checkAll(programs, folder.path);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  size_t failed = 0;
  for (const refcheck::Verdict& v : verdicts)
    if (!v.clean) {
      ++failed;
      ADD_FAILURE() << v.message;
    }
  std::printf("reference compiler: %zu distinct programs (%zu listed), %zu not clean, %.1f s\n", programs.size(),
              listed.size(), failed, seconds);
  if (failed == 0) folder.remove();
}

// Each list the plugin compiles from is there: a program family that went
// missing from the listing would leave its texts unchecked.
TEST(ReferenceCompiler, TheListingHoldsEveryFamilyOfPrograms) {
  VISK_Torvane effect;
  const ProgramSources listed = effect.everyProgram();
  auto starting = [&](const std::string& prefix) {
    return std::count_if(listed.begin(), listed.end(),
                         [&](const ProgramSource& p) { return p.name.compare(0, prefix.size(), prefix) == 0; });
  };
  auto named = [&](const std::string& name) {
    return std::count_if(listed.begin(), listed.end(), [&](const ProgramSource& p) { return p.name == name; });
  };
  // Relief, reveal, three inertia paths, fetching or not, volume on or off, four palettes.
  EXPECT_EQ(starting("main variant:"), 2 * 2 * 3 * 2 * 4);
  EXPECT_EQ(starting("fetching main variant:"), 2 * 2 * 3 * 2 * 4);
  EXPECT_EQ(starting("debris composite, shape "), 9);
  for (const char* name : {"main program", "cell pre-pass", "slot pre-pass", "fetching main program", "mask",
                           "mask blur", "mask blur, whole frame", "motion", "physics taps", "physics", "physics with paired taps",
                           "physics gradients", "physics with gradient window",
                           "physics with paired taps and gradient window", "input stabiliser", "mask stabiliser",
                           "mask stabiliser with paired taps", "input stabiliser, fetched", "input stabiliser with changes",
                           "input stabiliser with changes, fetched", "inertia low-pass", "reveal", "reveal with changed positions",
                           "inertia blocks", "inertia tiles", "debris simulation",
                           "debris atlas", "debris piece values", "debris bins", "debris composite", "blit"})
    EXPECT_EQ(named(name), 1) << name;
  std::set<std::string> fragments;
  for (const ProgramSource& p : listed) fragments.insert(p.fragment);
  EXPECT_EQ(fragments.size(), listed.size()) << "two listed programs share a text: a key or a define went missing";
}

// The check fails on a program the compiler rejects or warns about, and says which.
TEST(ReferenceCompiler, APlantedFaultFailsTheCheckNamingTheProgram) {
  VISK_Torvane effect;
  const ProgramSource general = effect.everyProgram().front();
  struct Plant {
    const char* fault;
    const char* line;    // inserted after the version line
    const char* output;  // what the compiler says
  };
  const Plant plants[] = {
      {"a syntax error", "float plantedFault = ;\n", "ERROR"},
      {"an unknown extension asked to warn", "#extension GL_KELO_planted : warn\n", "WARNING"},
  };
  const ScratchFolder folder;
  ASSERT_FALSE(folder.path.empty());
  for (const Plant& plant : plants) {
    ProgramSource broken = general;
    broken.name = std::string("main program with ") + plant.fault;
    broken.fragment.insert(broken.fragment.find('\n') + 1, plant.line);
    const refcheck::Verdict v = refcheck::check(broken, folder.path, "planted");
    EXPECT_FALSE(v.clean) << plant.fault;
    EXPECT_NE(v.message.find(broken.name), std::string::npos) << v.message;
    EXPECT_NE(v.message.find(plant.output), std::string::npos) << v.message;
    std::printf("%s\n", v.message.c_str());
  }
  folder.remove();
}

}  // namespace
