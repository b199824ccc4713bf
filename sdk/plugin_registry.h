// The plugin's identity and instance factory, registered once when the library
// loads (a static initialiser in plugin/), read by plugMain.
#pragma once
#include <cstdint>

#include "sdk/ffgl_abi.h"

class CFFGLPlugin;

namespace ffgl {

using FactoryFn = FFResult (*)(CFFGLPlugin** instance);

struct PluginIdentity {
  const char* uniqueId;  // four characters
  const char* name;      // at most 16 characters reach the host
  uint32_t pluginType;
  uint32_t apiMajor, apiMinor;
  uint32_t pluginMajor, pluginMinor;
  const char* description;
  const char* about;
};

// Registers (or replaces) the identity and the factory.
void registerPlugin(FactoryFn factory, const PluginIdentity& identity);

struct PluginRegistration {
  PluginRegistration(FactoryFn factory, const PluginIdentity& identity) { registerPlugin(factory, identity); }
};

FactoryFn pluginFactory();
const FFPluginInfoRecord* pluginInfoRecord();
const FFExtendedInfoRecord* extendedInfoRecord();

}  // namespace ffgl
