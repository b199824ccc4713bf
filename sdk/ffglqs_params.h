// Quickstart parameter objects: a ranged float in its own units, or an option
// whose stored value is the selected element's index.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/ffgl_abi.h"

namespace ffglqs {

class Param {
 public:
  virtual ~Param() = default;
  const std::string& GetName() const { return name_; }
  uint32_t GetType() const { return type_; }
  // The value as the host set it: what get-parameter answers.
  float GetValue() const { return value_; }
  // The value the shader's uniform and every framework read use: never NaN
  // or infinite, whatever the host set (the default stands in for it), so one
  // bad value cannot reach a program or the state it keeps between frames.
  // Not virtual, so the rule holds for every kind: a kind changes RenderValue.
  float GetRenderValue() const {
    const float v = RenderValue();
    return std::isfinite(v) ? v : GetDefault();
  }
  virtual void SetValue(float value) { value_ = value; }
  virtual float GetDefault() const = 0;
  virtual FFRange GetRange() const = 0;

 protected:
  // The kind's own render value, before the finite rule.
  virtual float RenderValue() const { return value_; }
  Param(std::string name, uint32_t type, float value) : name_(std::move(name)), type_(type), value_(value) {}
  std::string name_;
  uint32_t type_;
  float value_;
};

class ParamRange : public Param {
 public:
  static std::shared_ptr<ParamRange> Create(const std::string& name, float value, FFRange range);
  float GetDefault() const override { return default_; }
  FFRange GetRange() const override { return range_; }

 private:
  ParamRange(const std::string& name, float value, FFRange range)
      : Param(name, FF_TYPE_STANDARD, value), default_(value), range_(range) {}
  float default_;
  FFRange range_;
};

class ParamOption : public Param {
 public:
  struct Option {
    std::string name;
    float value;
  };
  // Element i carries the value i.
  static std::shared_ptr<ParamOption> Create(const std::string& name, const std::vector<std::string>& labels,
                                             size_t defaultOption = 0);
  // The value's integer part (toward zero) names the element; a valid index is
  // stored as it came, anything else stores 0 and selects element 0.
  void SetValue(float value) override;
  // The selected element's index: a host that sends 1.7 is shown element 1,
  // so element 1 is what renders too.
  float RenderValue() const override { return float(current_); }
  float GetDefault() const override { return float(defaultOption_); }
  FFRange GetRange() const override { return FFRange{0.0f, 1.0f}; }
  const std::vector<Option>& GetOptions() const { return options_; }
  size_t GetCurrentOption() const { return current_; }

 private:
  ParamOption(const std::string& name, std::vector<Option> options, size_t defaultOption)
      : Param(name, FF_TYPE_OPTION, float(defaultOption)),
        options_(std::move(options)),
        defaultOption_(defaultOption),
        current_(defaultOption) {}
  std::vector<Option> options_;
  size_t defaultOption_;
  size_t current_;
};

}  // namespace ffglqs
