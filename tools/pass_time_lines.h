// The plugin's pass-time summary lines as the benchmark reads them from its
// standard error: "passes ms: stab 1.000 fields ..." (GPU times) or
// "passes cpu ms: stab ..." (the CPU split), eight groups by name.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct PassTimesLine {
  bool cpu = false;                // "passes cpu ms:" rather than "passes ms:"
  std::vector<std::string> names;  // the groups in the order printed
  std::vector<double> ms;          // one figure per name
};

// Reads one line (without its newline). False for any other text, and for a
// summary that does not hold exactly eight groups.
bool parsePassTimesLine(const std::string& text, PassTimesLine& out);

// One "pass parts cpu ms: NAME MS ..." line (the passes inside the groups,
// any number of them, in the order the plugin first ran them). False for any
// other text.
bool parsePassPartsLine(const std::string& text, std::vector<std::pair<std::string, double>>& out);

// The average per name over several part lines; a name missing from a line
// counts 0 there. Names in the order of their first appearance.
std::vector<std::pair<std::string, double>> averagePartsOf(
    const std::vector<std::vector<std::pair<std::string, double>>>& lines);

// The average, group by group, of lines of one kind that name the same groups
// in the same order; empty when `lines` is empty or they disagree.
std::vector<double> averageOf(const std::vector<PassTimesLine>& lines);

// Min and median of a list of figures (0 for an empty list); the median of an
// even count is the upper middle figure.
double minOf(std::vector<double> v);
double medianOf(std::vector<double> v);

}  // namespace bench
