#include "tools/pass_time_lines.h"

#include <algorithm>
#include <sstream>

namespace bench {

namespace {
constexpr size_t kGroups = 8;
}

bool parsePassTimesLine(const std::string& text, PassTimesLine& out) {
  static const std::string gpu = "passes ms:", cpu = "passes cpu ms:";
  PassTimesLine line;
  size_t start;
  if (text.compare(0, gpu.size(), gpu) == 0) {
    start = gpu.size();
  } else if (text.compare(0, cpu.size(), cpu) == 0) {
    start = cpu.size();
    line.cpu = true;
  } else {
    return false;
  }
  std::istringstream in(text.substr(start));
  std::string name, figure;
  while (in >> name) {
    if (!(in >> figure)) return false;
    size_t used = 0;
    double v = 0;
    try {
      v = std::stod(figure, &used);
    } catch (const std::exception&) {
      return false;
    }
    if (used != figure.size()) return false;
    line.names.push_back(name);
    line.ms.push_back(v);
  }
  if (line.names.size() != kGroups) return false;
  out = std::move(line);
  return true;
}

bool parsePassPartsLine(const std::string& text, std::vector<std::pair<std::string, double>>& out) {
  static const std::string head = "pass parts cpu ms:";
  if (text.compare(0, head.size(), head) != 0) return false;
  std::istringstream in(text.substr(head.size()));
  std::vector<std::pair<std::string, double>> parts;
  std::string name, figure;
  while (in >> name) {
    if (!(in >> figure)) return false;
    size_t used = 0;
    double v = 0;
    try {
      v = std::stod(figure, &used);
    } catch (const std::exception&) {
      return false;
    }
    if (used != figure.size()) return false;
    parts.emplace_back(name, v);
  }
  out = std::move(parts);
  return true;
}

std::vector<std::pair<std::string, double>> averagePartsOf(
    const std::vector<std::vector<std::pair<std::string, double>>>& lines) {
  std::vector<std::pair<std::string, double>> sum;
  for (const auto& line : lines)
    for (const auto& part : line) {
      auto at = std::find_if(sum.begin(), sum.end(), [&](const auto& s) { return s.first == part.first; });
      if (at == sum.end()) sum.emplace_back(part.first, part.second);
      else at->second += part.second;
    }
  for (auto& s : sum) s.second /= double(lines.size());
  return sum;
}

std::vector<double> averageOf(const std::vector<PassTimesLine>& lines) {
  if (lines.empty()) return {};
  std::vector<double> sum(lines.front().ms.size(), 0.0);
  for (const PassTimesLine& l : lines) {
    if (l.cpu != lines.front().cpu || l.names != lines.front().names) return {};
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += l.ms[k];
  }
  for (double& v : sum) v /= double(lines.size());
  return sum;
}

double minOf(std::vector<double> v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
