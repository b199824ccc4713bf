/*
 * Turns ffprobe's flat text into a map, and the map into a checked description of one video.
 * flatFields splits the lines, videoInfoFrom picks the first video stream and reads its fields
 * through number and chooseRate, and factsOf passes the plan's share on. A missing or malformed
 * optional field becomes an empty optional or a default; only a missing stream or an unusable size
 * throws.
 */
#include "tools/kelo_render/probe_info.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tools/kelo_render/errors.h"

namespace render {

namespace {

// The whole text must parse: "N/A", "12abc" and an overflowing "1e999" (infinite to strtod) all
// count as absent, so callers never see a NaN or an infinity.
std::optional<double> number(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(it->second.c_str(), &end);
  if (end == it->second.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The rate to render at: the stream's base rate (r_frame_rate: every
// timestamp falls on it) when it is a plausible video rate, else the average
// (an animated GIF's base rate is its 1/100 s clock).
std::optional<Rational> chooseRate(const std::string& base, const std::string& average) {
  // A base of 30000/1001 is taken as it is; a base of 100/1 with an average of 10/1 gives 10.
  const std::optional<Rational> r = parseRate(base), avg = parseRate(average);
  if (r && r->value() <= 60.0) return r;
  if (avg && avg->value() <= 240.0) return avg;
  return r ? r : avg;
}

}  // namespace

std::map<std::string, std::string> flatFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    fields[line.substr(0, eq)] = value;
  }
  return fields;
}

VideoInfo videoInfoFrom(const std::map<std::string, std::string>& fields, bool counted, const std::string& path) {
  // The first video stream and whether any audio stream exists.
  std::string v;
  VideoInfo info;
  for (int i = 0; i < 64; ++i) {
    const std::string prefix = "streams.stream." + std::to_string(i) + ".";
    const auto type = fields.find(prefix + "codec_type");
    if (type == fields.end()) break;
    if (type->second == "audio") info.audio = true;
    if (type->second == "video" && v.empty()) v = prefix;
  }
  const auto w = number(fields, v + "width"), h = number(fields, v + "height");
  // Limits are compared as doubles, before the casts: 1e20 does not fit a uint32_t.
  if (v.empty() || !w || !h || *w < 1 || *h < 1 || *w > kMaxVideoSide || *h > kMaxVideoSide)
    throw Error("not a picture or video: " + path + " (no video stream)");
  info.codedWidth = uint32_t(*w);
  info.codedHeight = uint32_t(*h);
  int64_t sarNum = 1, sarDen = 1;
  const auto sar = fields.find(v + "sample_aspect_ratio");
  // A text such as "4" fills only sarNum before the scan fails, so both are put back to 1:1.
  if (sar != fields.end() && std::sscanf(sar->second.c_str(), "%" SCNd64 ":%" SCNd64, &sarNum, &sarDen) != 2) sarNum = sarDen = 1;
  // fmod brings the angle into int range first: 450 becomes 90, and -90 stays -90.
  const int rotation = int(std::fmod(number(fields, v + "side_data_list.side_data.0.rotation").value_or(0.0), 360.0));
  displaySize(info.codedWidth, info.codedHeight, sarNum, sarDen, rotation, info.width, info.height);
  const auto rateText = [&](const char* key) {
    const auto it = fields.find(v + key);
    return it == fields.end() ? std::string() : it->second;
  };
  info.rate = chooseRate(rateText("r_frame_rate"), rateText("avg_frame_rate"));
  info.duration = number(fields, v + "duration");
  if (!info.duration) info.duration = number(fields, "format.duration");
  if (info.duration && !(*info.duration > 0.0)) info.duration.reset();
  // A count no int holds is a header's guess (an AVI may declare 0xFFFFFFFF): unknown.
  if (const auto n = number(fields, v + (counted ? "nb_read_packets" : "nb_frames")); n && *n > 0 && *n < double(INT_MAX))
    info.frames = int(*n);
  // 250 frames at 25 per second give 10 s.
  if (!info.duration && info.frames && info.rate) info.duration = *info.frames / info.rate->value();
  return info;
}

SourceFacts factsOf(const VideoInfo& info) {
  SourceFacts f;
  f.width = info.width;
  f.height = info.height;
  f.frameCount = info.frames;
  f.rate = info.rate;
  f.duration = info.duration;
  return f;
}

}  // namespace render
