/*
 * Carries out one command line from the chosen plugin to the finished files. run opens the plugin,
 * checks the parameters, opens the source and has the plan made; execute then makes the folders,
 * the GL context and the plugin instances, and feeds each source frame through every instance.
 * Finished frames go to the encoder and to a staged frame set, and reach their final names by a
 * commit near the end. Errors travel as exceptions, so the destructors of the locals do the
 * clearing up. A signal only sets a flag, which the frame loop reads between frames.
 */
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
#include <map>
#include <memory>
#include <vector>

#include "host/gl_context.h"
#include "host/host_session.h"
#include "host/loaded_plugin.h"
#include "host/plugin_file.h"
#include "tools/kelo_render/automation.h"
#include "tools/kelo_render/crossfade.h"
#include "tools/kelo_render/demo_scene.h"
#include "tools/kelo_render/encoder.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/frame_set.h"
#include "tools/kelo_render/output_guard.h"
#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/params.h"
#include "tools/kelo_render/plan.h"
#include "tools/kelo_render/progress.h"
#include "tools/kelo_render/sheet.h"
#include "tools/kelo_render/sources.h"
#include "tools/kelo_render/stdout_capture.h"
#include "tools/kelo_render/subprocess.h"

namespace render {

namespace fs = std::filesystem;

namespace {

// Set by the signal handler and never cleared here: once interrupted, the process stays
// interrupted.
std::atomic<bool> g_interrupted{false};
// Filled by the plugin's log callback, which has no context argument; execute empties it before
// each instance is opened, so a failure quotes that instance's lines only.
std::vector<std::string> g_pluginLog;

void onSignal(int) { g_interrupted = true; }
void FFGL_CALL collectLog(const char* line) {
  if (line) g_pluginLog.emplace_back(line);
}

// For messages only. The path is tidied as text, without following symbolic links, and given back
// unchanged when the current folder cannot be read.
std::string absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// A folder this run made: removed again if the run fails and leaves it empty.
class MadeFolder {
 public:
  ~MadeFolder() {
    std::error_code ec;
    // Newest first: prepareFolder adds outer folders before inner ones, and an outer folder is
    // empty only once the inner one has gone. A folder with anything in it stays, and errors are
    // ignored because a destructor must not throw.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
  }
  void add(const fs::path& p) { made_.push_back(p); }
  // Forgets the folders, so the destructor removes none of them; called once the outputs are in
  // place.
  void keep() { made_.clear(); }

 private:
  std::vector<fs::path> made_;
};

// Makes the folder (noting in `made` each level it creates) and checks that a
// file can be written in it.
void prepareFolder(const std::string& folder, const char* what, MadeFolder& made) {
  std::error_code ec;
  std::vector<fs::path> missing;
  // Climbs to the nearest folder that exists, before anything is created, since afterwards new and
  // old levels look alike. With "out" present, "out/a/b" notes "out/a/b" and then "out/a". A
  // relative path ends at the empty path; the root is its own parent, hence the break below.
  for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  fs::create_directories(folder, ec);
  // Outermost first, the order MadeFolder relies on. Levels are noted even when a deeper one
  // failed, so a half-made path is cleared up when the error below is thrown.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (fs::is_directory(*it)) made.add(*it);
  if (ec || !fs::is_directory(folder))
    throw Error(std::string("cannot create ") + what + " " + folder + ": " +
                (ec ? ec.message() : std::string("a file of that name is in the way")));
  // Creating an existing folder succeeds even where writing is forbidden, so only opening a file
  // proves it. The probe is never committed.
  PendingFile probe((fs::path(folder) / ".kelo_render_probe").string());
  FILE* f = std::fopen(probe.tempPath().c_str(), "wb");
  if (!f) throw Error(std::string(what) + " " + folder + " is not writable: " + std::strerror(errno));
  std::fclose(f);
}

// The reasons a failed instantiation gave: lines sent to the host's log
// function (other plugins) and lines written to standard output (ours).
std::string instantiationError(const std::string& refusal, const std::string& printed) {
  std::string message = refusal;
  std::vector<std::string> reasons = g_pluginLog;
  size_t start = 0;
  // Splits at newlines, drops empty lines and keeps a last line that has no newline: "a\n\nb" adds
  // "a" and "b", after the lines from the log function.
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
  // With SIGPIPE ignored, writing to an ffmpeg that has exited fails as an ordinary write error
  // instead of ending this process, and the encoder's own message can be reported.
  std::signal(SIGPIPE, SIG_IGN);
}

host::PluginChoice choosePlugin(const std::string& given) {
  host::PluginSearch search = host::PluginSearch::fromEnvironment();
  search.given = given;
  search.givenHow = "--plugin";
  // Installed: <prefix>/bin/kelo_render finds <prefix>/<libdir>/kelotorvane;
  // in a build tree, the tree's own file.
  search.hostFolders.push_back({(fs::path(host::thisModuleFolder()) / KELO_PLUGIN_FROM_BINDIR).lexically_normal().string(),
                                "installed beside the program"});
  search.hostFolders.push_back({fs::path(KELO_DEFAULT_PLUGIN).parent_path().string(), "the build tree's"});
  return host::choosePluginFile(search);
}

std::string defaultPluginPath() {
  const host::PluginChoice choice = choosePlugin("");
  // Falls back to the path set at build time when the search finds nothing, so a result does not
  // prove that the file exists.
  return choice.found() ? choice.path : std::string(KELO_DEFAULT_PLUGIN);
}

namespace {

// Everything the execution needs that the plan does not hold.
struct Prepared {
  // Declared first, so destroyed last. The instances live in execute's slots and are gone before
  // this is.
  host::LoadedPlugin plugin;
  ParamTable table;
  std::vector<ParamValue> settings;       // --set, in order
  std::vector<Automation> automations;    // --set with keys over time
  std::optional<double> bpm;              // --bpm
  // Null without --sheet; execute reads it only when the plan asks for a sheet.
  const ParamInfo* sheetParam = nullptr;  // --sheet
  std::vector<ParamValue> sheetValues;
  std::unique_ptr<FrameSource> source;
};

// Renders what the plan says: instances opened, the source's frames fed at
// the plan's host times, frames read back and written.
int execute(const RenderPlan& plan, Prepared& p, bool showProgress) {
  FrameSource& source = *p.source;
  ReadFiles inputs{source.files(), source.folder()};
  // The plugin's file counts as an input too, so the check of the outputs knows of it. The check
  // comes before any folder or file is made.
  inputs.files.push_back(p.plugin.path());
  checkOutputs(plan, inputs);
  // Declared before videoFile and frameSet, so destroyed after them: folders are tested for
  // emptiness when those two have finished with them.
  MadeFolder madeFolders;
  if (!plan.framesFolder.empty()) prepareFolder(plan.framesFolder, "output folder", madeFolders);
  if (!plan.sheetPath.empty()) prepareFolder(fs::path(plan.sheetPath).parent_path().string(), "output folder", madeFolders);
  if (!plan.previewPath.empty()) prepareFolder(fs::path(plan.previewPath).parent_path().string(), "output folder", madeFolders);
  std::unique_ptr<PendingFile> videoFile;
  if (!plan.video.empty()) {
    const fs::path parent = fs::path(plan.video).parent_path();
    // A bare file name has an empty parent path, which means the current folder.
    prepareFolder(parent.empty() ? "." : parent.string(), "folder", madeFolders);
    videoFile = std::make_unique<PendingFile>(plan.video);
    FILE* f = std::fopen(videoFile->tempPath().c_str(), "wb");  // found now, not after the last frame
    if (!f) throw Error("cannot write the video " + plan.video + ": " + std::strerror(errno));
    std::fclose(f);
  }
  FrameSet frameSet(plan.framesFolder, plan.prefix);

  // Must outlive the instances and the input texture, which are declared later and so destroyed
  // earlier, also when an exception leaves this function.
  host::GLContext context;
  if (!context.create())
    throw Error("no OpenGL 4.1 core context: " + context.error() + " (Mesa's EGL and llvmpipe are needed; scripts/setup.sh installs them)");

  // One instance, or one per sheet value, each with the --set values.
  std::vector<Slot> slots;
  const size_t count = plan.sheet ? p.sheetValues.size() : 1;
  for (size_t i = 0; i < count; ++i) {
    Slot slot;
    slot.session = std::make_unique<host::HostSession>(p.plugin.library(), host::StatePolicy::PutBack);
    g_pluginLog.clear();
    // Catches what the plugin prints while it opens, so a refusal can be explained with it. finish
    // comes before anything of our own is printed.
    StdoutCapture printed;
    const bool opened = slot.session->open(plan.width, plan.height);
    const std::string text = printed.finish();
    if (!opened) throw Error(instantiationError(slot.session->error(), text));
    std::fputs(text.c_str(), stdout);  // a plugin's chatter on success still shows
    std::vector<ParamValue> values = p.settings;
    if (plan.sheet) {
      values.push_back(p.sheetValues[i]);
      slot.label = p.sheetParam->shownName() + " = " + p.sheetValues[i].label;
    }
    // These fixed values are set once per instance. The sheet's value comes last and cannot clash
    // with an earlier one, because run refuses a parameter named by both.
    for (const ParamValue& v : values)
      if (p.plugin.library().setParameter(slot.session->instance(), v.index, v.value) != FF_SUCCESS)
        throw Error("the plugin refused " + p.table.params()[v.index].shownName() + " = " + v.label);
    slots.push_back(std::move(slot));
  }

  // 0 stands for an unknown length, which turns the wording to "all frames" and leaves the sound
  // out below.
  const int totalShown = plan.knownFrames();
  std::printf("kelo_render: %s -> %s, %s%s frames at %s fps, through %s\n", source.describe().c_str(),
              sizeText(plan.width, plan.height).c_str(), totalShown ? "" : "all ",
              totalShown ? std::to_string(plan.frames).c_str() : "", plan.rate.text().c_str(), p.plugin.name().c_str());
  if (plan.loopFrames)
    std::printf("loop: %d more frames rendered past the end and crossfaded into the start\n", plan.loopFrames);
  if (plan.sheet)
    std::printf("contact sheet of %s: %zu values, frame %d\n", p.sheetParam->shownName().c_str(), p.sheetValues.size(),
                plan.frames);
  std::fflush(stdout);

  Subprocess encoder;
  const bool straightAlpha = codecInfo(plan.videoOptions.codec).alpha;
  if (videoFile) {
    EncodeJob job;
    job.path = videoFile->tempPath();
    job.container = containerFor(plan.video);
    job.width = plan.width;
    job.height = plan.height;
    job.rate = plan.rate;
    job.video = plan.videoOptions;
    // Sound is cut to the length of the pictures, so that length must be known: 150 frames at 25
    // per second take 6 s of sound from plan.start.
    if (plan.audio && source.hasAudio() && totalShown && plan.loopFrames == 0) {
      job.audioFrom = source.files().front();
      job.audioStart = plan.start;
      job.audioDuration = double(plan.frames) / plan.fps();
    } else if (plan.audio && source.hasAudio() && plan.loopFrames) {
      std::printf("the looped video has no sound: a crossfaded loop does not carry the input's\n");
    }
    encoder.start(encoderCommand(job), Subprocess::Direction::WriteStdin);
  }

  // With --loop this exceeds the frames written: 100 frames and 10 loop frames mean 110 rendered.
  // For an unknown length it is INT_MAX, and the source's end stops the loop.
  const int toRender = plan.renderedFrames();
  // A total of 0 gives a count without a bar; a single frame gets no progress display.
  ProgressBar bar(stdout, plan.knownFrames() ? toRender : 0, showProgress && toRender > 1);
  // Taken before the source begins, so its start-up counts in the time reported.
  const auto started = std::chrono::steady_clock::now();
  source.begin(plan);

  // One output frame: into the video and the frame set, in order.
  std::string firstFrame, lastFrame;
  int written = 0;
  auto emit = [&](int number, Image& frame) {
    ++written;
    if (encoder.running()) {
      // Works on a copy, because the frame set below needs the premultiplied pixels again. A codec
      // with alpha gets straight colour; for the others the picture is laid over black.
      Image flat = frame;
      if (straightAlpha) unpremultiply(flat);
      else flattenOver(flat, 0, 0, 0);
      if (!encoder.write(flat.rgba.data(), flat.rgba.size()))
        throw Error("ffmpeg stopped while encoding " + plan.video + ":\n  " + encoder.errorText());
    }
    if (!plan.framesFolder.empty()) {
      unpremultiply(frame);
      // Goes to a staging path; the final name holds this picture only after frameSet.commit, so a
      // run that throws earlier has not committed it.
      writePng(frameSet.stagingPath(plan.frameName(number)), frame);
      if (firstFrame.empty()) firstFrame = plan.framePath(number);
      lastFrame = plan.framePath(number);
    }
  };

  host::InputTexture input;
  Image picture;
  std::vector<Image> lastFrames(slots.size());
  std::string stateWarning;
  Crossfade crossfade(plan.frames, plan.loopFrames);
  int rendered = 0;
  // next is asked last, so no frame is drawn from the source after the count is reached or a
  // signal has come.
  while (rendered < toRender && !interrupted() && source.next(picture)) {
    flipRows(picture);  // GL rows go bottom up
    input.upload(picture.width, picture.height, picture.rgba);
    // The two clocks differ by one step: at 25 frames per second with clipStart 0, frame 50 has
    // host time 2.04 s and clip time 2.00 s.
    const double hostTime = plan.hostTime(rendered), clipTime = plan.clipTime(rendered);
    for (size_t s = 0; s < slots.size(); ++s) {
      host::HostSession& session = *slots[s].session;
      // Keyed values and the beat are set before process, so the frame is drawn with the values of
      // its own clip time.
      if (!applyAutomation(p.plugin.library(), session.instance(), p.automations, p.bpm, clipTime))
        throw Error("the plugin refused a --set value or the beat information at frame " + std::to_string(rendered + 1));
      if (session.process(&input, hostTime) != FF_SUCCESS)
        throw Error("the plugin failed to render frame " + std::to_string(rendered + 1));
      // Reported once per run: the text kept from the first violation silences later ones, from
      // other instances too.
      if (stateWarning.empty() && !session.firstViolation().empty()) {
        stateWarning = session.firstViolation();
        std::fprintf(stderr, "kelo_render: warning: the plugin left the GL state changed: %s\n", stateWarning.c_str());
      }
      Image& out = lastFrames[s];  // read back every frame: a source may end before the plan's count
      out.width = plan.width;
      out.height = plan.height;
      out.rgba = session.output().read();
      flipRows(out);
    }
    // Sheets and previews emit nothing here, so `written` stays 0 for them; their picture is taken
    // from lastFrames after the loop. take gets the index before it is increased, counting from 0.
    if (!plan.sheet && plan.previewPath.empty())
      for (auto& [number, frame] : crossfade.take(rendered, lastFrames[0])) emit(number, frame);
    ++rendered;
    bar.update(rendered);
  }
  bar.finish();
  // Stopped by Ctrl-C: the frames rendered so far are this run's set.
  if (interrupted()) {
    // Only the frame set is kept after an interruption. The video is neither finished nor
    // committed.
    if (written > 0 && !plan.framesFolder.empty()) frameSet.commit();
    throw Error("interrupted");
  }
  if (rendered == 0) throw Error("the input gave no frames");
  // A damaged or truncated video: said with the counts once the outputs are written.
  const int missing = plan.frames != kUntilSourceEnds && rendered < toRender ? toRender - rendered : 0;
  std::string shortfall;
  if (missing > 0)
    shortfall = "the input ended after " + std::to_string(rendered) + " of " + std::to_string(toRender) +
                " frames (" + std::to_string(missing) + " missing)";
  if (source.decodeErrors() > 0)
    shortfall += (shortfall.empty() ? "ffmpeg" : "; ffmpeg") + std::string(" reported ") +
                 std::to_string(source.decodeErrors()) + " decoding errors, the last: " +
                 source.decodeErrorText(1);
  // Measured before the final pictures are written and before the wait for the encoder, so the
  // rate printed covers the rendering loop.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // Skipped when frames are missing, because the last picture would then be of an earlier moment
  // than the one asked for. With clipStart 1.68, 25 frames per second and 9 frames rendered,
  // clipTime(8) is 2.0 s.
  if (!plan.previewPath.empty() && missing == 0) {
    unpremultiply(lastFrames[0]);
    writePng(plan.previewPath, lastFrames[0]);
    std::printf("preview: %s (frame at %s s, after %d frames of warm-up)\n", absolute(plan.previewPath).c_str(),
                ParamTable::formatNumber(float(plan.clipTime(rendered - 1))).c_str(), rendered - 1);
  }
  if (plan.sheet) {
    std::vector<SheetTile> tiles;
    // Moves the pictures out, so lastFrames must not be read after this.
    for (size_t s = 0; s < slots.size(); ++s) tiles.push_back(SheetTile{slots[s].label, std::move(lastFrames[s])});
    writePng(plan.sheetPath, composeSheet(tiles));
    std::printf("contact sheet: %s (%zu tiles, frame %d)\n", absolute(plan.sheetPath).c_str(), tiles.size(), rendered);
  }
  if (!plan.framesFolder.empty()) {
    const size_t stale = frameSet.commit();
    std::printf("frames: %s", absolute(firstFrame).c_str());
    if (written > 1) std::printf(" ... %s", fs::path(lastFrame).filename().c_str());
    std::printf(" (%d)", written);
    if (stale) std::printf("; %zu frames of an earlier run removed", stale);
    std::printf("\n");
  }
  if (videoFile) {
    // ffmpeg's exit status decides: the video takes its final name only after a 0. The numbered
    // frames are already committed by then and remain if encoding failed.
    const int status = encoder.finish();
    if (status != 0)
      throw Error("ffmpeg failed to encode " + plan.video + " (exit " + std::to_string(status) + "):\n  " + encoder.errorText());
    videoFile->commit();
    std::printf("video:  %s\n", absolute(plan.video).c_str());
  }
  madeFolders.keep();
  std::printf("%d frames in %.1f s (%.1f frames per second)\n", rendered, seconds, rendered / std::max(seconds, 1e-6));
  // Thrown only after the commits and keep, so the call fails while the shortened outputs stay on
  // disk. Decoding errors without missing frames never fail the run; they are only printed below.
  if (missing > 0 && !plan.keepGoing)
    throw Error(shortfall + "; the frames rendered are written (--keep-going makes this a warning)");
  if (!shortfall.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "kelo_render: warning: %s\n", shortfall.c_str());
  }
  return 0;
}

}  // namespace

int run(const Options& o) {
  Prepared p;
  const host::PluginChoice choice = choosePlugin(o.plugin);
  if (!choice.found()) throw Error(choice.error);
  if (!p.plugin.open(choice.path, choice.how, collectLog)) throw Error(p.plugin.error());
  p.table = ParamTable(p.plugin.table().params);
  // Returns before the input is looked at, so listing needs only a plugin.
  if (o.listParams) {
    std::printf("%s (%s): %zu parameters\n%s", p.plugin.name().c_str(), p.plugin.path().c_str(), p.table.params().size(),
                p.table.listing().c_str());
    return 0;
  }

  // Parameters first: a typo costs nothing.
  p.bpm = o.bpm;
  for (const std::string& s : o.sets) {
    // Values with keys are kept apart, since they are set again at every frame; fixed ones keep
    // the order of the command line.
    if (isAutomation(s)) p.automations.push_back(parseAutomation(p.table, s, o.bpm));
    else p.settings.push_back(p.table.parseAssignment(s));
  }
  if (o.input.empty()) {
    // The demo scene's own settings, where neither --set nor --sheet names the parameter.
    std::vector<ParamValue> demo;
    for (const std::string& s : demoSceneSettings()) {
      if (!p.table.find(s.substr(0, s.find('=')))) continue;  // another plugin without it
      const ParamValue v = p.table.parseAssignment(s);
      // Leaving out the sheet's parameter matters: a demo value for it would trip the check below
      // and blame the user for a --set never typed.
      bool named = !o.sheet.empty() && p.table.find(o.sheet) && p.table.find(o.sheet)->index == v.index;
      for (const ParamValue& mine : p.settings) named = named || mine.index == v.index;
      for (const Automation& a : p.automations) named = named || a.param->index == v.index;
      if (!named) demo.push_back(v);
    }
    p.settings.insert(p.settings.begin(), demo.begin(), demo.end());
  }
  std::string sheetName;
  if (!o.sheet.empty()) {
    p.sheetParam = &p.table.require(o.sheet);
    for (const ParamValue& s : p.settings)
      if (s.index == p.sheetParam->index)
        throw UsageError("--set " + p.sheetParam->shownName() + " and --sheet " + o.sheet + " name the same parameter");
    for (const Automation& a : p.automations)
      if (a.param->index == p.sheetParam->index)
        throw UsageError("--set " + p.sheetParam->shownName() + " and --sheet " + o.sheet + " name the same parameter");
    p.sheetValues = p.table.sheetValues(*p.sheetParam, o.sheetSteps);
    sheetName = p.sheetParam->name.empty() ? o.sheet : p.sheetParam->name;
  }

  p.source = openSource(o.input);
  const SourceFacts facts = p.source->facts();
  // Needs the source's own size, rate and length, so the source is opened first; the GPU and the
  // outputs are still untouched if the plan is refused.
  RenderPlan plan = planRender(o, facts, sheetName);
  // Automatic progress looks at standard output because the bar is drawn there; redirected to a
  // file, it stays off.
  const bool showProgress = o.progress == Options::Progress::Always ||
                            (o.progress == Options::Progress::Auto && isatty(STDOUT_FILENO));
  return execute(plan, p, showProgress);
}

}  // namespace render
