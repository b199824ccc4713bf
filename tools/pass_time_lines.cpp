/*
 * Turns printed timing summaries into name and figure pairs, then reduces repeated samples to
 * averages, minimum or median. Both parsers match a fixed prefix and hand the rest to one shared
 * reader, filling the caller's output only on success. The averaging functions take the collected
 * results of those parsers and keep no state between calls.
 */
#include "tools/pass_time_lines.h"

#include <algorithm>
#include <sstream>

namespace bench {

namespace {
constexpr size_t kGroups = 8;

// Reads "name figure" pairs to the end of `text`; false on a name without a
// figure or a figure that is not wholly a number.
bool readFigures(const std::string& text, std::vector<std::pair<std::string, double>>& out) {
  std::istringstream in(text);
  std::string name, figure;
  while (in >> name) {
    if (!(in >> figure)) return false;
    size_t used = 0;
    double v = 0;
    try {
      // Throws when no number can be read or it is out of range; both become a plain false.
      v = std::stod(figure, &used);
    } catch (const std::exception&) {
      return false;
    }
    // stod stops at the first character it can't use: "1.5ms" uses 3 of 5, so it is refused.
    if (used != figure.size()) return false;
    out.emplace_back(name, v);
  }
  return true;
}
}  // namespace

bool parsePassTimesLine(const std::string& text, PassTimesLine& out) {
  static const std::string gpu = "passes ms:", cpu = "passes cpu ms:";
  PassTimesLine line;
  size_t start;
  // A text shorter than the prefix just compares unequal; position 0 is valid even for an empty
  // string.
  if (text.compare(0, gpu.size(), gpu) == 0) {
    start = gpu.size();
  } else if (text.compare(0, cpu.size(), cpu) == 0) {
    start = cpu.size();
    line.cpu = true;
  } else {
    return false;
  }
  std::vector<std::pair<std::string, double>> figures;
  if (!readFigures(text.substr(start), figures)) return false;
  for (const auto& [name, ms] : figures) {
    line.names.push_back(name);
    line.ms.push_back(ms);
  }
  if (line.names.size() != kGroups) return false;
  out = std::move(line);
  return true;
}

bool parsePassPartsLine(const std::string& text, std::vector<std::pair<std::string, double>>& out) {
  static const std::string head = "pass parts cpu ms:";
  if (text.compare(0, head.size(), head) != 0) return false;
  std::vector<std::pair<std::string, double>> parts;
  if (!readFigures(text.substr(head.size()), parts)) return false;
  out = std::move(parts);
  return true;
}

std::vector<std::pair<std::string, double>> averagePartsOf(
    const std::vector<std::vector<std::pair<std::string, double>>>& lines) {
  std::vector<std::pair<std::string, double>> sum;
  for (const auto& line : lines)
    for (const auto& part : line) {
      // A linear search keeps first-seen order; a name repeated within one line is summed too.
      auto at = std::find_if(sum.begin(), sum.end(), [&](const auto& s) { return s.first == part.first; });
      if (at == sum.end()) sum.emplace_back(part.first, part.second);
      else at->second += part.second;
    }
  // Divides by the line count, not by appearances: 4.0 in one of two lines gives 2.0. With no
  // lines, sum is empty and nothing is divided.
  for (auto& s : sum) s.second /= double(lines.size());
  return sum;
}

std::vector<double> averageOf(const std::vector<PassTimesLine>& lines) {
  if (lines.empty()) return {};
  std::vector<double> sum(lines.front().ms.size(), 0.0);
  for (const PassTimesLine& l : lines) {
    if (l.cpu != lines.front().cpu || l.names != lines.front().names) return {};
    // Indexing by the first line's size relies on every line having one figure per name, as the
    // parser ensures.
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += l.ms[k];
  }
  for (double& v : sum) v /= double(lines.size());
  return sum;
}

double minOf(std::vector<double> v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  // For 1, 2, 3, 10 the index is 2, giving 3.
  return v[v.size() / 2];
}

}  // namespace bench
