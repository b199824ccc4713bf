// kelo_bench --debris-switch: the moment the debris turns on, at 160x90 (see
// debris_switch.cpp).
#pragma once
#include "host/plugin_library.h"

namespace bench {

void printDebrisSwitch(const host::PluginLibrary& lib, int runs);

}  // namespace bench
