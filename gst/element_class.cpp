/*
 * Turns the plugin's parameter table into GObject properties and checks that a started element
 * runs a plugin that matches them. The table is read once, at the first call that needs it, from a
 * plugin loaded just for that, and is kept with its path and error for the whole process. Property
 * specs, defaults and values are derived from its entries, with a double as the common form.
 * takePlugin later loads a file for one element and compares its table with the kept one.
 */
#include "gst/element_class.h"

#include <algorithm>
#include <cmath>

#include "gst/message_words.h"
#include "gst/pixels.h"
#include "host/plugin_file.h"

GST_DEBUG_CATEGORY_STATIC(kelo_class_debug);
#define GST_CAT_DEFAULT kelo_class_debug

namespace kgst {

namespace {

// Process-wide, as the classes are: the table the properties were made from.
struct ClassTable {
  host::PluginChoice choice;
  std::string path;   // where the class found the plugin (or expected it)
  std::string error;  // why it could not read it (empty: read)
  ParamTable table;
};

// The folder above this library's own: in a build tree the element is alone
// in build/<tree>/gst/ (GStreamer's scanner sees no other file there) and
// the plugin file is in build/<tree>/.
std::string folderAboveThisLibrary() {
  // A module folder of /a/gst gives /a. /gst leaves an empty string, which stands for the root,
  // and a name without a slash gives the current folder.
  std::string dir = host::thisModuleFolder();
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return ".";
  dir.resize(slash);
  return dir.empty() ? "/" : dir;
}

host::PluginSearch elementSearch() {
  host::PluginSearch search = host::PluginSearch::fromEnvironment();
  search.hostFolders.push_back({folderAboveThisLibrary(), "beside the element's folder"});
  search.installFolder = KELO_PLUGIN_INSTALL_DIR;
  return search;
}

// The table read from a load of its own, closed again before the class is used.
ClassTable* readClassTable() {
  ClassTable* out = new ClassTable;  // kept for the process, as the class is
  out->choice = host::choosePluginFile(elementSearch());
  if (!out->choice.found()) {
    // Set even when no file was found, so that messages and elementPluginPath have a file to name.
    out->path = folderAboveThisLibrary() + "/" + host::kPluginFileName;
    out->error = out->choice.error;
    return out;
  }
  out->path = out->choice.path;
  host::LoadedPlugin plugin;
  if (!plugin.open(out->choice.path, out->choice.how)) out->error = plugin.error();
  else if (!propertyTable(plugin.table(), out->table, out->error))
    out->error = "the plugin file " + out->path + " cannot be used: " + out->error;
  return out;
}

const ClassTable& classTable() {
  // A function-local static is initialised once even when several threads arrive together. The
  // debug category is set up first because the warning below logs to it.
  static const ClassTable* table = [] {
    GST_DEBUG_CATEGORY_INIT(kelo_class_debug, "kelotorvaneclass", 0, "Kelo Torvane's element classes");
    ClassTable* t = readClassTable();
    if (!t->error.empty()) GST_WARNING("no parameters from %s: %s", t->path.c_str(), t->error.c_str());
    return t;
  }();
  return *table;
}

// An option parameter as an enum type named after the parameter.
GType optionType(const ParamEntry& p) {
  // GLib type names cannot hold spaces, so just ASCII letters and digits are kept: "Blend Mode"
  // becomes GstKeloTorvaneBlendMode. A name already registered returns its existing type, since
  // GLib refuses to register a name twice.
  std::string typeName = "GstKeloTorvane";
  for (char c : p.name)
    if (g_ascii_isalnum(c)) typeName += c;
  if (GType existing = g_type_from_name(typeName.c_str())) return existing;
  // The extra entry stays zeroed and marks the end of the list for GLib.
  GEnumValue* values = g_new0(GEnumValue, p.options.size() + 1);  // kept for the process, as GLib requires
  for (size_t i = 0; i < p.options.size(); ++i) {
    // The enum's number is the option's index, not the value the plugin gets; pluginValue turns
    // one into the other.
    values[i].value = int(i);
    values[i].value_name = g_strdup(p.options[i].c_str());
    values[i].value_nick = g_strdup(p.nicks[i].c_str());
  }
  return g_enum_register_static(g_strdup(typeName.c_str()), values);
}

std::string sentence(const std::string& text) { return capitalised(text) + "."; }

}  // namespace

const char* pluginFileName() { return host::kPluginFileName; }

std::string elementPluginFolders() {
  return folderAboveThisLibrary() + G_SEARCHPATH_SEPARATOR_S + KELO_PLUGIN_INSTALL_DIR;
}

const ParamTable& elementTable() { return classTable().table; }
const std::string& elementPluginPath() { return classTable().path; }
const std::string& elementTableError() { return classTable().error; }

std::string elementPluginAdvice() {
  return std::string("put ") + host::kPluginFileName + " in one of " + classTable().choice.looked + " (or its folder in $" +
         host::kPluginPathVariable + ", or the file in $" + host::kPluginFileVariable + ")";
}

std::string unusableDescription() {
  return "No effect: " + classTable().error + ". " + sentence(elementPluginAdvice());
}

GType alphaModeType() {
  static GType type = 0;
  // One thread registers the type while others wait for g_once_init_leave to publish it.
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {int(AlphaMode::Straight), "Straight alpha (colour not multiplied by alpha)", "straight"},
        {int(AlphaMode::Premultiplied), "Premultiplied alpha (colour multiplied by alpha)", "premultiplied"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("GstKeloTorvaneAlpha", values));
  }
  return type;
}

GParamSpec* parameterSpec(const ParamEntry& p) {
  const GParamFlags flags =
      GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);
  // Names and texts stay for the process, as the class does.
  const char* name = g_intern_string(p.property.c_str());
  const char* nick = g_intern_string(p.shownName().c_str());
  const std::string words = p.words.empty() ? "The plugin's parameter \"" + p.shownName() + "\"" : p.words;
  const char* blurb = g_intern_string(words.c_str());
  if (p.isOption()) return g_param_spec_enum(name, nick, blurb, optionType(p), p.defaultOption, flags);
  if (p.isBoolean()) return g_param_spec_boolean(name, nick, blurb, p.defaultValue >= 0.5f, flags);
  // Bounds and default are rounded to the nearest integer, as a plain cast would turn 2.9999 into
  // 2.
  if (p.isInteger())
    return g_param_spec_int(name, nick, blurb, int(std::lround(p.min)), int(std::lround(p.max)),
                            int(std::lround(p.defaultValue)), flags);
  return g_param_spec_double(name, nick, blurb, p.min, p.max, p.defaultValue, flags);
}

// For an option, v is an index and the value stored at that place is sent. The index is clamped:
// with three options, 5 gives the last and -1 the first. The entry needs at least one option
// value.
float pluginValue(const ParamEntry& p, double v) {
  if (p.isOption()) return p.optionValues[size_t(std::clamp(int(v), 0, int(p.optionValues.size()) - 1))];
  return float(v);
}

double propertyDefault(const ParamEntry& p) {
  if (p.isOption()) return p.defaultOption;
  if (p.isBoolean()) return p.defaultValue >= 0.5f ? 1 : 0;
  return p.defaultValue;
}

// The GValue's own type picks the conversion, so it must be initialised. Whatever is not an enum,
// boolean or int is read as a double.
double propertyValue(const GValue* value) {
  if (G_VALUE_HOLDS_ENUM(value)) return g_value_get_enum(value);
  if (G_VALUE_HOLDS_BOOLEAN(value)) return g_value_get_boolean(value) ? 1 : 0;
  if (G_VALUE_HOLDS_INT(value)) return g_value_get_int(value);
  return g_value_get_double(value);
}

void setPropertyValue(GValue* value, double v) {
  if (G_VALUE_HOLDS_ENUM(value)) g_value_set_enum(value, int(v));
  else if (G_VALUE_HOLDS_BOOLEAN(value)) g_value_set_boolean(value, v != 0);
  else if (G_VALUE_HOLDS_INT(value)) g_value_set_int(value, int(v));
  else g_value_set_double(value, v);
}

GstClockTime bufferStreamTime(GstBaseTransform* trans, GstBuffer* buffer, const GstVideoInfo& info, GstClockTime last) {
  GstClockTime t = GST_BUFFER_PTS(buffer);
  // A timestamp outside the segment has no stream time and comes back invalid, so it takes the
  // fallback below just like a missing one.
  if (GST_CLOCK_TIME_IS_VALID(t)) t = gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, t);
  if (GST_CLOCK_TIME_IS_VALID(t)) return t;
  GstClockTime step = GST_BUFFER_DURATION(buffer);
  // At 30000/1001 frames a second the step is 1000000000 * 1001 / 30000 = 33366666 ns. A rate with
  // fps_n 0 counts as 30 frames a second.
  if (!GST_CLOCK_TIME_IS_VALID(step))
    step = info.fps_n > 0 ? gst_util_uint64_scale(GST_SECOND, guint64(info.fps_d), guint64(info.fps_n)) : GST_SECOND / 30;
  // With no earlier time to add to, the count starts at 0.
  return GST_CLOCK_TIME_IS_VALID(last) ? last + step : 0;
}

bool takePlugin(GstElement* element, host::LoadedPlugin& plugin, const std::string& path) {
  const ClassTable& c = classTable();
  // Without a table there are no parameter properties to match a plugin against, so a different
  // path is refused as well.
  if (!c.error.empty()) {
    GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND,
                      ("The element was registered without its FFGL plugin file: %s.", c.error.c_str()),
                      ("%s", elementPluginAdvice().c_str()));
    return false;
  }
  const std::string how = path == c.path ? c.choice.how : std::string("the plugin-path property");
  if (!plugin.open(path, how)) {
    // A file that did not load is posted as a resource error, any other refusal as a library
    // error.
    if (plugin.refusal() == host::LoadedPlugin::Refusal::NotLoaded)
      GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND, ("Cannot load the FFGL plugin \"%s\".", path.c_str()),
                        ("%s", sentence(plugin.error()).c_str()));
    else
      GST_ELEMENT_ERROR(element, LIBRARY, INIT, ("The FFGL plugin \"%s\" cannot be used: %s.", path.c_str(),
                                                 plugin.reason().c_str()),
                        (nullptr));
    return false;
  }
  // The properties were made from the class's table: the file must have the same.
  ParamTable found;
  std::string why;
  // The empty branch is the failure case: propertyTable must have left its reason in why, because
  // an empty why counts as success below.
  if (!propertyTable(plugin.table(), found, why)) {
  } else if (found.params.size() != c.table.params.size()) {
    why = "its parameter table differs from the one the element was made with (" + c.path + ")";
  } else {
    // Entries are compared by position and the loop stops at the first difference, so the same
    // parameters in another order do not match.
    for (size_t i = 0; i < found.params.size() && why.empty(); ++i)
      if (found.params[i].name != c.table.params[i].name || found.params[i].type != c.table.params[i].type ||
          found.params[i].options.size() != c.table.params[i].options.size())
        why = "its parameter " + found.params[i].name + " differs from the one the element was made with";
  }
  if (why.empty()) return true;
  // The file was opened above, so a mismatch closes it again before false is returned.
  plugin.close();
  GST_ELEMENT_ERROR(element, LIBRARY, INIT, ("The FFGL plugin \"%s\" cannot be used: %s.", path.c_str(), why.c_str()),
                    (nullptr));
  return false;
}

}  // namespace kgst
