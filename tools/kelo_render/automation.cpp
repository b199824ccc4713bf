/*
 * Turns the text of an assignment into a list of timed keys and samples it for each frame.
 * parseAutomation looks up the parameter, reads each value and time, converts beats to seconds and
 * rejects keys that go backwards; valueAt depends on that order to find the keys around a moment.
 * applyAutomation sends the sampled values to the plugin, plus the beat when there is a tempo. Bad
 * text throws UsageError, while a refusal by the plugin comes back as false.
 */
#include "tools/kelo_render/automation.h"

#include <cmath>
#include <cstdlib>

#include "tools/kelo_render/errors.h"

namespace render {

namespace {

constexpr double kBeatsPerBar = 4.0;

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  // Text of blanks alone has no first character to keep, and substr would throw on npos.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "5", "5s", "2.5s" -> seconds; "16b" -> beats at `bpm`.
double parseTime(const std::string& rawText, std::optional<double> bpm, const std::string& assignment) {
  const std::string text = trimmed(rawText);
  const char unit = text.empty() ? '\0' : text.back();
  const bool beats = unit == 'b';
  const std::string digits = (unit == 's' || beats) ? text.substr(0, text.size() - 1) : text;
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  // strtod also reads "inf" and "nan", hence isfinite. A bare "s" leaves no digits, and "5 s"
  // fails on the space before the unit.
  if (digits.empty() || !end || *end != '\0' || !std::isfinite(v) || v < 0.0)
    throw UsageError("\"" + text + "\" is not a time in --set " + assignment +
                     ": give seconds (5s, 2.5) or beats with --bpm (16b)");
  if (!beats) return v;
  if (!bpm) throw UsageError("--set " + assignment + " counts in beats (" + text + "): give the tempo with --bpm");
  // 16b at 120 beats per minute is 16 * 60 / 120 = 8 s.
  return v * 60.0 / *bpm;
}

}  // namespace

bool isAutomation(const std::string& assignment) {
  const size_t eq = assignment.find('=');
  return eq != std::string::npos && assignment.find('@', eq) != std::string::npos;
}

Automation parseAutomation(const ParamTable& table, const std::string& assignment, std::optional<double> bpm) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError("--set takes NAME=VALUE, not \"" + assignment + "\"");
  Automation a;
  // Points at the table's entry, which must outlive the Automation.
  a.param = &table.require(trimmed(assignment.substr(0, eq)));
  a.ramps = !a.param->isOption() && !a.param->isBoolean();
  const std::string keys = assignment.substr(eq + 1);
  size_t start = 0;
  // The <= lets a trailing comma yield one last empty key, which is then refused for having no
  // '@'. It also means a parsed Automation has at least one key.
  while (start <= keys.size()) {
    size_t comma = keys.find(',', start);
    if (comma == std::string::npos) comma = keys.size();
    const std::string key = keys.substr(start, comma - start);
    const size_t at = key.find('@');
    if (at == std::string::npos)
      throw UsageError("\"" + trimmed(key) + "\" in --set " + assignment + " has no time: write VALUE@TIME, such as 3@5s");
    Key k;
    k.value = table.parseValue(*a.param, key.substr(0, at));
    k.seconds = parseTime(key.substr(at + 1), bpm, assignment);
    // Equal times pass, which is how a jump is written.
    if (!a.keys.empty() && k.seconds < a.keys.back().seconds)
      throw UsageError("the times in --set " + assignment + " go backwards; list the keys in time order");
    a.keys.push_back(k);
    start = comma + 1;
  }
  return a;
}

float Automation::valueAt(double seconds) const {
  if (keys.empty()) return 0.0f;
  if (seconds < keys.front().seconds) return keys.front().value.value;
  // The last key at or before this time; keys sharing a time make a jump.
  size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].seconds <= seconds) ++i;
  if (i + 1 == keys.size() || !ramps) return keys[i].value.value;
  const Key& a = keys[i];
  const Key& b = keys[i + 1];
  // The next key is strictly later than `seconds`, so the divisor is above zero. For 0@0s,3@5s at
  // 2 s, f is 0.4 and the value 1.2.
  const double f = (seconds - a.seconds) / (b.seconds - a.seconds);
  return float(double(a.value.value) + (double(b.value.value) - double(a.value.value)) * f);
}

float barPhase(double seconds, double bpm) {
  // At 120 beats per minute, 11 s is 22 beats or 5.5 bars, a phase of 0.5.
  const double bars = seconds * bpm / 60.0 / kBeatsPerBar;
  return float(bars - std::floor(bars));
}

bool applyAutomation(const host::PluginLibrary& plugin, FFInstanceID instance, const std::vector<Automation>& automations,
                     std::optional<double> bpm, double seconds) {
  // &= does not short-circuit, so one refusal does not keep the remaining values from being sent.
  bool accepted = true;
  for (const Automation& a : automations)
    accepted &= plugin.setParameter(instance, a.param->index, a.valueAt(seconds)) == FF_SUCCESS;
  if (bpm) accepted &= plugin.setBeat(instance, float(*bpm), barPhase(seconds, *bpm)) == FF_SUCCESS;
  return accepted;
}

}  // namespace render
