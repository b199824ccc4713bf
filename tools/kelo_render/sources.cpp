#include "tools/kelo_render/sources.h"

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tools/kelo_render/demo_scene.h"
#include "tools/kelo_render/errors.h"

namespace render {

namespace fs = std::filesystem;

namespace {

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
  return std::stoll(name.substr(start, std::min<size_t>(end - start + 1, 18)));
}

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
    if (c == '%') {
      size_t j = i + 1;
      while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
      if (j < name.size() && name[j] == 'd') {
        re += "([0-9]+)";
        i = j;
        continue;
      }
    }
    if (c == '#') {
      while (i + 1 < name.size() && name[i + 1] == '#') ++i;
      re += "([0-9]+)";
      continue;
    }
    if (std::strchr(".^$|()[]{}*+?\\", c)) re += '\\';
    re += c;
  }
  return std::regex(re);
}

void checkReadable(const std::string& path) {
  if (access(path.c_str(), R_OK) != 0) throw Error("cannot read " + path + ": " + std::strerror(errno));
}

// ---- the demo scene --------------------------------------------------------
class DemoSource : public FrameSource {
 public:
  std::string describe() const override { return "demo scene (a figure walks, stops and waves)"; }
  uint32_t width() const override { return 0; }
  uint32_t height() const override { return 0; }
  std::optional<int> frameCount() const override { return std::nullopt; }
  void begin(int, double fps, uint32_t width, uint32_t height) override {
    fps_ = fps;
    w_ = width;
    h_ = height;
    index_ = 0;
  }
  bool next(Image& frame) override {
    frame = drawDemoScene(w_, h_, double(index_++) / fps_);
    return true;
  }

 private:
  double fps_ = 30.0;
  uint32_t w_ = 0, h_ = 0;
  int index_ = 0;
};

// ---- one still picture, the same every frame -------------------------------
class StillSource : public FrameSource {
 public:
  explicit StillSource(const std::string& path) : path_(path) {
    image_ = loadImage(path);
    premultiply(image_);
  }
  std::string describe() const override { return "still picture " + path_ + " " + sizeText(image_.width, image_.height); }
  uint32_t width() const override { return image_.width; }
  uint32_t height() const override { return image_.height; }
  std::optional<int> frameCount() const override { return std::nullopt; }
  void begin(int, double, uint32_t, uint32_t) override {}
  bool next(Image& frame) override {
    frame = image_;
    return true;
  }
  std::vector<std::string> files() const override { return {path_}; }

 private:
  std::string path_;
  Image image_;
};

// ---- numbered pictures -------------------------------------------------------
class SequenceSource : public FrameSource {
 public:
  SequenceSource(const std::string& input, std::vector<std::string> files) : input_(input), files_(std::move(files)) {
    if (!imageSize(files_.front(), w_, h_)) {
      checkReadable(files_.front());
      throw Error("not a PNG or JPEG picture: " + files_.front());
    }
  }
  std::string describe() const override {
    return std::to_string(files_.size()) + " numbered pictures " + input_ + " " + sizeText(w_, h_);
  }
  uint32_t width() const override { return w_; }
  uint32_t height() const override { return h_; }
  std::optional<int> frameCount() const override { return int(files_.size()); }
  void begin(int, double, uint32_t, uint32_t) override { index_ = 0; }
  std::vector<std::string> files() const override { return files_; }
  std::string folder() const override {
    std::error_code ec;
    return fs::is_directory(input_, ec) ? input_ : std::string();
  }
  bool next(Image& frame) override {
    if (index_ >= files_.size()) return false;
    frame = loadImage(files_[index_++]);
    premultiply(frame);
    return true;
  }

 private:
  std::string input_;
  std::vector<std::string> files_;
  uint32_t w_ = 0, h_ = 0;
  size_t index_ = 0;
};

// ---- a video through ffmpeg ---------------------------------------------------
struct VideoInfo {
  uint32_t width = 0, height = 0;
  std::optional<int> frames;
  std::optional<double> fps;
};

std::optional<double> parseRate(const std::string& text) {
  double num = 0, den = 1;
  char slash = 0;
  std::istringstream in(text);
  if (!(in >> num)) return std::nullopt;
  if (in >> slash >> den) {
    if (slash != '/' || den <= 0) return std::nullopt;
  }
  const double rate = num / den;
  if (!(rate > 0.0 && rate <= 1000.0)) return std::nullopt;
  return rate;
}

VideoInfo probeVideo(const std::string& path) {
  int status = 0;
  std::string error;
  const std::string out = runCapture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "stream=width,height,avg_frame_rate,r_frame_rate,nb_frames", "-of",
                                      "default=noprint_wrappers=1", path},
                                     status, error);
  if (status != 0)
    throw Error("not a picture or video: " + path + (error.empty() ? "" : " (ffprobe: " + error + ")"));
  std::map<std::string, std::string> fields;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && !fields.count(line.substr(0, eq))) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  VideoInfo info;
  try {
    info.width = uint32_t(std::stoul(fields.at("width")));
    info.height = uint32_t(std::stoul(fields.at("height")));
  } catch (const std::exception&) {
    throw Error("not a picture or video: " + path + " (no video stream)");
  }
  if (info.width == 0 || info.height == 0) throw Error("not a picture or video: " + path + " (no video stream)");
  info.fps = parseRate(fields["avg_frame_rate"]);
  if (!info.fps) info.fps = parseRate(fields["r_frame_rate"]);
  try {
    const int n = std::stoi(fields["nb_frames"]);
    if (n > 0) info.frames = n;
  } catch (const std::exception&) {
  }
  return info;
}

class VideoSource : public FrameSource {
 public:
  explicit VideoSource(const std::string& path) : path_(path), info_(probeVideo(path)) {}
  ~VideoSource() override {
    if (decoder_.running()) decoder_.terminate();
  }
  std::string describe() const override { return "video " + path_ + " " + sizeText(info_.width, info_.height); }
  uint32_t width() const override { return info_.width; }
  uint32_t height() const override { return info_.height; }
  std::optional<int> frameCount() const override { return info_.frames; }
  std::optional<double> fps() const override { return info_.fps; }
  std::vector<std::string> files() const override { return {path_}; }
  void begin(int frames, double, uint32_t, uint32_t) override {
    // Raw RGBA frames on a pipe, at the stream's own size (no rotation applied).
    decoder_.start({"ffmpeg", "-v", "error", "-nostdin", "-noautorotate", "-i", path_, "-map", "0:v:0", "-frames:v",
                    std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "rgba", "-"},
                   Subprocess::Direction::ReadStdout);
    delivered_ = 0;
  }
  bool next(Image& frame) override {
    frame = Image(info_.width, info_.height);
    if (decoder_.readExact(frame.rgba.data(), frame.rgba.size())) {
      ++delivered_;
      premultiply(frame);
      return true;
    }
    const int status = decoder_.finish();
    if (status != 0 || delivered_ == 0) {
      const std::string why = decoder_.errorText();
      throw Error("ffmpeg could not decode " + path_ + (why.empty() ? "" : ":\n  " + why));
    }
    return false;
  }

 private:
  std::string path_;
  VideoInfo info_;
  Subprocess decoder_;
  int delivered_ = 0;
};

}  // namespace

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
      if (entry.is_regular_file(ec) && hasPictureExtension(entry.path()) && lastNumber(name) >= 0 && name[0] != '.')
        files.push_back(entry.path().string());
    }
    if (ec) throw Error("cannot read folder " + folderOrPattern + ": " + ec.message());
    if (files.empty()) throw Error("no numbered PNG or JPEG pictures in folder " + folderOrPattern);
  } else {
    const fs::path pattern(folderOrPattern);
    const std::string name = pattern.filename().string();
    if (name.find('*') != std::string::npos || name.find('?') != std::string::npos) {
      glob_t g{};
      if (glob(folderOrPattern.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
          if (fs::is_regular_file(g.gl_pathv[i], ec)) files.push_back(g.gl_pathv[i]);
      globfree(&g);
    } else {
      const fs::path folder = pattern.has_parent_path() ? pattern.parent_path() : fs::path(".");
      const std::regex re = numberPattern(name);
      if (fs::is_directory(folder, ec))
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
          const std::string candidate = entry.path().filename().string();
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
  if (!fs::exists(input, ec)) {
    if (isPattern(input)) return std::make_unique<SequenceSource>(input, numberedImages(input));
    throw Error("input not found: " + input);
  }
  if (!fs::is_regular_file(input, ec)) throw Error("not a file: " + input);
  checkReadable(input);
  if (fs::file_size(input, ec) == 0) throw Error("not a picture or video: " + input + " (empty file)");
  if (isImageFile(input)) return std::make_unique<StillSource>(input);
  return std::make_unique<VideoSource>(input);
}

}  // namespace render
