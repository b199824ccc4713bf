// The hosts agree on a plugin's parameter table: `kelo_render --list-params`,
// `gst-inspect-1.0` of both elements and the OBS filter's properties (libobs
// in this process, under Xvfb) show the same settable parameters with the same
// display names, kinds, ranges, option labels, defaults and words, or the same
// refusal in the same words. Each host takes the plugin file from
// KELO_TORVANE_PLUGIN (the one rule of the host kit), set by the ctest entry:
// this plugin, a plugin with odd parameters, the same with an inverted range.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <obs-module.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/param_table.h"
#include "tests/obs/obs_rig.h"

namespace {

// One settable parameter as a host shows it, in words every host can be read into.
struct Row {
  std::string shown;  // the display name
  std::string kind;   // "option", "switch", "integer", "range"
  std::string range;  // "Low | Mid | High", "on | off", "1 to 8"
  std::string def;    // "Mid", "on", "2"
  std::string words;  // what it does (empty: the host has no words for it)
  bool operator==(const Row& o) const {
    return shown == o.shown && kind == o.kind && range == o.range && def == o.def && words == o.words;
  }
};
std::string text(const Row& r) {
  return r.shown + " | " + r.kind + " | " + r.range + " | default " + r.def + (r.words.empty() ? "" : " | " + r.words);
}

void PrintTo(const Row& r, std::ostream* os) { *os << text(r); }

struct Shown {
  std::map<std::string, Row> rows;  // by key
  std::vector<std::string> unsettable;
  std::string refusal;  // the words of a refused plugin (empty: shown)
};

// The key all hosts are compared on: the plugin's name in lower case, '-' for the rest.
std::string key(const std::string& name) {
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(static_cast<unsigned char>(c))) : '-';
  return out;
}
std::string number(double v) { return host::formatNumber(float(v)); }

struct Run {
  std::string out;
  int status = -1;
};
Run run(const std::string& command) {
  Run r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  while (size_t got = fread(buf, 1, sizeof buf, pipe)) r.out.append(buf, got);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
std::string between(const std::string& s, const std::string& from, const std::string& to) {
  const size_t a = s.find(from);
  if (a == std::string::npos) return {};
  const size_t b = s.find(to, a + from.size());
  return s.substr(a + from.size(), b == std::string::npos ? std::string::npos : b - a - from.size());
}

// ---- kelo_render --list-params -----------------------------------------------

Shown fromListing() {
  Shown shown;
  const Run r = run(std::string(KELO_RENDER) + " --list-params");
  if (r.status != 0) {
    shown.refusal = between(r.out, "kelo_render: error: ", "\n");
    EXPECT_FALSE(shown.refusal.empty()) << r.out;
    return shown;
  }
  static const std::regex line(R"(^(.*?)\s{2,}(option|switch|integer|range|text)\s+(.*?)(   name (\S+))?$)");
  Row* last = nullptr;
  for (const std::string& l : lines(r.out)) {
    std::smatch m;
    if (!l.empty() && l[0] == ' ' && last) {
      last->words = l.substr(l.find_first_not_of(' '));
      continue;
    }
    if (!std::regex_match(l, m, line)) continue;
    const std::string shownName = m[1], kind = m[2], rest = m[3];
    const std::string k = key(m[5].matched ? std::string(m[5]) : shownName);
    last = nullptr;
    if (kind == "text") {
      shown.unsettable.push_back(k);
      continue;
    }
    Row row;
    row.shown = shownName;
    row.kind = kind;
    if (kind == "option") {
      row.range = rest.substr(0, rest.find("   (or by number"));
      const size_t from = rest.find("; default ");  // a label may hold brackets: up to the last
      row.def = from == std::string::npos ? std::string() : rest.substr(from + 10, rest.rfind(')') - from - 10);
    } else {
      row.range = rest.substr(0, rest.find("   (default "));
      row.def = between(rest, "(default ", ")");
    }
    last = &(shown.rows[k] = row);
  }
  return shown;
}

// ---- gst-inspect-1.0 ---------------------------------------------------------

// The element's own properties, not the plugin's.
bool elementOwn(const std::string& name) {
  for (const char* own : {"name", "parent", "qos", "context", "plugin-path", "alpha", "bpm", "latency"})
    if (name == own) return true;
  return false;
}

Shown fromInspect(const std::string& element) {
  Shown shown;
  const Run r = run("gst-inspect-1.0 " + element);
  EXPECT_EQ(r.status, 0) << r.out;
  if (r.out.find("its plugin file cannot be used") != std::string::npos) {
    shown.refusal = between(r.out, "No effect: ", ". Put ");
    EXPECT_FALSE(shown.refusal.empty()) << r.out;
  }
  // The display names, which gst-inspect-1.0 does not print: the property's nick.
  GstElement* made = gst_element_factory_make(element.c_str(), nullptr);
  EXPECT_NE(made, nullptr) << element;
  static const std::regex start(R"(^  (\S+)\s*: (.*)$)"), range(R"((Double|Integer)\. Range:\s*(\S+) -\s*(\S+) Default:\s*(\S+))"),
      boolean(R"(Boolean\. Default: (\w+))"), enumDefault(R"(Enum "[^"]*" Default: (-?\d+),)"),
      enumValue(R"(^\s+\((-?\d+)\): \S+\s+- (.*)$)");
  std::string current;
  Row row;
  std::map<int, std::string> labels;
  int enumDef = 0;
  auto finish = [&] {
    if (current.empty() || elementOwn(current)) return;
    if (row.kind == "option") {
      for (const auto& [v, label] : labels) row.range += (row.range.empty() ? "" : " | ") + label;
      row.def = labels[enumDef];
    }
    auto* property = made ? g_object_class_find_property(G_OBJECT_GET_CLASS(made), current.c_str()) : nullptr;
    if (property) row.shown = g_param_spec_get_nick(property);
    shown.rows[current] = row;
  };
  bool inProperties = false;
  for (const std::string& l : lines(r.out)) {
    if (l.rfind("Element Properties:", 0) == 0) inProperties = true;
    if (!inProperties) continue;
    if (l.rfind("Element Signals:", 0) == 0 || l.rfind("Element Actions:", 0) == 0) break;
    std::smatch m;
    if (std::regex_match(l, m, start)) {
      finish();
      current = m[1];
      row = Row{};
      labels.clear();
      enumDef = 0;
      const std::string blurb = m[2];
      row.words = blurb.rfind("The plugin's parameter \"", 0) == 0 ? std::string() : blurb;
    } else if (std::regex_search(l, m, range)) {
      row.kind = m[1] == "Double" ? "range" : "integer";
      row.range = number(std::strtod(std::string(m[2]).c_str(), nullptr)) + " to " +
                  number(std::strtod(std::string(m[3]).c_str(), nullptr));
      row.def = number(std::strtod(std::string(m[4]).c_str(), nullptr));
    } else if (std::regex_search(l, m, boolean)) {
      row.kind = "switch";
      row.range = "on | off";
      row.def = m[1] == "true" ? "on" : "off";
    } else if (std::regex_search(l, m, enumDefault)) {
      row.kind = "option";
      enumDef = std::stoi(m[1]);
    } else if (row.kind == "option" && std::regex_match(l, m, enumValue)) {
      labels[std::stoi(m[1])] = m[2];
    }
  }
  finish();
  if (made) gst_object_unref(made);
  return shown;
}

// ---- the OBS filter's properties ---------------------------------------------

Shown fromObs() {
  Shown shown;
  obs_properties_t* props = obs_get_source_properties("kelo_torvane_filter");
  obs_data_t* defaults = obs_get_source_defaults("kelo_torvane_filter");
  EXPECT_NE(props, nullptr);
  if (!props) return shown;
  std::map<std::string, std::string> about;  // the words under each slider, by key
  for (obs_property_t* p = obs_properties_first(props); p; obs_property_next(&p)) {
    const std::string name = obs_property_name(p);
    Row row;
    row.shown = obs_property_description(p);
    const std::string tooltip = obs_property_long_description(p) ? obs_property_long_description(p) : "";
    if (tooltip.find(".\n") != std::string::npos) row.words = tooltip.substr(0, tooltip.find(".\n"));
    switch (obs_property_get_type(p)) {
      case OBS_PROPERTY_LIST: {
        row.kind = "option";
        for (size_t e = 0; e < obs_property_list_item_count(p); ++e)
          row.range += (e ? " | " : "") + std::string(obs_property_list_item_name(p, e));
        const long long d = obs_data_get_int(defaults, name.c_str());
        row.def = d >= 0 && size_t(d) < obs_property_list_item_count(p) ? obs_property_list_item_name(p, size_t(d)) : "?";
        break;
      }
      case OBS_PROPERTY_BOOL:
        row.kind = "switch";
        row.range = "on | off";
        row.def = obs_data_get_bool(defaults, name.c_str()) ? "on" : "off";
        break;
      case OBS_PROPERTY_INT:
        row.kind = "integer";
        row.range = number(obs_property_int_min(p)) + " to " + number(obs_property_int_max(p));
        row.def = number(double(obs_data_get_int(defaults, name.c_str())));
        break;
      case OBS_PROPERTY_FLOAT:
        row.kind = "range";
        row.range = number(obs_property_float_min(p)) + " to " + number(obs_property_float_max(p));
        row.def = number(obs_data_get_double(defaults, name.c_str()));
        break;
      case OBS_PROPERTY_TEXT:
        if (name == "kelo_error") {
          shown.refusal = row.shown;  // the filter's one line of why it passes the picture through
        } else if (name.size() > 6 && name.compare(name.size() - 6, 6, "_about") == 0) {
          about[key(name.substr(0, name.size() - 6))] = tooltip;  // a slider's words on a line of their own
        } else {
          ADD_FAILURE() << "text property " << name << " is neither the filter's error nor a slider's words";
        }
        continue;
      default:
        ADD_FAILURE() << "property " << name << " of an unexpected type";
        continue;
    }
    shown.rows[key(name)] = row;
  }
  obs_data_release(defaults);
  obs_properties_destroy(props);
  // Each slider with words has them on a line of its own too, the same words.
  for (const auto& [k, row] : shown.rows) {
    const bool slider = row.kind == "range" || row.kind == "integer";
    if (!slider || row.words.empty()) continue;
    EXPECT_EQ(about[k], row.words + ".") << "the line under the slider " << k;
  }
  for (const auto& [k, words] : about)
    EXPECT_TRUE(shown.rows.count(k)) << "words shown under " << k << ", which the filter does not show";
  // The same words in OBS's log.
  for (const std::string& l : obsrig::linesWith("the filter passes the picture through")) {
    const std::string logged = between(l, "[Kelo Torvane] ", "; the filter passes the picture through");
    EXPECT_EQ(logged, shown.refusal) << "OBS's log and the filter's properties say different things";
  }
  return shown;
}

// ---- the test ------------------------------------------------------------------

class HostsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The elements built here, a registry of the test's own, read afresh.
    const std::string registry = ::testing::TempDir() + "kelo_agreement_registry_" + std::to_string(getpid()) + ".bin";
    setenv("GST_PLUGIN_PATH", KELO_GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", registry.c_str(), 1);
    std::remove(registry.c_str());
    gst_init(nullptr, nullptr);
    std::string error;
    started_ = obsrig::start(25, error);
    ASSERT_TRUE(started_) << error;
    ASSERT_TRUE(obsrig::openModule(KELO_OBS_MODULE, KELO_OBS_MODULE_DIR, error)) << error;
  }
  void TearDown() override {
    if (started_) obsrig::stop();
  }

 private:
  bool started_ = false;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new HostsEnvironment);

void expectSame(const char* host, const Shown& got, const Shown& want) {
  EXPECT_EQ(got.refusal, want.refusal) << host << " and kelo_render --list-params refuse differently";
  for (const auto& [k, row] : want.rows) {
    const auto it = got.rows.find(k);
    if (it == got.rows.end()) {
      ADD_FAILURE() << host << " does not show " << k << " (kelo_render: " << text(row) << ")";
      continue;
    }
    EXPECT_EQ(it->second, row) << host << " shows " << k << " as\n  " << text(it->second) << "\nkelo_render --list-params as\n  "
                               << text(row);
  }
  for (const auto& [k, row] : got.rows)
    EXPECT_TRUE(want.rows.count(k)) << host << " shows " << k << " (" << text(row) << "), which kelo_render does not";
}

TEST(HostAgreement, EveryHostShowsThePluginsTableAlikeOrRefusesItAlike) {
  const char* expect = std::getenv("KELO_AGREEMENT_EXPECT");
  ASSERT_NE(expect, nullptr) << "run by its ctest entries (KELO_AGREEMENT_EXPECT, KELO_TORVANE_PLUGIN)";
  const Shown listing = fromListing();
  if (std::string(expect) == "refusal") {
    EXPECT_FALSE(listing.refusal.empty()) << "kelo_render --list-params shows a plugin every host should refuse";
    EXPECT_TRUE(listing.rows.empty());
  } else {
    EXPECT_EQ(listing.refusal, "") << "kelo_render --list-params refuses the plugin";
    EXPECT_FALSE(listing.rows.empty());
  }
  expectSame("gst-inspect-1.0 kelotorvane", fromInspect("kelotorvane"), listing);
  expectSame("gst-inspect-1.0 glkelotorvane", fromInspect("glkelotorvane"), listing);
  expectSame("the OBS filter", fromObs(), listing);

  // The host kit's rule itself, on the plugin with odd parameters.
  if (std::string(expect) == "odd") {
    const std::map<std::string, Row> rule = {
        {"fixed", {"Fixed Level", "range", "0.5 to 0.5", "0.5", ""}},         // an empty range is kept
        {"mode", {"Mode", "option", "Low | Mid | High", "Mid", ""}},           // values 10, 20, 40; default 20
        {"gain", {"Gain", "range", "0 to 2", "2", ""}},                        // the default 3 clamped
        {"steps", {"Steps", "integer", "1 to 8", "2", ""}},                    // 0.5..8.7 rounded inwards
        {"bypass", {"Bypass", "switch", "on | off", "on", ""}},
    };
    for (const auto& [k, row] : rule) {
      const auto it = listing.rows.find(k);
      ASSERT_NE(it, listing.rows.end()) << k;
      EXPECT_EQ(it->second, row) << k << ": " << text(it->second);
    }
    EXPECT_EQ(listing.rows.size(), rule.size());
    EXPECT_EQ(listing.unsettable, std::vector<std::string>{"caption"}) << "the text parameter, listed as not settable";
  }
  if (std::string(expect) == "refusal") {
    const size_t why = listing.refusal.find(" cannot be used: ");
    ASSERT_NE(why, std::string::npos) << listing.refusal;
    EXPECT_EQ(listing.refusal.substr(why), " cannot be used: parameter Shift's range is inverted (5 to 2)");
  }
}

}  // namespace
