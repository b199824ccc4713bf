// The video output: which codecs go in which containers, what each keeps
// (alpha or not), its quality setting, and the ffmpeg command that encodes
// raw RGBA frames from a pipe, with the input's sound when there is any.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kelo_render/footage.h"

namespace render {

enum class Codec { H264, Hap, HapAlpha, HapQ, ProRes4444 };

struct CodecInfo {
  Codec codec;
  const char* name;        // as --codec takes it
  const char* shownName;   // as a person reads it
  const char* containers;  // extensions that hold it, ", "-separated
  bool alpha;              // keeps the output's alpha (the person matte)
  const char* qualityOption;  // "--crf", "--quality" or "" (no setting)
};

const CodecInfo& codecInfo(Codec codec);
// By --codec name; throws render::UsageError listing the codecs.
Codec parseCodec(const std::string& name);

// What the command line says about the video; checked by checkVideoOptions.
struct VideoOptions {
  Codec codec = Codec::H264;
  std::optional<int> crf;      // H.264: 0 (lossless) to 51; default 18
  std::optional<int> quality;  // ProRes: quantiser 1 (best) to 32; default the encoder's own
};

// Throws render::UsageError for a file whose extension does not hold the
// codec (with the extensions that do, and the codecs this extension holds),
// or a quality setting the codec does not have.
void checkVideoOptions(const std::string& path, const VideoOptions& video);

struct EncodeJob {
  std::string path;  // where ffmpeg writes (a temporary name)
  std::string container;  // "mp4", "mov", "matroska"
  uint32_t width = 0, height = 0;
  Rational rate;
  VideoOptions video;
  // The input whose first audio track goes along, trimmed to the frames'
  // time; empty: no sound.
  std::string audioFrom;
  double audioStart = 0.0, audioDuration = 0.0;
};

// The container ffmpeg names for a video path ("mp4", "mov", "matroska").
std::string containerFor(const std::string& path);
// The ffmpeg command line that reads raw RGBA frames of the job's size on
// standard input: straight alpha for codecs that keep it, else flattened.
std::vector<std::string> encoderCommand(const EncodeJob& job);

}  // namespace render
