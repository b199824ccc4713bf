// Numbered PNG frames written as one set. The frames of a run go to a hidden
// folder beside them and move into place together once the run is over, and
// the frames of an earlier run with the same prefix that the new set does not
// replace are removed then: the folder never mixes two runs, and a run that
// fails leaves the earlier set as it was.
#pragma once
#include <string>
#include <vector>

namespace render {

class FrameSet {
 public:
  // `folder` must exist and be writable.
  FrameSet(std::string folder, std::string prefix);
  ~FrameSet();  // an uncommitted set is discarded
  FrameSet(const FrameSet&) = delete;
  FrameSet& operator=(const FrameSet&) = delete;

  // Where frame file `name` is written while the run lasts. Throws render::Error
  // when the hidden folder cannot be made.
  std::string stagingPath(const std::string& name);
  // Moves the staged frames into the folder and removes the earlier run's
  // frames that were not replaced. Returns their count.
  size_t commit();

  // True for a name this set owns: prefix, digits, ".png".
  bool isFrameName(const std::string& name) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_, prefix_, staging_;
  std::vector<std::string> names_;
};

}  // namespace render
