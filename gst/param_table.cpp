/*
 * Reads a loaded plugin's parameters into a table whose property names are derived from the
 * plugin's own names. The two name helpers reduce text to lower-case words joined by single
 * dashes, and the reader uses them for properties and option nicks. Reading stops at the first
 * answer it cannot accept, with the reason in the error text and the table holding just the
 * entries before it.
 */
#include "gst/param_table.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace kgst {

std::string optionNick(const std::string& label) {
  std::string out;
  for (char c : label) {
    // isalnum and tolower are undefined for negative values, which a plain char can hold.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) out += char(std::tolower(u));
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string propertyName(const std::string& name) {
  std::string out = optionNick(name);
  // "75%" becomes "p-75", and a name with no letters or digits becomes "p-".
  if (out.empty() || !std::isalpha(static_cast<unsigned char>(out[0]))) out = "p-" + out;
  return out;
}

bool readParamTable(const host::PluginLibrary& plugin, ParamTable& table, std::string& error) {
  table = ParamTable{};
  if (const FFPluginInfoRecord* info = plugin.info())
    table.pluginName.assign(info->name, strnlen(info->name, sizeof info->name));
  const uint32_t count = plugin.numParameters();
  if (count == FF_FAIL || count > 1024) {
    error = "the plugin does not give its parameter count";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    ParamEntry p;
    p.index = i;
    p.name = plugin.parameterName(i);
    if (p.name.empty()) {
      error = "parameter " + std::to_string(i) + " has no name";
      return false;
    }
    p.display = plugin.parameterDisplayName(i);
    if (p.display.empty()) p.display = p.name;
    p.property = propertyName(p.name);
    p.type = plugin.parameterType(i);
    p.defaultValue = plugin.parameterDefault(i);
    if (p.type == FF_TYPE_OPTION) {
      const uint32_t n = plugin.numElements(i);
      if (n == 0 || n == FF_FAIL || n > 1024) {
        error = "option parameter " + p.name + " has no options";
        return false;
      }
      for (uint32_t e = 0; e < n; ++e) {
        ParamOption o;
        o.label = plugin.elementName(i, e);
        o.nick = optionNick(o.label);
        if (o.nick.empty()) o.nick = std::to_string(e);
        o.value = plugin.elementValue(i, e);
        // The option nearest the default wins, and the first one on a tie: values 0, 0.5, 1 with
        // default 0.6 select index 1.
        if (std::fabs(o.value - p.defaultValue) < std::fabs(p.options.empty() ? 1e30f : p.options[size_t(p.defaultOption)].value - p.defaultValue))
          p.defaultOption = int(e);
        p.options.push_back(o);
      }
      // An option's range counts indices, not plugin values: three options give 0 to 2.
      p.min = 0;
      p.max = float(n - 1);
    } else if (p.type == FF_TYPE_BOOLEAN) {
      p.min = 0;
      p.max = 1;
    } else {
      if (!plugin.parameterRange(i, p.min, p.max)) {
        p.min = 0;
        p.max = 1;
      }
      // Written as a negation so that a NaN bound is refused too.
      if (!(p.min <= p.max)) {
        error = "parameter " + p.name + " has an empty range";
        return false;
      }
    }
    // Different names can reduce to one property: "Render Scale" and "Render_Scale" both give
    // "render-scale".
    for (const ParamEntry& q : table.params)
      if (q.property == p.property) {
        error = "parameters " + q.name + " and " + p.name + " have the same property name";
        return false;
      }
    table.params.push_back(std::move(p));
  }
  return true;
}

}  // namespace kgst
