/*
 * Checks that a video path, a codec and its quality setting go together, then builds the ffmpeg
 * argument list for raw RGBA frames arriving on standard input. One table of codecs drives the
 * name parsing, the checks, the error texts and part of the command. encoderCommand checks nothing
 * itself: it takes the job's container and settings as given, so checkVideoOptions has to run on
 * them first.
 */
#include "tools/kelo_render/encoder.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "tools/kelo_render/errors.h"

namespace render {

namespace {

// The first row doubles as codecInfo's fallback. The HAP rows' names are also handed to ffmpeg as
// its -format value, so renaming one changes the encode as well as --codec. Extensions are kept in
// lower case with their dot because they are compared with lowerExtension's result.
const CodecInfo kCodecs[] = {
    {Codec::H264, "h264", "H.264", ".mp4, .mov, .mkv", false, "--crf"},
    {Codec::Hap, "hap", "HAP", ".mov", false, ""},
    {Codec::HapAlpha, "hap_alpha", "HAP Alpha", ".mov", true, ""},
    {Codec::HapQ, "hap_q", "HAP Q", ".mov", false, ""},
    {Codec::ProRes4444, "prores_4444", "ProRes 4444", ".mov", true, "--quality"},
};

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string codecList() {
  std::string names;
  for (const CodecInfo& c : kCodecs) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

}  // namespace

const CodecInfo& codecInfo(Codec codec) {
  for (const CodecInfo& c : kCodecs)
    if (c.codec == codec) return c;
  return kCodecs[0];
}

Codec parseCodec(const std::string& name) {
  for (const CodecInfo& c : kCodecs)
    if (name == c.name) return c.codec;
  throw UsageError("unknown codec \"" + name + "\"; the codecs are: " + codecList());
}

std::string containerFor(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".mp4") return "mp4";
  if (ext == ".mov") return "mov";
  if (ext == ".mkv") return "matroska";
  return "";
}

void checkVideoOptions(const std::string& path, const VideoOptions& v) {
  const CodecInfo& info = codecInfo(v.codec);
  const std::string ext = lowerExtension(path);
  const std::string allowed = info.containers;
  // containerFor admits just three whole extensions, so the substring search cannot pass a
  // fragment such as ".m".
  if (ext.empty() || containerFor(path).empty() || allowed.find(ext) == std::string::npos) {
    // Collects the codecs that do take this extension: for hap with clip.mp4, the message ends by
    // pointing to h264.
    std::string holders;
    for (const CodecInfo& c : kCodecs)
      if (!ext.empty() && std::string(c.containers).find(ext) != std::string::npos)
        holders += (holders.empty() ? "" : ", ") + std::string(c.name);
    throw UsageError(std::string(info.shownName) + " (--codec " + info.name + ") goes in a " + allowed + " file, not \"" +
                     path + "\"" + (holders.empty() ? "" : "; a " + ext + " file takes --codec " + holders));
  }
  auto refuse = [&](const char* option) {
    throw UsageError(std::string(option) + " does not apply to " + info.shownName +
                     (*info.qualityOption ? std::string("; its setting is ") + info.qualityOption
                                          : std::string(", which has no quality setting")) +
                     " (--crf goes with h264, --quality with prores_4444)");
  };
  // Tests whether the option was given, not its value, so --crf 0 with a HAP codec is refused too.
  if (v.crf && info.codec != Codec::H264) refuse("--crf");
  if (v.quality && info.codec != Codec::ProRes4444) refuse("--quality");
}

std::vector<std::string> encoderCommand(const EncodeJob& job) {
  const CodecInfo& info = codecInfo(job.video.codec);
  // ffmpeg applies options to the next file named, so size, pixel format and rate must stand
  // before "-i -"; raw video carries none of them itself.
  std::vector<std::string> cmd = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
                                  std::to_string(job.width) + "x" + std::to_string(job.height), "-r", job.rate.text(),
                                  "-i", "-"};
  const bool sound = !job.audioFrom.empty();
  if (sound) {
    char start[32], length[32];
    std::snprintf(start, sizeof start, "%.6f", job.audioStart);
    std::snprintf(length, sizeof length, "%.6f", job.audioDuration);
    // Placed before their own -i, -ss and -t trim the sound alone. This file becomes input 1,
    // which the 1:a:0 map below relies on.
    cmd.insert(cmd.end(), {"-ss", start, "-t", length, "-i", job.audioFrom});
  }
  cmd.insert(cmd.end(), {"-map", "0:v:0"});
  if (sound) cmd.insert(cmd.end(), {"-map", "1:a:0"});
  switch (job.video.codec) {
    case Codec::H264:  // 4:2:0 needs even sizes: an odd size gets one more black row or column
      // A 961x541 picture becomes 962x542; even sizes pass unchanged.
      cmd.insert(cmd.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf",
                             std::to_string(job.video.crf.value_or(18))});
      break;
    case Codec::Hap:
    case Codec::HapAlpha:
    case Codec::HapQ:  // DXT blocks are 4x4: the size is padded to a multiple of 4 (transparent)
      // A 961x541 picture becomes 964x544 here.
      cmd.insert(cmd.end(), {"-vf", "pad=ceil(iw/4)*4:ceil(ih/4)*4:color=black@0", "-c:v", "hap", "-format", info.name});
      break;
    case Codec::ProRes4444:
      cmd.insert(cmd.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-alpha_bits", "16",
                             "-vendor", "apl0"});
      if (job.video.quality) cmd.insert(cmd.end(), {"-q:v", std::to_string(*job.video.quality)});
      break;
  }
  if (sound) {
    if (job.container == "mov") cmd.insert(cmd.end(), {"-c:a", "pcm_s16le"});
    else cmd.insert(cmd.end(), {"-c:a", "aac", "-b:a", "256k"});
    // Ends the output with its shorter stream, so sound does not run on past the last frame.
    cmd.push_back("-shortest");
  }
  if (job.container == "mp4" || job.container == "mov") cmd.insert(cmd.end(), {"-movflags", "+faststart"});
  // The container is named outright because the path is a temporary name, whose ending need not
  // tell ffmpeg the format.
  cmd.insert(cmd.end(), {"-f", job.container, job.path});
  return cmd;
}

}  // namespace render
