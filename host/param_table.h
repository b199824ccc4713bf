// A plugin's parameter table as every host shows it: read once through the
// binary interface with one rule for odd plugins, so the renderer's listing,
// the GStreamer elements' properties and the OBS filter's properties give the
// same parameters, ranges, defaults and labels, or the same refusal.
//
// The rule:
//   - no parameter count (FF_FAIL) or more than kMaxParams: refused;
//   - a parameter without a name: refused;
//   - options: their labels and values as the plugin gives them (values need
//     not be 0..n-1); none, or more than kMaxParams: refused; the default is the
//     option whose value is nearest the plugin's default; min..max is 0..n-1,
//     the option's number;
//   - switches (boolean and event): 0..1;
//   - text, file and buffer parameters: listed, not settable (a property
//     cannot carry them and a float must never reach them);
//   - ranged and integer: FF_GET_RANGE, 0..1 when it does not answer; an
//     empty range (min == max) is kept, a range with min above max or an end
//     that is not finite is refused; an integer range is rounded inwards to whole numbers
//     (refused when none is left); the default is clamped into the range.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class PluginLibrary;

struct Param {
  uint32_t index = 0;
  std::string name;         // the plugin's name ("Render_Scale")
  std::string displayName;  // its display name ("Render Scale"); empty when it gives none
  std::string words;        // what it does (host::parameterWords), empty if unknown
  uint32_t type = 0;        // FF_TYPE_*
  float defaultValue = 0, min = 0, max = 1;  // in the plugin's units (options: the option's number)
  std::vector<std::string> options;  // option parameters: the labels...
  std::vector<float> optionValues;   // ...and the value each sends
  int defaultOption = 0;             // the option whose value is nearest the default

  bool isOption() const;
  bool isBoolean() const;  // a switch: boolean or event
  bool isInteger() const;
  bool isSettable() const;  // text, file and buffer parameters are not
  const std::string& shownName() const { return displayName.empty() ? name : displayName; }
};

struct ParamTable {
  std::string pluginName;  // from the information record
  std::vector<Param> params;
};

constexpr uint32_t kMaxParams = 1024;

// Information calls only (no instance, no GL). False with `error` (the
// refusal's words) when the plugin answers something no host can show.
bool readParamTable(const PluginLibrary& plugin, ParamTable& table, std::string& error);

// One way of writing a parameter's numbers everywhere: up to three decimals,
// trailing zeros dropped ("0.5", "12", "0.333"; "inf", "nan").
std::string formatNumber(float value);

}  // namespace host
