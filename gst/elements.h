// The plugin file's two elements, registered by gst/plugin.cpp.
#pragma once
#include <gst/gst.h>

namespace kgst {

// kelotorvane: raw RGBA or BGRA video in system memory (gst/gstkelotorvane.cpp).
bool registerKeloTorvane(GstPlugin* plugin);
// glkelotorvane: RGBA video in GL memory, in the pipeline's context (gst/glkelotorvane.cpp).
bool registerGLKeloTorvane(GstPlugin* plugin);

}  // namespace kgst
