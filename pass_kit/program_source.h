// One program as the plugin would hand it to the driver: a name for people,
// its vertex and fragment texts. Lists of these let a check outside GL (the
// reference compiler) see every program the plugin can assemble.
#pragma once
#include <string>
#include <vector>

struct ProgramSource {
  std::string name;
  std::string vertex;
  std::string fragment;
};

using ProgramSources = std::vector<ProgramSource>;
