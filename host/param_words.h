// What each of Kelo Torvane's parameters does, in a few words. The binary
// interface carries no per-parameter description, so the tools that show one
// (kelo_render --list-params, the GStreamer element's property blurbs) read
// it here, by the plugin's name and the parameter's name.
#pragma once
#include <string>

namespace host {

// The words for `param` ("Render_Scale") of the plugin named `plugin`
// ("Kelo Torvane"); empty when there are none.
std::string parameterWords(const std::string& plugin, const std::string& param);

}  // namespace host
