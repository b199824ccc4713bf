// A plugin's parameters as a person names them: by name ("Render_Scale") or
// display name ("Render Scale"), case and '_'/' ' not minding, with option
// labels ("50%") for option parameters. Values are checked against the
// plugin's own ranges and options before anything is rendered.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/param_table.h"

namespace host {
class PluginLibrary;
}

namespace render {

// The host kit's parameter (host/param_table.h): one rule for every host.
using ParamInfo = host::Param;

// One parameter set to one value, as a contact-sheet tile shows it.
struct ParamValue {
  uint32_t index = 0;
  float value = 0;
  std::string label;  // "Toxic", "12.25", "On"
};

class ParamTable {
 public:
  ParamTable() = default;
  explicit ParamTable(std::vector<ParamInfo> params) : params_(std::move(params)) {}
  // Asks the plugin (information calls only, no instance needed); throws
  // render::Error with the host kit's words when the plugin's table is refused.
  static ParamTable fromPlugin(const host::PluginLibrary& plugin);

  const std::vector<ParamInfo>& params() const { return params_; }
  // By name or display name; exact first, then ignoring case and '_' vs ' '. Null when absent.
  const ParamInfo* find(const std::string& name) const;
  // Like find, but throws render::UsageError listing the valid names.
  const ParamInfo& require(const std::string& name) const;

  // "NAME=VALUE" (as given to --set). Throws render::UsageError for a missing
  // '=', an unknown name, an unknown option or a value out of range.
  ParamValue parseAssignment(const std::string& assignment) const;
  ParamValue parseValue(const ParamInfo& param, const std::string& text) const;

  // The values a contact sheet shows: every option of an option parameter,
  // off and on for a switch, `steps` evenly spaced values of a ranged one.
  std::vector<ParamValue> sheetValues(const ParamInfo& param, int steps) const;

  static std::string formatNumber(float value) { return host::formatNumber(value); }
  // What the plugin's parameters are, one a line, for --list-params, each
  // with what it does under it where the table has the words.
  std::string listing() const;
  std::string nameList() const;

 private:
  std::vector<ParamInfo> params_;
};

}  // namespace render
