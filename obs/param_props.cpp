#include "obs/param_props.h"

#include <algorithm>
#include <cmath>

namespace kobs {

std::vector<Param> settableParams(const host::ParamTable& table) {
  std::vector<Param> out;
  for (const Param& p : table.params)
    if (p.isSettable()) out.push_back(p);
  return out;
}

std::string tooltip(const Param& p) {
  std::string range;
  if (p.isOption()) {
    for (const std::string& l : p.options) range += (range.empty() ? "" : " | ") + l;
    range += " (default " + p.options[size_t(p.defaultOption)] + ")";
  } else if (p.isBoolean()) {
    range = std::string("on | off (default ") + (p.defaultValue > 0.5f ? "on" : "off") + ")";
  } else {
    range = host::formatNumber(p.min) + " to " + host::formatNumber(p.max) + " (default " +
            host::formatNumber(p.defaultValue) + ")";
  }
  return p.words.empty() ? range : p.words + ".\n" + range;
}

bool descriptionOnItsLabel(obs_property_type type) {
  return type == OBS_PROPERTY_LIST || type == OBS_PROPERTY_BOOL || type == OBS_PROPERTY_TEXT;
}

std::string aboutKey(const Param& p) { return p.name + "_about"; }

void addProperties(obs_properties_t* props, const std::vector<Param>& params) {
  for (const Param& p : params) {
    obs_property_t* prop = nullptr;
    if (p.isOption()) {
      prop = obs_properties_add_list(props, p.name.c_str(), p.shownName().c_str(), OBS_COMBO_TYPE_LIST,
                                     OBS_COMBO_FORMAT_INT);
      for (size_t e = 0; e < p.options.size(); ++e)
        obs_property_list_add_int(prop, p.options[e].c_str(), static_cast<long long>(e));
    } else if (p.isBoolean()) {
      prop = obs_properties_add_bool(props, p.name.c_str(), p.shownName().c_str());
    } else if (p.isInteger()) {
      prop = obs_properties_add_int_slider(props, p.name.c_str(), p.shownName().c_str(), int(std::ceil(p.min)),
                                           int(std::floor(p.max)), 1);
    } else {
      prop = obs_properties_add_float_slider(props, p.name.c_str(), p.shownName().c_str(), p.min, p.max, 0.01);
    }
    obs_property_set_long_description(prop, tooltip(p).c_str());
    if (!descriptionOnItsLabel(obs_property_get_type(prop)) && !p.words.empty()) {
      // OBS lays a number's row out itself and puts its long description on
      // the number box alone, with no help mark: the words go on a line of
      // their own under the slider.
      obs_property_t* about = obs_properties_add_text(props, aboutKey(p).c_str(), "", OBS_TEXT_INFO);
      obs_property_set_long_description(about, (p.words + ".").c_str());
      obs_property_text_set_info_word_wrap(about, true);
    }
  }
}

void setDefaults(obs_data_t* settings, const std::vector<Param>& params) {
  for (const Param& p : params) {
    if (p.isOption()) obs_data_set_default_int(settings, p.name.c_str(), p.defaultOption);
    else if (p.isBoolean()) obs_data_set_default_bool(settings, p.name.c_str(), p.defaultValue > 0.5f);
    else if (p.isInteger()) obs_data_set_default_int(settings, p.name.c_str(), std::lround(p.defaultValue));
    else obs_data_set_default_double(settings, p.name.c_str(), p.defaultValue);
  }
}

std::vector<float> valuesFrom(obs_data_t* settings, const std::vector<Param>& params) {
  std::vector<float> out;
  for (const Param& p : params) {
    float v;
    if (p.isOption()) {
      const long long e = obs_data_get_int(settings, p.name.c_str());
      v = p.optionValues[size_t(std::clamp<long long>(e, 0, (long long)p.optionValues.size() - 1))];
    } else if (p.isBoolean()) {
      v = obs_data_get_bool(settings, p.name.c_str()) ? 1.0f : 0.0f;
    } else if (p.isInteger()) {
      v = float(obs_data_get_int(settings, p.name.c_str()));
    } else {
      v = float(obs_data_get_double(settings, p.name.c_str()));
    }
    if (!p.isOption()) v = std::clamp(std::isfinite(v) ? v : p.defaultValue, p.min, p.max);
    out.push_back(v);
  }
  return out;
}

}  // namespace kobs
