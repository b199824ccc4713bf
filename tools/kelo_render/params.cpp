/*
 * Turns what a person types for a plugin parameter into a checked index, value and label, and
 * turns the parameter table back into text for listings and error messages. The table is filled
 * when it is built, by fromPlugin or the constructor, and the lookups and parsers only read it. An
 * assignment is split, its name goes through require and find, and its text goes to parseValue,
 * which chooses a rule by the parameter's kind. sheetValues builds the same ParamValue records
 * without any text to parse.
 */
#include "tools/kelo_render/params.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/plugin_library.h"
#include "tools/kelo_render/errors.h"

namespace render {

namespace {

// Lower case, with '_', '-' and ' ' all the same.
std::string folded(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Each separator becomes one space and runs are not merged, so "Render__Scale" does not match
    // "Render Scale".
    if (c == '_' || c == '-') c = ' ';
    out += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool parseFloat(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  // The number must use up the whole text, so "12px" is refused; isfinite also turns away "inf",
  // "nan" and numbers too large for a float.
  return end && *end == '\0' && std::isfinite(value);
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : separator) + s;
  return out;
}

}  // namespace

ParamTable ParamTable::fromPlugin(const host::PluginLibrary& plugin) {
  host::ParamTable table;
  std::string error;
  if (!host::readParamTable(plugin, table, error)) throw Error(error);
  return ParamTable(std::move(table.params));
}

// The pointer leads into params_, so it is good only while this table lives and is not assigned
// to.
const ParamInfo* ParamTable::find(const std::string& name) const {
  for (const ParamInfo& p : params_)
    if (p.name == name || p.displayName == name) return &p;
  // The loose pass runs only after every exact comparison has failed, so two names that differ
  // just in case or separator can each still be reached by exact spelling. Among loose matches the
  // first in table order wins.
  const std::string f = folded(trimmed(name));
  for (const ParamInfo& p : params_)
    if (folded(p.name) == f || folded(p.displayName) == f) return &p;
  return nullptr;
}

std::string ParamTable::nameList() const {
  std::vector<std::string> names;
  for (const ParamInfo& p : params_) names.push_back(p.shownName());
  return joined(names, ", ");
}

const ParamInfo& ParamTable::require(const std::string& name) const {
  if (const ParamInfo* p = find(name)) return *p;
  if (params_.empty()) throw UsageError("unknown parameter \"" + name + "\": the plugin has no parameters");
  throw UsageError("unknown parameter \"" + name + "\"; the parameters are: " + nameList());
}

ParamValue ParamTable::parseValue(const ParamInfo& p, const std::string& rawText) const {
  const std::string text = trimmed(rawText);
  ParamValue v;
  v.index = p.index;
  if (!p.isSettable()) throw UsageError("parameter \"" + p.shownName() + "\" takes text or a file; it cannot be set here");

  if (p.isOption()) {
    // Labels are tried before numbers: an option labelled "2" is chosen by that label wherever it
    // stands in the list. optionValues is read with the same position, so the two lists must run
    // in parallel.
    for (size_t e = 0; e < p.options.size(); ++e)
      if (p.options[e] == text) return ParamValue{p.index, p.optionValues[e], p.options[e]};
    for (size_t e = 0; e < p.options.size(); ++e)
      if (folded(p.options[e]) == folded(text)) return ParamValue{p.index, p.optionValues[e], p.options[e]};
    // A plain option number (0 for the first) is accepted too.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    // The length limit keeps std::stoi within an int, so a long row of digits ends in the error
    // below and not in an exception from the conversion. The number is a position, not the
    // plugin's value: "1" picks the second option and returns optionValues[1].
    if (digits && text.size() < 6 && size_t(std::stoi(text)) < p.options.size()) {
      const size_t e = size_t(std::stoi(text));
      return ParamValue{p.index, p.optionValues[e], p.options[e]};
    }
    throw UsageError("\"" + text + "\" is not an option of " + p.shownName() + "; the options are: " +
                     joined(p.options, ", "));
  }

  if (p.isBoolean()) {
    const std::string f = folded(text);
    if (f == "on" || f == "true" || f == "yes" || f == "1") return ParamValue{p.index, 1.0f, "On"};
    if (f == "off" || f == "false" || f == "no" || f == "0") return ParamValue{p.index, 0.0f, "Off"};
    throw UsageError("\"" + text + "\" is not a value of the switch " + p.shownName() + "; use on or off");
  }

  float value = 0.0f;
  if (!parseFloat(text, value)) throw UsageError("\"" + text + "\" is not a number (parameter " + p.shownName() + ")");
  // The range is tested before rounding: with a maximum of 10, an integer parameter refuses 10.4
  // but takes 9.6 as 10. The label is then written from the stored value, not from the typed text.
  if (value < p.min || value > p.max)
    throw UsageError(p.shownName() + " = " + text + " is out of range: " + p.shownName() + " goes from " +
                     formatNumber(p.min) + " to " + formatNumber(p.max));
  if (p.isInteger()) value = std::round(value);
  return ParamValue{p.index, value, formatNumber(value)};
}

ParamValue ParamTable::parseAssignment(const std::string& assignment) const {
  // The split is at the first '=', so any later one stays in the value. Blanks around the name are
  // cut here, those around the value in parseValue.
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError("--set takes NAME=VALUE, not \"" + assignment + "\"");
  return parseValue(require(trimmed(assignment.substr(0, eq))), assignment.substr(eq + 1));
}

std::vector<ParamValue> ParamTable::sheetValues(const ParamInfo& p, int steps) const {
  std::vector<ParamValue> values;
  if (!p.isSettable()) throw UsageError("parameter \"" + p.shownName() + "\" takes text or a file; it has no values to show");
  if (p.isOption()) {
    for (size_t e = 0; e < p.options.size(); ++e) values.push_back(ParamValue{p.index, p.optionValues[e], p.options[e]});
    // An empty list is an error here, so a caller always gets at least one value back.
    if (values.empty()) throw UsageError("parameter \"" + p.shownName() + "\" has no options");
    return values;
  }
  if (p.isBoolean()) return {ParamValue{p.index, 0.0f, "Off"}, ParamValue{p.index, 1.0f, "On"}};
  // Two is the least that shows both ends, and it keeps the division by steps - 1 away from zero.
  steps = std::max(2, steps);
  for (int i = 0; i < steps; ++i) {
    // Between the ends in doubles: max - min of a float range may be beyond a
    // float, and a double's rounding is far below a float's step.
    const double t = double(i) / double(steps - 1);
    float v = float(double(p.min) * (1.0 - t) + double(p.max) * t);
    if (p.isInteger()) v = std::round(v);
    // Rounding can repeat a value: an integer from 0 to 2 in 5 steps gives 0, 0.5, 1, 1.5, 2,
    // rounded to 0, 1, 1, 2, 2, and 0, 1, 2 remain. Repeats are neighbours because the values run
    // in one direction, so comparing with the last one is enough.
    if (!values.empty() && values.back().value == v) continue;
    values.push_back(ParamValue{p.index, v, formatNumber(v)});
  }
  return values;
}

std::string ParamTable::listing() const {
  size_t width = 4;
  for (const ParamInfo& p : params_) width = std::max(width, p.shownName().size());
  std::string out;
  for (const ParamInfo& p : params_) {
    std::string line = p.shownName();
    // Pads to the longest shown name plus two spaces, so the kinds line up in a column.
    line.resize(width + 2, ' ');
    if (p.isOption()) {
      const std::string def = p.options.empty() ? std::string() : p.options[size_t(p.defaultOption)];
      // The empty case is handled apart because size() - 1 is unsigned and would wrap to a huge
      // number.
      line += "option   " + joined(p.options, " | ") + "   (or by number, 0 to " +
              std::to_string(p.options.empty() ? 0 : p.options.size() - 1) + (def.empty() ? "" : "; default " + def) + ")";
    } else if (p.isBoolean()) {
      line += "switch   on | off   (default " + std::string(p.defaultValue > 0.5f ? "on" : "off") + ")";
    } else if (!p.isSettable()) {
      line += "text     (not settable here)";
    } else {
      line += std::string(p.isInteger() ? "integer  " : "range    ") + formatNumber(p.min) + " to " +
              formatNumber(p.max) + "   (default " + formatNumber(p.defaultValue) + ")";
    }
    if (!p.displayName.empty() && p.displayName != p.name) line += "   name " + p.name;
    if (!p.words.empty()) line += "\n" + std::string(width + 2, ' ') + p.words;
    out += line + "\n";
  }
  return out;
}

}  // namespace render
