/*
 * Asks the plugin for each parameter in turn and sorts it by type: options go to readOptions(),
 * ranged and integer ones to readRange(), and the rest take 0..1 without being asked for a range.
 * A helper that refuses a parameter puts the words in error and returns false, which ends the
 * whole read.
 */
#include "host/param_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/param_words.h"
#include "host/plugin_library.h"

namespace host {

bool Param::isOption() const { return type == FF_TYPE_OPTION; }
bool Param::isBoolean() const { return type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT; }
bool Param::isInteger() const { return type == FF_TYPE_INTEGER; }
bool Param::isSettable() const { return type != FF_TYPE_TEXT && type != FF_TYPE_FILE && type != FF_TYPE_BUFFER; }

std::string formatNumber(float value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  // Sized for the longest float ("-340282346638528859811704183484516925440.000"): never cut.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", double(value));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();  // "%.3f" always has a '.', so this stops there
  if (s.back() == '.') s.pop_back();
  // Small negatives round to minus zero: -0.0001 prints as "-0.000", is stripped to "-0" and comes
  // out as "0".
  return s == "-0" ? "0" : s;
}

namespace {

std::string rangeText(float min, float max) { return formatNumber(min) + " to " + formatNumber(max); }

// The options of an option parameter and the one nearest the default.
bool readOptions(const PluginLibrary& plugin, Param& p, std::string& error) {
  const uint32_t n = plugin.numElements(p.index);
  if (n == 0 || n == FF_FAIL || n > kMaxParams) {
    error = "option parameter " + p.name + " has no options";
    return false;
  }
  for (uint32_t e = 0; e < n; ++e) {
    p.options.push_back(plugin.elementName(p.index, e));
    p.optionValues.push_back(plugin.elementValue(p.index, e));
    // The strict comparison keeps the earlier option on a tie. With values 0, 10, 20 and a default
    // of 14 the distances are 14, 4 and 6, so option 1 is chosen.
    if (std::fabs(p.optionValues[e] - p.defaultValue) < std::fabs(p.optionValues[size_t(p.defaultOption)] - p.defaultValue))
      p.defaultOption = int(e);
  }
  p.min = 0;
  p.max = float(n - 1);
  return true;
}

bool readRange(const PluginLibrary& plugin, Param& p, std::string& error) {
  if (!plugin.parameterRange(p.index, p.min, p.max)) {
    p.min = 0;
    p.max = 1;
  }
  // Tested before the order of the ends, since a NaN compares false with everything and would pass
  // the inversion check below.
  if (!std::isfinite(p.min) || !std::isfinite(p.max)) {
    error = "parameter " + p.name + "'s range is not finite (" + rangeText(p.min, p.max) + ")";
    return false;
  }
  if (p.min > p.max) {
    error = "parameter " + p.name + "'s range is inverted (" + rangeText(p.min, p.max) + ")";
    return false;
  }
  // 0.5 to 3.7 becomes 1 to 3; 0.2 to 0.8 gives 1 and 0, so it is refused.
  if (p.isInteger()) {
    const float lo = std::ceil(p.min), hi = std::floor(p.max);
    if (lo > hi) {
      error = "parameter " + p.name + "'s range holds no whole number (" + rangeText(p.min, p.max) + ")";
      return false;
    }
    p.min = lo;
    p.max = hi;
  }
  // Clamping cannot bring a NaN into the range, so a default that is not finite, infinities
  // included, becomes the minimum first.
  if (!std::isfinite(p.defaultValue)) p.defaultValue = p.min;
  p.defaultValue = std::clamp(p.defaultValue, p.min, p.max);
  if (p.isInteger()) p.defaultValue = std::round(p.defaultValue);
  return true;
}

}  // namespace

bool readParamTable(const PluginLibrary& plugin, ParamTable& table, std::string& error) {
  table = ParamTable{};
  // strnlen stops at the field's size, so a name that fills the field with no terminating zero is
  // not read past its end.
  if (const FFPluginInfoRecord* info = plugin.info())
    table.pluginName.assign(info->name, strnlen(info->name, sizeof info->name));
  const uint32_t count = plugin.numParameters();
  if (count == FF_FAIL || count > kMaxParams) {
    error = "the plugin does not give its parameter count";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Param p;
    p.index = i;
    p.name = plugin.parameterName(i);
    if (p.name.empty()) {
      error = "parameter " + std::to_string(i) + " has no name";
      table = ParamTable{};
      return false;
    }
    p.displayName = plugin.parameterDisplayName(i);
    p.type = plugin.parameterType(i);
    p.words = parameterWords(table.pluginName, p.name);
    p.defaultValue = plugin.parameterDefault(i);
    bool ok = true;
    if (p.isOption()) {
      ok = readOptions(plugin, p, error);
    } else if (p.isBoolean() || !p.isSettable()) {
      p.min = 0;
      p.max = 1;
    } else {
      ok = readRange(plugin, p, error);
    }
    if (!ok) {
      // Drops what was gathered so far: a refusal at parameter 5 does not leave 0 to 4 in the
      // caller's table.
      table = ParamTable{};
      return false;
    }
    table.params.push_back(std::move(p));
  }
  return true;
}

}  // namespace host
