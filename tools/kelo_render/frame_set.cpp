/*
 * Stages a run's frames in a hidden subfolder and moves them into the target folder at the end.
 * Callers ask stagingPath for each file, write it there, then call commit once all are written;
 * destroying the object before that deletes the staged files.
 */
#include "tools/kelo_render/frame_set.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>

#include "tools/kelo_render/errors.h"

namespace render {

namespace fs = std::filesystem;

FrameSet::FrameSet(std::string folder, std::string prefix) : folder_(std::move(folder)), prefix_(std::move(prefix)) {}

FrameSet::~FrameSet() {
  std::error_code ec;
  if (!staging_.empty()) fs::remove_all(staging_, ec);
}

bool FrameSet::isFrameName(const std::string& name) const {
  // Needs at least one digit between prefix and ending: with prefix "f_", "f_0001.png" matches but
  // "f_.png" does not.
  if (name.size() <= prefix_.size() + 4 || name.compare(0, prefix_.size(), prefix_) != 0 ||
      name.compare(name.size() - 4, 4, ".png") != 0)
    return false;
  for (size_t i = prefix_.size(); i < name.size() - 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::string FrameSet::stagingPath(const std::string& name) {
  if (staging_.empty()) {
    // Lies inside the target folder so that commit's renames stay on one filesystem. The process
    // id keeps simultaneous runs apart.
    const fs::path dir = fs::path(folder_) / (".kelo_render-" + std::to_string(getpid()) + ".frames");
    std::error_code ec;
    // Clears a leftover folder of the same name, because create_directory returns false for one
    // that exists.
    fs::remove_all(dir, ec);
    if (!fs::create_directory(dir, ec)) throw Error("cannot write frames into " + folder_ + ": " + ec.message());
    staging_ = dir.string();
  }
  // commit renames each recorded name once, so a name should be requested once and its file must
  // exist by then.
  names_.push_back(name);
  return (fs::path(staging_) / name).string();
}

size_t FrameSet::commit() {
  std::error_code ec;
  const std::set<std::string> fresh(names_.begin(), names_.end());
  for (const std::string& name : names_) {
    fs::rename(fs::path(staging_) / name, fs::path(folder_) / name, ec);
    if (ec) throw Error("cannot move frame " + name + " into " + folder_ + ": " + ec.message());
  }
  size_t stale = 0;
  // Paths are gathered first so that nothing is deleted while the folder is being walked.
  std::vector<fs::path> old;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (isFrameName(name) && !fresh.count(name) && entry.is_regular_file(ec)) old.push_back(entry.path());
  }
  for (const fs::path& p : old) stale += fs::remove(p, ec) ? 1 : 0;
  fs::remove_all(staging_, ec);
  staging_.clear();
  names_.clear();
  return stale;
}

}  // namespace render
