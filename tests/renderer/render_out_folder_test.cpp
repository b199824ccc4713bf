// The folder a run writes into when -o is not given, as a table: named after
// the video, else the input, else the demo, made safe for a folder name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tools/kelo_render/out_folder.h"

namespace fs = std::filesystem;

// Sets an input and a video name on fresh options and compares the folder that defaultOutFolder
// picks, one table row at a time. No rendering is done; the only thing made on disk is one folder
// with a dot in its name, removed at the end.
TEST(RenderOutFolder, EachRunGetsAFolderNamedAfterWhatItMakes) {
  const fs::path dir = fs::temp_directory_path() / ("kelo_out_folder_" + std::to_string(getpid()));
  // It has to exist: without a trailing slash, shots.v2 looks just like a file with an extension.
  fs::create_directories(dir / "shots.v2");
  struct Case {
    const char* what;
    std::string input, video;
    const char* folder;
  };
  // Traced for "my clip (1).mov": the extension goes, the blank and both brackets become
  // underscores, giving my_clip__1_, and the underscore at the end is dropped.
  const Case cases[] = {
      {"the demo", "", "", "out/demo"},
      {"a picture: its name without the extension", "photos/photo.jpg", "", "out/photo"},
      {"a video", "clip.mov", "", "out/clip"},
      {"the video made names it, before the input", "clip.mov", "renders/clip30.mp4", "out/clip30"},
      {"the video made, for the demo", "", "loop.mov", "out/loop"},
      {"a folder keeps its whole name", (dir / "shots.v2").string() + "/", "", "out/shots.v2"},
      {"a folder without its slash", (dir / "shots.v2").string(), "", "out/shots.v2"},
      {"a pattern: the text before its numbering", "takes/take_%04d.png", "", "out/take"},
      {"a pattern of hashes", "take####.png", "", "out/take"},
      {"a wildcard alone", "*.png", "", "out/frames"},
      {"other characters made safe", "my clip (1).mov", "", "out/my_clip__1"},
      {"a hidden name loses its dot", ".secret.png", "", "out/secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    render::Options o;
    o.input = c.input;
    o.mp4 = c.video;
    EXPECT_EQ(render::defaultOutFolder(o), c.folder);
  }
  fs::remove_all(dir);
}
