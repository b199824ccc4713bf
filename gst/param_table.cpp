/*
 * Turns the host's parameter table into one with lower-case, hyphenated names for properties and
 * option nicks. Settable parameters are taken in order, and each new name is compared with those
 * already in the table, so the first clash ends the build.
 */
#include "gst/param_table.h"

#include <cctype>

namespace kgst {

std::string optionNick(const std::string& label) {
  std::string out;
  for (char c : label) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) out += char(std::tolower(u));
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string propertyName(const std::string& name) {
  std::string out = optionNick(name);
  if (out.empty() || !std::isalpha(static_cast<unsigned char>(out[0]))) out = "p-" + out;
  return out;
}

bool propertyTable(const host::ParamTable& from, ParamTable& table, std::string& error) {
  table = ParamTable{};
  table.pluginName = from.pluginName;
  for (const host::Param& param : from.params) {
    if (!param.isSettable()) continue;
    ParamEntry p;
    // Assigns the host::Param part alone; property and nicks are filled in below.
    static_cast<host::Param&>(p) = param;
    p.property = propertyName(p.name);
    for (size_t e = 0; e < p.options.size(); ++e) {
      std::string nick = optionNick(p.options[e]);
      // A label without letters or digits, such as "++", gives an empty nick, so the option's
      // index stands in.
      p.nicks.push_back(nick.empty() ? std::to_string(e) : nick);
    }
    for (const ParamEntry& q : table.params)
      if (q.property == p.property) {
        error = "parameters " + q.name + " and " + p.name + " have the same property name";
        table = ParamTable{};
        return false;
      }
    table.params.push_back(std::move(p));
  }
  return true;
}

}  // namespace kgst
