/*
 * Opens an input as one of four frame sources and delivers its frames at the size the plan asks
 * for. openSource classifies the input and builds the source, which probes or loads enough in
 * advance to report size, rate and length through facts(). The caller then passes a plan to
 * begin(), which has to come before next(), because begin() stores the placement, start position
 * or decoder process that next() works from. Pictures are decoded in this process, while videos
 * and animations arrive as raw pixels through a pipe from ffmpeg. Failures are thrown as Error, so
 * a false from next() means a normal end.
 */
#include "tools/kelo_render/sources.h"

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "tools/kelo_render/demo_scene.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/picture_file.h"
#include "tools/kelo_render/probe_info.h"

namespace render {

namespace fs = std::filesystem;

namespace {

// The cast matters for file names with non-ASCII bytes: std::tolower is undefined for negative
// char values.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

bool hasPictureExtension(const fs::path& p) {
  const std::string ext = lower(p.extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The last run of digits in a file name, -1 when there is none.
long long lastNumber(const std::string& name) {
  const size_t end = name.find_last_of("0123456789");
  if (end == std::string::npos) return -1;
  size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  // Keeps at most the first 18 digits of the run, because std::stoll throws when a value does not
  // fit in a long long. For "frame_0012.png" the run spans positions 6 to 9 and gives 12.
  return std::stoll(name.substr(start, std::min<size_t>(end - start + 1, 18)));
}

// Compares by value, so "f2.png" comes before "f10.png", which plain text order would reverse.
// Equal numbers, such as "f1.png" and "f01.png", fall back to the file name, which keeps the order
// independent of how the directory was listed.
void sortByNumber(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    const std::string na = fs::path(a).filename().string(), nb = fs::path(b).filename().string();
    const long long ia = lastNumber(na), ib = lastNumber(nb);
    return ia != ib ? ia < ib : na < nb;
  });
}

// A printf (%d, %04d) or '#' pattern as a regular expression over file names.
std::regex numberPattern(const std::string& name) {
  std::string re;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // The width in %04d is skipped, not enforced: "a_%04d.png" becomes a_([0-9]+)\.png and also
    // matches "a_7.png" and "a_12345.png". A percent sign that does not lead to a d falls through
    // and is matched literally.
    if (c == '%') {
      size_t j = i + 1;
      while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
      if (j < name.size() && name[j] == 'd') {
        re += "([0-9]+)";
        i = j;
        continue;
      }
    }
    // A whole run of # collapses into one number group, so "##" also accepts one digit or five.
    if (c == '#') {
      while (i + 1 < name.size() && name[i + 1] == '#') ++i;
      re += "([0-9]+)";
      continue;
    }
    // Escapes what a regular expression would treat as syntax; without it the dot in ".png" would
    // match any character.
    if (std::strchr(".^$|()[]{}*+?\\", c)) re += '\\';
    re += c;
  }
  return std::regex(re);
}

void checkReadable(const std::string& path) {
  if (access(path.c_str(), R_OK) != 0) throw Error("cannot read " + path + ": " + std::strerror(errno));
}

// A picture of any size placed in the plan's output (fit, fill or stretch).
Image placed(const Image& picture, const RenderPlan& plan) {
  const Placement where = placePicture(picture.width, picture.height, plan.width, plan.height, plan.fit);
  return placeImage(picture, plan.width, plan.height, where);
}

// ---- the demo scene --------------------------------------------------------
class DemoSource : public FrameSource {
 public:
  std::string describe() const override { return "demo scene (a figure walks, stops and waves)"; }
  uint32_t width() const override { return 0; }
  uint32_t height() const override { return 0; }
  // No count, since next() here never returns false: the caller has to decide when to stop.
  std::optional<int> frameCount() const override { return std::nullopt; }
  void begin(const RenderPlan& plan) override {
    plan_ = plan;
    index_ = 0;
  }
  bool next(Image& frame) override {
    // The scene is drawn for a moment in time, not stepped from the previous frame, so a render
    // that starts later shows the same picture at the same moment.
    frame = drawDemoScene(plan_.width, plan_.height, plan_.start + plan_.clipTime(index_++));
    return true;
  }

 private:
  RenderPlan plan_;
  int index_ = 0;
};

// ---- one still picture, the same every frame -------------------------------
class StillSource : public FrameSource {
 public:
  // Decodes once, at construction, so a damaged picture throws before any plan exists. begin()
  // then places it once and next() only copies the result.
  explicit StillSource(const std::string& path) : path_(path) {
    image_ = loadImage(path);
    premultiply(image_);
  }
  std::string describe() const override { return "still picture " + path_ + " " + sizeText(image_.width, image_.height); }
  uint32_t width() const override { return image_.width; }
  uint32_t height() const override { return image_.height; }
  std::optional<int> frameCount() const override { return std::nullopt; }
  void begin(const RenderPlan& plan) override { placed_ = placed(image_, plan); }
  bool next(Image& frame) override {
    frame = placed_;
    return true;
  }
  std::vector<std::string> files() const override { return {path_}; }

 private:
  std::string path_;
  Image image_, placed_;
};

// ---- numbered pictures -------------------------------------------------------
class SequenceSource : public FrameSource {
 public:
  // Needs a non-empty list, which numberedImages guarantees by throwing otherwise. Only the first
  // picture is probed, and its size stands for the whole sequence in describe() and facts().
  SequenceSource(const std::string& input, std::vector<std::string> files) : input_(input), files_(std::move(files)) {
    checkReadable(files_.front());
    const PictureInfo first = probePicture(files_.front());
    if (first.format == PictureFormat::None) throw Error("not a PNG or JPEG picture: " + files_.front());
    w_ = first.width;
    h_ = first.height;
  }
  std::string describe() const override {
    return std::to_string(files_.size()) + " numbered pictures " + input_ + " " + sizeText(w_, h_);
  }
  uint32_t width() const override { return w_; }
  uint32_t height() const override { return h_; }
  std::optional<int> frameCount() const override { return int(files_.size()); }
  void begin(const RenderPlan& plan) override {
    plan_ = plan;
    // Each file counts as one frame at the output rate, so a start of 2 s at 25 fps skips to index
    // 50. Gaps in the file numbers do not count, as the index is a position in the sorted list. A
    // start beyond the last file makes the first next() return false.
    index_ = size_t(std::max(0L, std::lround(plan.start * plan.rate.value())));
  }
  bool next(Image& frame) override {
    if (index_ >= files_.size()) return false;
    Image picture = loadImage(files_[index_++]);
    premultiply(picture);
    // Placement is worked out per picture from its own size, so a file that differs from the first
    // one still fills a frame of the plan's size.
    frame = placed(picture, plan_);
    return true;
  }
  std::vector<std::string> files() const override { return files_; }
  std::string folder() const override {
    std::error_code ec;
    // Empty for a pattern, which names files and not a folder.
    return fs::is_directory(input_, ec) ? input_ : std::string();
  }

 private:
  std::string input_;
  std::vector<std::string> files_;
  uint32_t w_ = 0, h_ = 0;
  size_t index_ = 0;
  RenderPlan plan_;
};

// ---- a video (or an animated picture) through ffmpeg ----------------------------
std::map<std::string, std::string> probeFields(const std::vector<std::string>& argv, const std::string& path) {
  int status = 0;
  std::string error;
  const std::string out = runCapture(argv, status, error);
  if (status != 0)
    throw Error("not a picture or video: " + path + (error.empty() ? "" : " (ffprobe: " + error + ")"));
  return flatFields(out);
}

// With countFrames, ffprobe reads through the file to count packets, which takes longer but does
// not depend on a frame count stored in the header. openSource asks for it only where one frame or
// several decides the kind of source.
VideoInfo probeVideo(const std::string& path, bool countFrames) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error"};
  if (countFrames) argv.push_back("-count_packets");
  argv.insert(argv.end(), {"-show_entries",
                           "stream=codec_type,width,height,sample_aspect_ratio,avg_frame_rate,r_frame_rate,nb_frames,"
                           "nb_read_packets,duration:stream_side_data=rotation:format=duration",
                           "-of", "flat", path});
  return videoInfoFrom(probeFields(argv, path), countFrames, path);
}

// Runs one ffmpeg process per begin() and reads fixed-size frames from its output. The size in the
// filter and the buffer size in next() both come from the plan and must agree, since the raw
// stream has no frame boundaries of its own.
class VideoSource : public FrameSource {
 public:
  VideoSource(const std::string& path, VideoInfo info, std::string kind)
      : path_(path), info_(std::move(info)), kind_(std::move(kind)) {}
  // A render that stops early leaves ffmpeg blocked on a full pipe, so it is terminated here
  // instead of waited for.
  ~VideoSource() override {
    if (decoder_.running()) decoder_.terminate();
  }
  std::string describe() const override {
    std::string d = kind_ + " " + path_ + " " + sizeText(info_.width, info_.height);
    if (info_.codedWidth != info_.width || info_.codedHeight != info_.height)
      d += " (stored " + sizeText(info_.codedWidth, info_.codedHeight) + ")";
    if (info_.rate) d += " at " + info_.rate->text() + " fps";
    return d;
  }
  uint32_t width() const override { return info_.width; }
  uint32_t height() const override { return info_.height; }
  std::optional<int> frameCount() const override { return info_.frames; }
  std::optional<Rational> rate() const override { return info_.rate; }
  std::optional<double> duration() const override { return info_.duration; }
  bool hasAudio() const override { return info_.audio; }
  std::vector<std::string> files() const override { return {path_}; }
  void begin(const RenderPlan& plan) override {
    plan_ = plan;
    // Turned upright (ffmpeg's autorotation), timestamps resampled at the
    // output rate (a variable rate keeps its timing), square pixels placed in
    // the output size; raw premultiplied-to-be RGBA on a pipe.
    const Placement where = placePicture(info_.width, info_.height, plan.width, plan.height, plan.fit);
    const std::string filter = "fps=" + plan.rate.text() + "," + placementFilter(where, plan.width, plan.height);
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin"};
    // Placed before -i, -ss seeks in the input, and the timestamps that reach the fps filter count
    // from the new start. A start of 1.5 is passed as "1.500000".
    if (plan.start > 0.0) {
      char start[32];
      std::snprintf(start, sizeof start, "%.6f", plan.start);
      argv.insert(argv.end(), {"-ss", start});
    }
    argv.insert(argv.end(), {"-i", path_, "-map", "0:v:0", "-vf", filter});
    // Lets ffmpeg end by itself after the planned frames instead of decoding the rest of the file.
    if (plan.frames != kUntilSourceEnds) argv.insert(argv.end(), {"-frames:v", std::to_string(plan.renderedFrames())});
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    decoder_.start(argv, Subprocess::Direction::ReadStdout);
    delivered_ = 0;
  }
  bool next(Image& frame) override {
    frame = Image(plan_.width, plan_.height);
    // Four bytes per pixel in straight alpha, so a 1280x720 frame is 3686400 bytes; premultiply
    // then brings it to the form that next() promises.
    if (decoder_.readExact(frame.rgba.data(), frame.rgba.size())) {
      ++delivered_;
      premultiply(frame);
      return true;
    }
    // The stream has ended, but only the exit status tells a normal end from a failure, so the
    // child is reaped before its messages are collected.
    const int status = decoder_.finish();
    errorText_ = decoder_.errorText();
    errors_ = decoder_.errorLineCount();
    // An exit status of 0 without a single frame is an error too, for example when the start lies
    // past the end of the video. If frames did arrive and the status is 0, reported errors are
    // only counted, for decodeErrors().
    if (status != 0 || delivered_ == 0)
      throw Error("ffmpeg could not decode " + path_ + (errorText_.empty() ? "" : ":\n  " + errorText_));
    return false;
  }
  int decodeErrors() const override { return errors_; }
  std::string decodeErrorText(size_t lines) const override { return decoder_.errorText(lines); }

 private:
  std::string path_;
  VideoInfo info_;
  std::string kind_;
  RenderPlan plan_;
  Subprocess decoder_;
  int delivered_ = 0, errors_ = 0;
  std::string errorText_;
};

// A GIF may hold an animation: ffmpeg reads it as a video.
bool isGif(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return std::memcmp(magic, "GIF8", 4) == 0;
}

}  // namespace

SourceFacts FrameSource::facts() const {
  SourceFacts f;
  f.width = width();
  f.height = height();
  // Zero width is the mark of the demo scene, so a source with real pictures must report a width
  // above zero.
  f.demo = f.width == 0;
  f.frameCount = frameCount();
  f.rate = rate();
  f.duration = duration();
  return f;
}

// Looks at the last path component only; a # or % in a folder name does not make a pattern.
bool isPattern(const std::string& input) {
  const std::string name = fs::path(input).filename().string();
  return name.find('#') != std::string::npos || name.find('*') != std::string::npos ||
         name.find('?') != std::string::npos || std::regex_search(name, std::regex("%[0-9]*d"));
}

std::vector<std::string> numberedImages(const std::string& folderOrPattern) {
  std::vector<std::string> files;
  std::error_code ec;
  if (fs::is_directory(folderOrPattern, ec)) {
    for (const auto& entry : fs::directory_iterator(folderOrPattern, ec)) {
      const std::string name = entry.path().filename().string();
      // Skips hidden files and pictures without a digit in their name, such as "cover.png", which
      // would have no place in the order.
      if (entry.is_regular_file(ec) && hasPictureExtension(entry.path()) && lastNumber(name) >= 0 && name[0] != '.')
        files.push_back(entry.path().string());
    }
    if (ec) throw Error("cannot read folder " + folderOrPattern + ": " + ec.message());
    if (files.empty()) throw Error("no numbered PNG or JPEG pictures in folder " + folderOrPattern);
  } else {
    const fs::path pattern(folderOrPattern);
    const std::string name = pattern.filename().string();
    // Wildcards take precedence: in a name that also holds # or %d, those characters reach glob as
    // literal text. Matches need neither a number nor a picture extension, and names without
    // digits sort first, as -1.
    if (name.find('*') != std::string::npos || name.find('?') != std::string::npos) {
      glob_t g{};
      if (glob(folderOrPattern.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
          if (fs::is_regular_file(g.gl_pathv[i], ec)) files.push_back(g.gl_pathv[i]);
      globfree(&g);
    } else {
      // A pattern without a folder is searched for in the current directory, and its matches keep
      // their bare names, without a leading "./".
      const fs::path folder = pattern.has_parent_path() ? pattern.parent_path() : fs::path(".");
      const std::regex re = numberPattern(name);
      if (fs::is_directory(folder, ec))
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
          const std::string candidate = entry.path().filename().string();
          // The whole name has to match, so "a_%d.png" does not pick up "a_12.png.bak".
          if (entry.is_regular_file(ec) && std::regex_match(candidate, re))
            files.push_back((pattern.has_parent_path() ? (folder / candidate) : fs::path(candidate)).string());
        }
    }
    if (files.empty()) throw Error("no files match " + folderOrPattern);
  }
  sortByNumber(files);
  return files;
}

std::unique_ptr<FrameSource> openSource(const std::string& input) {
  if (input.empty()) return std::make_unique<DemoSource>();
  std::error_code ec;
  if (fs::is_directory(input, ec)) return std::make_unique<SequenceSource>(input, numberedImages(input));
  // Existence is tested before the pattern syntax, so a real file called "take#1.png" opens as
  // that file and is not expanded.
  if (!fs::exists(input, ec)) {
    if (isPattern(input)) return std::make_unique<SequenceSource>(input, numberedImages(input));
    throw Error("input not found: " + input);
  }
  if (!fs::is_regular_file(input, ec)) throw Error("not a file: " + input);
  checkReadable(input);
  if (fs::file_size(input, ec) == 0) throw Error("not a picture or video: " + input + " (empty file)");
  // A picture's own header first: a damaged or oversized one is refused
  // with what is wrong, before ffprobe or any decoding.
  const PictureInfo picture = probePicture(input);
  if (picture.animated || isGif(input)) {
    VideoInfo info = probeVideo(input, true);
    // An animated picture that turns out to hold one frame is not played as a video; if
    // probePicture knows its format, it continues below as a still.
    if (info.frames && *info.frames > 1) return std::make_unique<VideoSource>(input, std::move(info), "animated picture");
    // A GIF with a single frame ends up here when probePicture reports no format for it: ffmpeg
    // decodes it, and it ends after its frame instead of repeating like a still.
    if (picture.format == PictureFormat::None) return std::make_unique<VideoSource>(input, std::move(info), "picture");
  }
  if (picture.format != PictureFormat::None) return std::make_unique<StillSource>(input);
  return std::make_unique<VideoSource>(input, probeVideo(input, false), "video");
}

}  // namespace render
