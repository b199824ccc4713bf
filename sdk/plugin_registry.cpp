/*
 * Holds one static record of the plugin's identity and factory. Registration fills it and the
 * getters hand out pointers into it, so a later registration changes what earlier callers see.
 */
#include "sdk/plugin_registry.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ffgl {

namespace {
struct Registry {
  FactoryFn factory = nullptr;
  FFPluginInfoRecord info{};
  FFExtendedInfoRecord extended{};
  std::string description, about;
};
void copyFixed(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  if (text) std::memcpy(field, text, std::min(size, std::strlen(text)));
}
Registry& registry() {
  // Built on the first call, so a static initialiser in another source file can register whatever
  // the initialisation order.
  static Registry r;
  return r;
}
}  // namespace

void registerPlugin(FactoryFn factory, const PluginIdentity& id) {
  Registry& r = registry();
  r.factory = factory;
  r.info = FFPluginInfoRecord{};
  r.info.apiMajor = id.apiMajor;
  r.info.apiMinor = id.apiMinor;
  // Fixed-width fields, not NUL-terminated: pad short texts with 0, cut long ones.
  copyFixed(r.info.uniqueId, sizeof r.info.uniqueId, id.uniqueId);
  copyFixed(r.info.name, sizeof r.info.name, id.name);
  r.info.pluginType = id.pluginType;
  r.description = id.description ? id.description : "";
  r.about = id.about ? id.about : "";
  r.extended = FFExtendedInfoRecord{};
  r.extended.pluginMajor = id.pluginMajor;
  r.extended.pluginMinor = id.pluginMinor;
  // Taken after both strings are assigned, since assignment may move their buffers; these pointers
  // hold until the next registration.
  r.extended.description = r.description.c_str();
  r.extended.about = r.about.c_str();
  r.extended.extendedDataSize = 0;
  r.extended.extendedData = nullptr;
}

FactoryFn pluginFactory() { return registry().factory; }
const FFPluginInfoRecord* pluginInfoRecord() { return &registry().info; }
const FFExtendedInfoRecord* extendedInfoRecord() { return &registry().extended; }

}  // namespace ffgl
