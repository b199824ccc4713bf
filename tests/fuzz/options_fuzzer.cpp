// libFuzzer harness: the renderer's command line and plan on any bytes. The
// input is lines: the arguments up to a line "--", then what ffprobe would
// say of the source (its "flat" fields); without fields the source is the
// demo, a still or numbered pictures, by the first byte. The arguments are
// parsed, each --set and --sheet checked against a table of every kind of
// parameter (one ranged over the whole float line), and the plan made from
// the options and the source. A crash, a sanitizer report (a float's
// conversion out of range included), a plan that renders no frame or one
// outside the sizes, a sheet value or label that is not a finite number, or
// "past the end of the input" for a source with frames left is a finding; a usage error or a refused source is the right answer.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/ffgl_abi.h"
#include "tools/kelo_render/automation.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/options.h"
#include "tools/kelo_render/params.h"
#include "tools/kelo_render/plan.h"
#include "tools/kelo_render/probe_info.h"

namespace {

render::ParamInfo param(uint32_t index, const char* name, uint32_t type, float min, float max,
                        std::vector<std::string> options = {}) {
  render::ParamInfo p;
  p.index = index;
  p.name = name;
  p.type = type;
  p.min = min;
  p.max = max;
  p.options = std::move(options);
  for (size_t i = 0; i < p.options.size(); ++i) p.optionValues.push_back(float(i) / float(p.options.size()));
  return p;
}

const render::ParamTable& table() {
  static const render::ParamTable t({param(0, "Palette", FF_TYPE_OPTION, 0, 1, {"Fire", "Blue", "Toxic"}),
                                     param(1, "Block", FF_TYPE_INTEGER, 3, 40), param(2, "Intensity", FF_TYPE_STANDARD, 0, 3),
                                     param(3, "Huge", FF_TYPE_STANDARD, -FLT_MAX, FLT_MAX),
                                     param(4, "Count", FF_TYPE_INTEGER, -FLT_MAX, FLT_MAX),
                                     param(5, "Outline", FF_TYPE_BOOLEAN, 0, 1), param(6, "Note", FF_TYPE_TEXT, 0, 1)});
  return t;
}

void checkValue(const render::ParamValue& v) {
  if (!std::isfinite(v.value) || v.label.empty() || v.label.find("nan") != std::string::npos ||
      v.label.find("inf") != std::string::npos)
    std::abort();
}

render::SourceFacts sourceOf(const std::string& fields, uint8_t kind) {
  if (!fields.empty()) {
    return render::factsOf(render::videoInfoFrom(render::flatFields(fields), kind & 1, "fuzz"));
  }
  render::SourceFacts f;
  if (kind % 3 == 0) f.demo = true;
  else {
    f.width = 16u + kind * 37u;
    f.height = 16u + kind * 11u;
  }
  if (kind % 3 == 2) f.frameCount = int(kind);
  return f;
}

// "Past the end" is the answer only when less than a frame is left after
// --start: a clip with frames left to give was misread (a count that wrapped).
bool pastTheEndIsWrong(const render::Options& o, const render::SourceFacts& source) {
  if (o.preview) return false;
  const double rate = o.fps ? o.fps->value() : source.rate ? source.rate->value() : 30.0;
  if (source.rate && source.duration) return (*source.duration - o.start) * rate >= 1.5;
  if (source.frameCount && (!source.rate || !o.fps)) return double(*source.frameCount) - o.start * rate >= 1.5;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // --help and --version print; the fuzzer's own lines go to standard error.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = {"kelo_render"};
  std::string fields;
  size_t at = 0;
  while (at <= text.size() && args.size() < 40) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "--") {
      fields = at < text.size() ? text.substr(at) : std::string();
      break;
    }
    args.push_back(line);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  render::Options o;
  try {
    if (render::parseCommandLine(int(args.size()), argv.data(), o)) return 0;
    for (const std::string& s : o.sets) {
      if (s.find('@') != std::string::npos) {
        const render::Automation a = render::parseAutomation(table(), s, o.bpm);
        for (double t : {-1.0, 0.0, 0.5, 1e6}) (void)a.valueAt(t);
      } else {
        checkValue(table().parseAssignment(s));
      }
    }
    std::string sheetName;
    if (!o.sheet.empty()) {
      const render::ParamInfo& p = table().require(o.sheet);
      for (const render::ParamValue& v : table().sheetValues(p, o.sheetSteps)) checkValue(v);
      sheetName = p.shownName();
    }
    const render::SourceFacts source = sourceOf(fields, size ? data[0] : 0);
    render::RenderPlan plan;
    try {
      plan = render::planRender(o, source, sheetName);
    } catch (const render::UsageError& e) {
      if (std::string(e.what()).find("past the end of the input") != std::string::npos && pastTheEndIsWrong(o, source))
        std::abort();
      throw;
    }
    if (plan.frames < 1 || plan.renderedFrames() < plan.frames || plan.width < 1 || plan.height < 1 ||
        plan.width > 8192 || plan.height > 8192 || plan.loopFrames < 0 || !(plan.fps() > 0.0))
      std::abort();
    (void)plan.framePath(plan.knownFrames() ? plan.frames : 1);
    (void)plan.hostTime(plan.knownFrames());
  } catch (const render::Error&) {
  }
  return 0;
}
