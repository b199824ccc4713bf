// The host kit words its messages as clauses ("cannot load the plugin file
// ..."); GStreamer's messages are sentences.
#pragma once
#include <cctype>
#include <string>

namespace kgst {

inline std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace kgst
