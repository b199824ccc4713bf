#include "tools/kelo_render/renderer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "host/gl_context.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tools/kelo_render/demo_scene.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/params.h"
#include "tools/kelo_render/progress.h"
#include "tools/kelo_render/sheet.h"
#include "tools/kelo_render/sources.h"
#include "tools/kelo_render/stdout_capture.h"
#include "tools/kelo_render/subprocess.h"

namespace render {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_interrupted{false};
std::vector<std::string> g_pluginLog;

void onSignal(int) { g_interrupted = true; }
void FFGL_CALL collectLog(const char* line) {
  if (line) g_pluginLog.emplace_back(line);
}

std::string absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string fpsText(double fps) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", fps);
  return buf;
}

// A folder this run made: removed again if the run fails and leaves it empty.
class MadeFolder {
 public:
  ~MadeFolder() {
    std::error_code ec;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
  }
  void add(const fs::path& p) { made_.push_back(p); }
  void keep() { made_.clear(); }

 private:
  std::vector<fs::path> made_;
};

// Makes the folder (noting in `made` each level it creates) and checks that a
// file can be written in it.
void prepareFolder(const std::string& folder, const char* what, MadeFolder& made) {
  std::error_code ec;
  std::vector<fs::path> missing;
  for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  fs::create_directories(folder, ec);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (fs::is_directory(*it)) made.add(*it);
  if (ec || !fs::is_directory(folder))
    throw Error(std::string("cannot create ") + what + " " + folder + ": " +
                (ec ? ec.message() : std::string("a file of that name is in the way")));
  PendingFile probe((fs::path(folder) / ".kelo_render_probe").string());
  FILE* f = std::fopen(probe.tempPath().c_str(), "wb");
  if (!f) throw Error(std::string(what) + " " + folder + " is not writable: " + std::strerror(errno));
  std::fclose(f);
}

std::string safeFileName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  return name;
}

// The plugin loaded the way a host does: dlopen, FF_INITIALISE_V2, identity checked.
struct LoadedPlugin {
  host::PluginLibrary library;
  std::string path, name;

  ~LoadedPlugin() {
    if (library.loaded()) {
      library.setLogCallback(nullptr);
      library.callU32(FF_DEINITIALISE);
    }
  }

  void load(const std::string& file) {
    path = file;
    std::error_code ec;
    if (!fs::exists(file, ec)) throw Error("plugin not found: " + file);
    // dlopen searches the library path for a bare name; a file name here means a file.
    const std::string where = file.find('/') == std::string::npos ? "./" + file : file;
    if (!library.load(where)) {
      const std::string why = library.error();
      if (why.find("no plugMain") != std::string::npos) throw Error(file + " is not an FFGL plugin (it has no plugMain)");
      throw Error(file + " is not an FFGL plugin: " + why);
    }
    library.setLogCallback(collectLog);
    if (library.callU32(FF_INITIALISE_V2) != FF_SUCCESS) throw Error(file + ": the plugin refused to initialise");
    const FFPluginInfoRecord* info = library.info();
    if (!info) throw Error(file + " is not an FFGL plugin (no plugin information)");
    name.assign(info->name, strnlen(info->name, sizeof info->name));
    if (info->apiMajor < 2)
      throw Error(file + " is an FFGL " + std::to_string(info->apiMajor) + "." + std::to_string(info->apiMinor) +
                  " plugin; only FFGL 2 plugins are supported");
    if (info->pluginType != FF_EFFECT && info->pluginType != FF_SOURCE)
      throw Error(file + " (" + name + ") is a mixer; only effect and source plugins take one input");
  }
};

// The reasons a failed instantiation gave: lines sent to the host's log
// function (other plugins) and lines written to standard output (ours).
std::string instantiationError(uint32_t w, uint32_t h, const std::string& printed) {
  std::string message = "the plugin failed to instantiate at " + sizeText(w, h);
  std::vector<std::string> reasons = g_pluginLog;
  size_t start = 0;
  while (start < printed.size()) {
    size_t end = printed.find('\n', start);
    if (end == std::string::npos) end = printed.size();
    if (end > start) reasons.push_back(printed.substr(start, end - start));
    start = end + 1;
  }
  if (reasons.empty()) return message + " (it logged no reason)";
  for (const std::string& line : reasons) message += "\n  " + line;
  return message;
}

// One plugin instance and the parameter values it was given.
struct Slot {
  std::unique_ptr<host::HostSession> session;
  std::string label;
};

}  // namespace

bool interrupted() { return g_interrupted; }

void installSignalHandlers() {
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);
}

std::string defaultPluginPath() {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    const fs::path installed = fs::path(std::string(exe, size_t(n))).parent_path().parent_path() / "plugin" / "KeloTorvane.so";
    std::error_code ec;
    if (fs::exists(installed, ec)) return installed.string();
  }
  return KELO_DEFAULT_PLUGIN;
}

int run(const Options& o) {
  // Before the plugin is loaded: its clock follows the host time we send.
  setenv("FX_DEMO_CLOCK", "1", 1);

  LoadedPlugin plugin;
  plugin.load(o.plugin.empty() ? defaultPluginPath() : o.plugin);
  const ParamTable table = ParamTable::fromPlugin(plugin.library);
  if (o.listParams) {
    std::printf("%s (%s): %zu parameters\n%s", plugin.name.c_str(), plugin.path.c_str(), table.params().size(),
                table.listing().c_str());
    return 0;
  }

  // Parameters first: a typo costs nothing.
  std::vector<ParamValue> settings;
  for (const std::string& s : o.sets) settings.push_back(table.parseAssignment(s));
  if (o.input.empty()) {
    // The demo scene's own settings, where neither --set nor --sheet names the parameter.
    std::vector<ParamValue> demo;
    for (const std::string& s : demoSceneSettings()) {
      if (!table.find(s.substr(0, s.find('=')))) continue;  // another plugin without it
      const ParamValue v = table.parseAssignment(s);
      bool named = !o.sheet.empty() && table.find(o.sheet) && table.find(o.sheet)->index == v.index;
      for (const ParamValue& mine : settings) named = named || mine.index == v.index;
      if (!named) demo.push_back(v);
    }
    settings.insert(settings.begin(), demo.begin(), demo.end());
  }
  std::vector<ParamValue> sheetValues;
  const ParamInfo* sheetParam = nullptr;
  if (!o.sheet.empty()) {
    sheetParam = &table.require(o.sheet);
    for (const ParamValue& s : settings)
      if (s.index == sheetParam->index)
        throw UsageError("--set " + sheetParam->shownName() + " and --sheet " + o.sheet + " name the same parameter");
    sheetValues = table.sheetValues(*sheetParam, o.sheetSteps);
  }

  // The input, and what follows from it.
  std::unique_ptr<FrameSource> source = openSource(o.input);
  const bool sheet = sheetParam != nullptr;
  uint32_t width = o.width, height = o.height;
  if (width == 0) {
    width = source->width() ? source->width() : 960;
    height = source->height() ? source->height() : 540;
    if (sheet && width > 480) {  // sheet tiles: at most 480 wide unless --size says otherwise
      height = std::max<uint32_t>(16, uint32_t(std::lround(height * 480.0 / width)));
      width = 480;
    }
    if (width > 8192 || height > 8192)
      throw UsageError("the input is " + sizeText(width, height) + "; give --size (at most 8192x8192)");
  }
  const double fps = o.fps > 0.0 ? o.fps : source->fps().value_or(30.0);
  int frames = o.frames;
  if (frames == 0) {
    if (source->frameCount()) frames = *source->frameCount();
    else if (o.input.empty()) frames = int(std::lround(kDemoLoopSeconds * fps));
    else if (source->fps()) frames = INT_MAX;  // a video of unknown length: to its end
    else frames = 30;
    if (sheet) frames = std::min(frames, 30);
  }
  if (source->frameCount()) frames = std::min(frames, *source->frameCount());

  const bool writeFrames = !sheet && o.writeFrames;
  MadeFolder madeFolders;
  if (writeFrames || sheet) prepareFolder(o.outDir, "output folder", madeFolders);
  std::unique_ptr<PendingFile> mp4File;
  if (!o.mp4.empty()) {
    const fs::path parent = fs::path(o.mp4).parent_path();
    prepareFolder(parent.empty() ? "." : parent.string(), "folder", madeFolders);
    mp4File = std::make_unique<PendingFile>(o.mp4);
  }

  host::GLContext context;
  if (!context.create())
    throw Error("no OpenGL 4.1 core context: " + context.error() + " (Mesa's EGL and llvmpipe are needed; scripts/setup.sh installs them)");

  // One instance, or one per sheet value, each with the --set values.
  std::vector<Slot> slots;
  const size_t count = sheet ? sheetValues.size() : 1;
  for (size_t i = 0; i < count; ++i) {
    Slot slot;
    slot.session = std::make_unique<host::HostSession>(plugin.library);
    g_pluginLog.clear();
    StdoutCapture printed;
    const bool opened = slot.session->open(width, height);
    const std::string text = printed.finish();
    if (!opened) throw Error(instantiationError(width, height, text));
    std::fputs(text.c_str(), stdout);  // a plugin's chatter on success still shows
    std::vector<ParamValue> values = settings;
    if (sheet) {
      values.push_back(sheetValues[i]);
      slot.label = sheetParam->shownName() + " = " + sheetValues[i].label;
    }
    for (const ParamValue& v : values)
      if (plugin.library.setParameter(slot.session->instance(), v.index, v.value) != FF_SUCCESS)
        throw Error("the plugin refused " + table.params()[v.index].shownName() + " = " + v.label);
    slots.push_back(std::move(slot));
  }

  const int totalShown = frames == INT_MAX ? 0 : frames;
  std::printf("kelo_render: %s -> %s, %s%s frames at %s fps, through %s\n", source->describe().c_str(),
              sizeText(width, height).c_str(), totalShown ? "" : "all ",
              totalShown ? std::to_string(frames).c_str() : "", fpsText(fps).c_str(), plugin.name.c_str());
  if (sheet)
    std::printf("contact sheet of %s: %zu values, frame %d\n", sheetParam->shownName().c_str(), sheetValues.size(),
                frames);
  std::fflush(stdout);

  Subprocess encoder;
  if (mp4File) {
    encoder.start({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                   sizeText(width, height), "-r", fpsText(fps), "-i", "-", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                   "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-movflags", "+faststart", "-f", "mp4",
                   mp4File->tempPath()},
                  Subprocess::Direction::WriteStdin);
  }

  const bool showProgress = o.progress == Options::Progress::Always ||
                            (o.progress == Options::Progress::Auto && isatty(STDOUT_FILENO));
  ProgressBar bar(stdout, totalShown, showProgress && frames > 1);
  const int digits = std::max(4, int(std::to_string(totalShown ? frames : 9999).size()));
  const auto started = std::chrono::steady_clock::now();
  source->begin(frames == INT_MAX ? 1000000 : frames, fps, width, height);

  host::InputTexture input;
  Image picture;
  std::vector<Image> lastFrames(slots.size());
  std::string firstFrame, lastFrame, stateWarning;
  int rendered = 0;
  while (rendered < frames && source->next(picture)) {
    if (interrupted()) throw Error("interrupted");
    flipRows(picture);  // GL rows go bottom up
    input.upload(picture.width, picture.height, picture.rgba);
    const double hostTime = double(rendered + 1) / fps;
    for (size_t s = 0; s < slots.size(); ++s) {
      host::HostSession& session = *slots[s].session;
      if (session.process(&input, hostTime) != FF_SUCCESS)
        throw Error("the plugin failed to render frame " + std::to_string(rendered + 1));
      if (stateWarning.empty() && !session.violations().empty()) {
        stateWarning = session.violationText();
        std::fprintf(stderr, "kelo_render: warning: the plugin left the GL state changed: %s\n", stateWarning.c_str());
      }
      Image& out = lastFrames[s];  // read back every frame: a source may end before `frames`
      out.width = width;
      out.height = height;
      out.rgba = session.output().read();
      flipRows(out);
    }
    ++rendered;
    if (!sheet) {
      Image& frame = lastFrames[0];
      if (encoder.running()) {
        Image flat = frame;
        flattenOver(flat, 0, 0, 0);
        if (!encoder.write(flat.rgba.data(), flat.rgba.size()))
          throw Error("ffmpeg stopped while encoding " + o.mp4 + ":\n  " + encoder.errorText());
      }
      if (writeFrames) {
        std::string number = std::to_string(rendered);
        number.insert(0, size_t(std::max(0, digits - int(number.size()))), '0');
        const std::string path = (fs::path(o.outDir) / (o.prefix + number + ".png")).string();
        unpremultiply(frame);
        writePng(path, frame);
        if (firstFrame.empty()) firstFrame = path;
        lastFrame = path;
      }
    }
    bar.update(rendered);
  }
  bar.finish();
  if (rendered == 0) throw Error("the input gave no frames");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (sheet) {
    std::vector<SheetTile> tiles;
    for (size_t s = 0; s < slots.size(); ++s) tiles.push_back(SheetTile{slots[s].label, std::move(lastFrames[s])});
    const std::string path =
        (fs::path(o.outDir) / ("sheet_" + safeFileName(sheetParam->name.empty() ? o.sheet : sheetParam->name) + ".png"))
            .string();
    writePng(path, composeSheet(tiles));
    std::printf("contact sheet: %s (%zu tiles, frame %d)\n", absolute(path).c_str(), tiles.size(), rendered);
  }
  if (writeFrames) {
    std::printf("frames: %s", absolute(firstFrame).c_str());
    if (rendered > 1) std::printf(" ... %s", fs::path(lastFrame).filename().c_str());
    std::printf(" (%d)\n", rendered);
  }
  if (mp4File) {
    const int status = encoder.finish();
    if (status != 0) throw Error("ffmpeg failed to encode " + o.mp4 + " (exit " + std::to_string(status) + "):\n  " + encoder.errorText());
    mp4File->commit();
    std::printf("video:  %s\n", absolute(o.mp4).c_str());
  }
  madeFolders.keep();
  std::printf("%d frames in %.1f s (%.1f frames per second)\n", rendered, seconds, rendered / std::max(seconds, 1e-6));
  return 0;
}

}  // namespace render
