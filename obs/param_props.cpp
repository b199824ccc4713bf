#include "obs/param_props.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/param_words.h"

namespace kobs {

namespace {
std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", double(v));
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}
}  // namespace

std::vector<Param> readParams(const host::PluginLibrary& plugin, std::string& error) {
  std::vector<Param> out;
  std::string pluginName;
  if (const FFPluginInfoRecord* info = plugin.info()) pluginName.assign(info->name, strnlen(info->name, sizeof info->name));
  const uint32_t count = plugin.numParameters();
  if (count == FF_FAIL || count > 1024) {
    error = "the plugin does not give its parameter count";
    return {};
  }
  for (uint32_t i = 0; i < count; ++i) {
    Param p;
    p.index = i;
    p.key = plugin.parameterName(i);
    p.words = plugin.parameterDisplayName(i);
    if (p.words.empty()) p.words = p.key;
    p.type = plugin.parameterType(i);
    p.what = host::parameterWords(pluginName, p.key);
    if (p.key.empty()) {
      error = "parameter " + std::to_string(i) + " has no name";
      return {};
    }
    if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE || p.type == FF_TYPE_BUFFER) continue;
    p.defaultValue = plugin.parameterDefault(i);
    if (p.isOption()) {
      const uint32_t n = plugin.numElements(i);
      if (n == 0 || n == FF_FAIL || n > 1024) {
        error = "option parameter " + p.key + " has no options";
        return {};
      }
      for (uint32_t e = 0; e < n; ++e) {
        p.labels.push_back(plugin.elementName(i, e));
        p.values.push_back(plugin.elementValue(i, e));
        if (std::fabs(p.values[e] - p.defaultValue) < std::fabs(p.values[size_t(p.defaultOption)] - p.defaultValue))
          p.defaultOption = int(e);
      }
      p.min = 0;
      p.max = float(n - 1);
    } else if (p.isSwitch() || !plugin.parameterRange(i, p.min, p.max) || !(p.min < p.max)) {
      p.min = 0;
      p.max = 1;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::string tooltip(const Param& p) {
  std::string range;
  if (p.isOption()) {
    for (const std::string& l : p.labels) range += (range.empty() ? "" : " | ") + l;
    range += " (default " + p.labels[size_t(p.defaultOption)] + ")";
  } else if (p.isSwitch()) {
    range = std::string("on | off (default ") + (p.defaultValue > 0.5f ? "on" : "off") + ")";
  } else {
    range = number(p.min) + " to " + number(p.max) + " (default " + number(p.defaultValue) + ")";
  }
  return p.what.empty() ? range : p.what + ".\n" + range;
}

bool descriptionOnItsLabel(obs_property_type type) {
  return type == OBS_PROPERTY_LIST || type == OBS_PROPERTY_BOOL || type == OBS_PROPERTY_TEXT;
}

std::string aboutKey(const Param& p) { return p.key + "_about"; }

void addProperties(obs_properties_t* props, const std::vector<Param>& params) {
  for (const Param& p : params) {
    obs_property_t* prop = nullptr;
    if (p.isOption()) {
      prop = obs_properties_add_list(props, p.key.c_str(), p.words.c_str(), OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
      for (size_t e = 0; e < p.labels.size(); ++e) obs_property_list_add_int(prop, p.labels[e].c_str(), static_cast<long long>(e));
    } else if (p.isSwitch()) {
      prop = obs_properties_add_bool(props, p.key.c_str(), p.words.c_str());
    } else if (p.isInteger()) {
      prop = obs_properties_add_int_slider(props, p.key.c_str(), p.words.c_str(), int(std::ceil(p.min)),
                                           int(std::floor(p.max)), 1);
    } else {
      prop = obs_properties_add_float_slider(props, p.key.c_str(), p.words.c_str(), p.min, p.max, 0.01);
    }
    obs_property_set_long_description(prop, tooltip(p).c_str());
    if (!descriptionOnItsLabel(obs_property_get_type(prop)) && !p.what.empty()) {
      // OBS lays a number's row out itself and puts its long description on
      // the number box alone, with no help mark: the words go on a line of
      // their own under the slider.
      obs_property_t* about = obs_properties_add_text(props, aboutKey(p).c_str(), "", OBS_TEXT_INFO);
      obs_property_set_long_description(about, (p.what + ".").c_str());
      obs_property_text_set_info_word_wrap(about, true);
    }
  }
}

void setDefaults(obs_data_t* settings, const std::vector<Param>& params) {
  for (const Param& p : params) {
    if (p.isOption()) obs_data_set_default_int(settings, p.key.c_str(), p.defaultOption);
    else if (p.isSwitch()) obs_data_set_default_bool(settings, p.key.c_str(), p.defaultValue > 0.5f);
    else if (p.isInteger()) obs_data_set_default_int(settings, p.key.c_str(), std::lround(p.defaultValue));
    else obs_data_set_default_double(settings, p.key.c_str(), p.defaultValue);
  }
}

std::vector<float> valuesFrom(obs_data_t* settings, const std::vector<Param>& params) {
  std::vector<float> out;
  for (const Param& p : params) {
    float v;
    if (p.isOption()) {
      const long long e = obs_data_get_int(settings, p.key.c_str());
      v = p.values[size_t(std::clamp<long long>(e, 0, (long long)p.values.size() - 1))];
    } else if (p.isSwitch()) {
      v = obs_data_get_bool(settings, p.key.c_str()) ? 1.0f : 0.0f;
    } else if (p.isInteger()) {
      v = float(obs_data_get_int(settings, p.key.c_str()));
    } else {
      v = float(obs_data_get_double(settings, p.key.c_str()));
    }
    if (!p.isOption()) v = std::clamp(std::isfinite(v) ? v : p.defaultValue, p.min, p.max);
    out.push_back(v);
  }
  return out;
}

}  // namespace kobs
