#include "tools/kelo_render/out_folder.h"

#include <cctype>
#include <filesystem>

namespace render {

namespace {

// The last name in a path, whether or not it ends in '/'.
std::string lastName(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  if (p.filename().empty()) p = p.parent_path();
  return p.filename().string();
}

std::string folderName(std::string name) {
  const size_t pattern = name.find_first_of("%#*?");
  if (pattern != std::string::npos) name.erase(pattern);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  while (!name.empty() && (name.back() == '_' || name.back() == '-' || name.back() == '.')) name.pop_back();
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  return name.empty() ? "frames" : name;
}

}  // namespace

std::string defaultOutFolder(const Options& o) {
  std::string name = "demo";
  if (!o.mp4.empty()) {
    name = std::filesystem::path(lastName(o.mp4)).stem().string();
  } else if (!o.input.empty()) {
    const std::string last = lastName(o.input);
    // A picture or a video loses its extension; a folder keeps its whole name.
    std::error_code ec;
    name = std::filesystem::is_directory(o.input, ec) ? last : std::filesystem::path(last).stem().string();
  }
  return (std::filesystem::path(kOutRoot) / folderName(name)).string();
}

}  // namespace render
