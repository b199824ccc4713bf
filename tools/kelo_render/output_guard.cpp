/*
 * Checks the outputs of a finished plan against what the render reads, and throws at the first
 * clash, before a frame exists. checkOutputs takes the video, the contact sheet, the preview and
 * the frames folder in turn and skips those whose path is empty in the plan. samePath settles
 * whether two spellings mean one file, so a link or a roundabout path to an input is caught too.
 */
#include "tools/kelo_render/output_guard.h"

#include <filesystem>

#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/frame_set.h"

namespace render {

namespace fs = std::filesystem;

bool samePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Asking the file system only works when both paths exist. Otherwise the spellings are resolved
  // as far as they exist and compared, so "new/../a.png" still matches "a.png".
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  const fs::path ca = fs::weakly_canonical(a, ec), cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

namespace {

void refuseFileOverInput(const std::string& option, const std::string& output, const ReadFiles& inputs) {
  for (const std::string& input : inputs.files)
    if (samePath(output, input))
      throw UsageError(option + " " + output + " is an input of this render (" + input +
                       "); writing it would destroy it, so nothing was rendered: choose another file");
}

void refuseFolderPath(const std::string& what, const std::string& path) {
  std::error_code ec;
  // A trailing slash counts as a folder even when nothing exists there yet.
  if (fs::is_directory(path, ec) || (!path.empty() && path.back() == '/'))
    throw Error("cannot write the " + what + " to " + path + ": it is a folder; give a file name");
}

}  // namespace

void checkOutputs(const RenderPlan& plan, const ReadFiles& inputs) {
  if (!plan.video.empty()) {
    refuseFolderPath("video", plan.video);
    refuseFileOverInput("--video", plan.video, inputs);
  }
  if (!plan.sheetPath.empty()) {
    refuseFolderPath("contact sheet", plan.sheetPath);
    refuseFileOverInput("the contact sheet", plan.sheetPath, inputs);
  }
  if (!plan.previewPath.empty()) refuseFileOverInput("the preview", plan.previewPath, inputs);
  if (!plan.framesFolder.empty()) {
    if (!inputs.folder.empty() && samePath(plan.framesFolder, inputs.folder))
      throw UsageError("--out " + plan.framesFolder +
                       " is the input folder; its pictures would be replaced, so nothing was rendered: choose another "
                       "folder");
    // The set replaces every PREFIX<number>.png in the folder.
    const FrameSet set(plan.framesFolder, plan.prefix);
    for (const std::string& input : inputs.files) {
      const fs::path p(input);
      // Both must hold: the name fits the frame pattern and the file lies in the output folder. A
      // bare name such as "in.png" has an empty parent path, which stands for the current folder.
      if (set.isFrameName(p.filename().string()) && samePath(p.parent_path().empty() ? "." : p.parent_path().string(), plan.framesFolder))
        throw UsageError("--out " + plan.framesFolder + " holds the input " + input +
                         ", which the new frames would replace; nothing was rendered: choose another folder or --prefix");
    }
  }
}

}  // namespace render
