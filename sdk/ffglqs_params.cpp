/*
 * Builds the shared parameter objects and turns a host's float into an option selection, keeping
 * the stored value and the selected index in step.
 */
#include "sdk/ffglqs_params.h"

#include <cmath>

namespace ffglqs {

std::shared_ptr<ParamRange> ParamRange::Create(const std::string& name, float value, FFRange range) {
  return std::shared_ptr<ParamRange>(new ParamRange(name, value, range));
}

std::shared_ptr<ParamOption> ParamOption::Create(const std::string& name, const std::vector<std::string>& labels,
                                                 size_t defaultOption) {
  std::vector<Option> options;
  for (size_t i = 0; i < labels.size(); ++i) options.push_back(Option{labels[i], float(i)});
  // A default past the last label becomes 0, which is also what an empty label list gets.
  if (defaultOption >= options.size()) defaultOption = 0;
  return std::shared_ptr<ParamOption>(new ParamOption(name, std::move(options), defaultOption));
}

void ParamOption::SetValue(float value) {
  // Truncation comes before the range test, so with three labels 2.9 selects element 2, while 3.0
  // resets to element 0.
  const float whole = std::trunc(value);
  if (std::isfinite(whole) && whole >= 0.0f && whole < float(options_.size())) {
    value_ = value;
    current_ = size_t(whole);
  } else {
    value_ = 0.0f;
    current_ = 0;
  }
}

}  // namespace ffglqs
