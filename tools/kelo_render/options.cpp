/*
 * Turns the command line into an Options value, or into an exit code when the user only asked for
 * help or the version. CLI11 stores plain values straight into Options, while text that needs more
 * parsing waits in local variables. Once the whole line is read, those locals are converted and
 * the combinations of options are checked, so the order of flags does not matter. Bad input leaves
 * as UsageError, which main() prints before it exits with 2; by then Options may be partly filled
 * and must not be used.
 */
#include "tools/kelo_render/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tools/kelo_render/errors.h"

namespace render {

// Writes width and height only after both checks pass, so a refused size leaves them as they were.
void parseSize(const std::string& text, uint32_t& width, uint32_t& height) {
  unsigned w = 0, h = 0;
  char x = 0, extra = 0;
  // Exactly three conversions must succeed. "1280x720" gives three, "1280x" gives two, and
  // "1280x720p" gives four because the trailing character lands in `extra`.
  if (std::sscanf(text.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
    throw UsageError("--size takes WIDTHxHEIGHT, such as 1280x720, not \"" + text + "\"");
  if (w < 16 || h < 16 || w > 8192 || h > 8192)
    throw UsageError("--size " + text + " is out of range: width and height go from 16 to 8192");
  width = w;
  height = h;
}

// An empty result tells main() to go on and render; a number is the exit code to return at once.
std::optional<int> parseCommandLine(int argc, char** argv, Options& o) {
  CLI::App app{
      "Renders pictures, numbered pictures or a video through an FFGL 2 effect plugin (Kelo Torvane unless --plugin "
      "says otherwise), headless, on the machine's OpenGL. Without INPUT it renders the built-in demo scene: a figure "
      "with an alpha matte that walks, stops and waves.",
      "kelo_render"};
  app.get_formatter()->column_width(30);
  // These locals hold what cannot go into Options directly: text still to be parsed, and flags
  // that are inverted or combined after the parse.
  std::string size;
  bool quiet = false, progress = false, noFrames = false;
  app.add_option("input", o.input,
                 "a PNG or JPEG picture, a folder of numbered pictures, a pattern (shot_%04d.png, shot_####.png, "
                 "'shot_*.png'), or a video file (read by ffmpeg); none: the demo scene");
  // The option is kept so that its count can be asked for after parsing; the value alone does not
  // tell whether the user gave it.
  CLI::Option* out = app.add_option(
      "-o,--out", o.outDir,
      "folder for the numbered PNG frames, the contact sheet and the preview (default: out/NAME, NAME the --video "
      "file's name, else the input's, else demo: each its own folder, so one run never replaces another's frames)");
  app.add_option("--prefix", o.prefix, "frame file names: PREFIX0001.png, ...")->capture_default_str();
  app.add_option("--video,--mp4", o.mp4,
                 "also encode the frames into this video file (.mp4, .mov or .mkv; through ffmpeg), with the input's "
                 "sound");
  std::string codec;
  // Optional rather than a number with a default, so that a setting the user gave can be told from
  // one left out, even --crf 0.
  std::optional<int> crf, quality;
  app.add_option("--codec", codec,
                 "the video's codec: h264 (default; .mp4/.mov/.mkv), hap, hap_alpha, hap_q, prores_4444 (.mov; "
                 "hap_alpha and prores_4444 keep the alpha matte)");
  app.add_option("--crf", crf, "H.264 quality: 0 (lossless) to 51, lower is better (default 18)")->check(CLI::Range(0, 51));
  app.add_option("--quality", quality, "ProRes 4444 quantiser: 1 (best, largest) to 32 (default: the encoder's own)")
      ->check(CLI::Range(1, 32));
  app.add_flag("--no-frames", noFrames, "write no PNG frames (with --mp4)");
  app.add_option("-s,--size", size, "output size WIDTHxHEIGHT (default: the input's; demo 960x540)");
  // The lower limit of 1 means that a given count always passes the `> 0` tests below, which read
  // it as "--frames was given". The lower limits of --duration and --loop do the same.
  app.add_option("-n,--frames", o.frames, "frames to render (default: every frame of a sequence or video; 30 for a "
                                          "picture; one 6-second loop of the demo)")
      ->check(CLI::Range(1, 1000000));
  std::string fps, fit = "fit";
  app.add_option("--fps", fps,
                 "frames per second, exact (25, 29.97, 24000/1001): host time advances 1/FPS a frame and a video's "
                 "time is resampled at this rate (default: the video's own rate, else 30)");
  // The words allowed here must stay the ones parseFitMode knows, because its result is used below
  // without a test.
  app.add_option("--fit", fit,
                 "how a picture of another shape meets --size: fit (whole picture, transparent bars; the default), "
                 "fill (covers the frame, edges cropped) or stretch")
      ->check(CLI::IsMember({"fit", "fill", "stretch", "letterbox", "crop"}));
  app.add_option("--start", o.start, "start this many seconds into the input (a video, numbered pictures or the demo)")
      ->check(CLI::Range(0.0, 1e6));
  app.add_option("--duration", o.duration, "render this many seconds (instead of --frames)")->check(CLI::Range(0.001, 1e6));
  app.add_option("--bpm", o.bpm,
                 "tempo: --set times in beats (16b) count at it, and the plugin gets it as beat information (four "
                 "beats to the bar)")
      ->check(CLI::Range(1.0, 999.0));
  // CLI11 refuses a repeated single-value option by default; TakeLast lets a later --loop override
  // an earlier one.
  app.add_option("--loop", o.loop,
                 "make the clip loop seamlessly: its end crossfades into its start over this many seconds (rendered "
                 "once more at the end)")
      ->check(CLI::Range(0.001, 60.0))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--preview", o.preview,
                 "write one picture, OUT/preview_Ts.png, of the frame at T seconds (after the few frames before it "
                 "that the effect's history needs), at most 480 wide unless --size says otherwise")
      ->check(CLI::Range(0.0, 1e6));
  bool noAudio = false;
  app.add_flag("--no-audio", noAudio, "no sound in the video (by default a video input's first audio track is kept)");
  app.add_flag("--keep-going", o.keepGoing,
               "a video that ends early or has decoding errors is a warning, not a failure (exit 0)");
  // Without allow_extra_args(false), a list option goes on taking the arguments after it, so in
  // `--set Block=12 clip.mp4` the input would be read as a second assignment. Each --set now takes
  // one value, and repeated ones are added to the list in order.
  app.add_option("--set", o.sets,
                 "set a parameter: NAME=VALUE, by name or display name, options by label or 0-based number "
                 "(--set Palette=Toxic --set \"Render Scale=50%\" --set Block=12); or over time, VALUE@TIME keys "
                 "with linear ramps (--set \"Intensity=0@0s,3@5s\"; beats with --bpm: 0@0b,3@16b); repeatable")
      ->allow_extra_args(false);
  app.add_option("--plugin", o.plugin,
                 "another FFGL 2 plugin file (.so) to render through (without it: the file KELO_TORVANE_PLUGIN names, "
                 "else KeloTorvane.so in a folder of KELO_TORVANE_PLUGIN_PATH, installed beside the program, or in "
                 "the build tree)");
  app.add_option("--sheet", o.sheet,
                 "write one PNG contact sheet of the last frame across the values of parameter NAME instead of frames");
  app.add_option("--sheet-steps", o.sheetSteps, "values shown for a ranged parameter on the sheet")
      ->check(CLI::Range(2, 16))
      ->capture_default_str();
  app.add_flag("--list-params", o.listParams, "print the plugin's parameters, their ranges and options, and stop");
  app.add_flag("-q,--quiet", quiet, "no progress bar");
  app.add_flag("--progress", progress, "a progress bar even when standard output is not a terminal");
  app.set_version_flag("--version", "kelo_render " KELO_VERSION);

  try {
    // The help and version requests arrive as exceptions derived from CLI::ParseError, so their
    // handlers must stand before the general one, or --help would be reported as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << "kelo_render " KELO_VERSION "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    // Rethrown as the renderer's own type so that a CLI11 complaint ends in main()'s exit code 2,
    // like the checks below.
    throw UsageError(std::string(e.what()) + " (kelo_render --help lists the options)");
  }

  // main() reads this after the parse and puts the default folder in outDir when --out was not
  // given.
  o.outGiven = out->count() > 0;
  if (!size.empty()) parseSize(size, o.width, o.height);
  if (!fps.empty()) {
    o.fps = parseRate(fps);
    // parseRate takes slower rates too: "0.5" parses as 1/2 and is turned away only here.
    if (!o.fps || o.fps->value() < 1.0)
      throw UsageError("--fps takes a rate from 1 to 1000, such as 25, 29.97 or 24000/1001, not \"" + fps + "\"");
  }
  // The dereference relies on the IsMember check above, and on "fit" as the initial value when the
  // option is absent.
  o.fit = *parseFitMode(fit);
  if (!codec.empty()) o.video.codec = parseCodec(codec);
  o.video.crf = crf;
  o.video.quality = quality;
  // crf and quality are tested for presence, not value, so --crf 0 without a video is refused as
  // well.
  if (o.mp4.empty() && (!codec.empty() || crf || quality))
    throw UsageError("--codec, --crf and --quality describe the video: give --video FILE");
  // A folder named as the video is reported as such before the first frame, with the other outputs.
  std::error_code ec;
  // The error_code overload returns false instead of throwing when the path does not exist yet,
  // which is the usual case for a new video. A trailing slash also marks a folder, whether or not
  // it exists.
  if (!o.mp4.empty() && o.mp4.back() != '/' && !std::filesystem::is_directory(o.mp4, ec)) checkVideoOptions(o.mp4, o.video);
  o.audio = !noAudio;
  if (quiet && progress) throw UsageError("--quiet and --progress contradict each other");
  // With neither flag the choice is left to Auto; both together were refused just above.
  o.progress = quiet ? Options::Progress::Never : progress ? Options::Progress::Always : Options::Progress::Auto;
  o.writeFrames = !noFrames;
  // A sheet still counts as output, so --no-frames with --sheet passes.
  if (noFrames && o.mp4.empty() && o.sheet.empty()) throw UsageError("--no-frames without --mp4 would write nothing");
  if (!o.sheet.empty() && !o.mp4.empty()) throw UsageError("--sheet writes one picture; it does not go with --mp4");
  // Tested whether or not --out was given, since main() fills in the default folder only after
  // this returns. The initial outDir in Options must therefore not be empty.
  if (o.outDir.empty()) throw UsageError("--out needs a folder");
  // Either one alone sets the clip's length; together they could disagree, so neither is given
  // precedence.
  if (o.frames > 0 && o.duration > 0.0) throw UsageError("--frames and --duration both say how long; give one");
  if (o.loop > 0.0 && !o.sheet.empty()) throw UsageError("--loop makes a clip; a --sheet is one picture");
  // preview is tested for presence, so --preview 0, the first frame, counts as given.
  if (o.preview && (!o.sheet.empty() || !o.mp4.empty() || o.loop > 0.0 || o.frames > 0 || o.duration > 0.0))
    throw UsageError("--preview writes one picture; it does not go with --sheet, --video, --loop, --frames or --duration");
  // A slash would put the frames in another folder than the one --out names.
  if (o.prefix.find('/') != std::string::npos) throw UsageError("--prefix is a file name prefix, without '/'");
  return std::nullopt;
}

}  // namespace render
