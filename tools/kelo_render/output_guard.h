// The checks made before the first frame so that a render never destroys
// what it reads and never fails at the end for want of a place to write:
// an output naming an input, a frames folder holding the input's frames, a
// video or sheet path that is a folder.
#pragma once
#include <string>
#include <vector>

#include "tools/kelo_render/plan.h"

namespace render {

struct ReadFiles {
  std::vector<std::string> files;  // every file the render reads (pictures, video, plugin)
  std::string folder;              // the input folder, when the input names one
};

// Throws render::UsageError when an output would overwrite or remove an
// input, render::Error when an output path is a folder. Writes nothing.
void checkOutputs(const RenderPlan& plan, const ReadFiles& inputs);

// True when the two paths name the same file or folder (links followed);
// paths that do not exist yet are compared in their canonical form.
bool samePath(const std::string& a, const std::string& b);

}  // namespace render
