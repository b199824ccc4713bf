// The plugin's identity and factory, registered when the library loads.
#include "effects/torvane/visk_torvane.h"
#include "sdk/plugin_registry.h"

namespace {

FFResult createTorvane(CFFGLPlugin** instance) {
  *instance = new VISK_Torvane();
  return FF_SUCCESS;
}

const ffgl::PluginRegistration kRegistration(createTorvane,
                                             ffgl::PluginIdentity{
                                                 "QX27",          // unique identifier
                                                 "Kelo Torvane",  // display name
                                                 FF_EFFECT,
                                                 2, 1,  // FFGL API 2.1
                                                 KELO_VERSION_MAJOR, KELO_VERSION_MINOR,  // the release's version
                                                 "",    // description
                                                 "",    // about
                                             });

}  // namespace
