/*
 * Reads, converts, scales and writes RGBA8 pictures. Scaling and flattening work on premultiplied
 * colour while files hold straight colour, so callers convert with premultiply after loadImage and
 * with unpremultiply before encodePng. Files are written through PendingFile: the data goes to its
 * temporary path and commit renames it, so a failure before that leaves the final path untouched.
 */
#include "tools/kelo_render/image_io.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/footage.h"

namespace render {

namespace fs = std::filesystem;

bool isImageFile(const std::string& path) {
  int w = 0, h = 0, c = 0;
  return stbi_info(path.c_str(), &w, &h, &c) != 0;
}

bool imageSize(const std::string& path, uint32_t& width, uint32_t& height) {
  int w = 0, h = 0, c = 0;
  if (!stbi_info(path.c_str(), &w, &h, &c) || w <= 0 || h <= 0) return false;
  width = uint32_t(w);
  height = uint32_t(h);
  return true;
}

Image loadImage(const std::string& path) {
  int w = 0, h = 0, c = 0;
  // The 4 makes stb_image deliver RGBA whatever the file holds, which is the layout the copy below
  // expects.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &c, 4);
  if (!data) {
    const char* why = stbi_failure_reason();
    throw Error("cannot read image " + path + (why ? std::string(": ") + why : std::string()));
  }
  Image image{uint32_t(w), uint32_t(h)};
  std::memcpy(image.rgba.data(), data, image.rgba.size());
  stbi_image_free(data);
  return image;
}

void premultiply(Image& image) {
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    // Adding 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = uint8_t((image.rgba[i + c] * a + 127) / 255);
  }
}

void unpremultiply(Image& image) {
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      image.rgba[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
  }
}

void flattenOver(Image& image, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t bg[3] = {r, g, b};
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned inv = 255u - image.rgba[i + 3];
    // Colour is already weighted by alpha, so only the background is scaled: 100 at alpha 128 over
    // white gives 100 + 127 = 227.
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = uint8_t(std::min(255u, image.rgba[i + c] + (bg[c] * inv + 127) / 255));
    image.rgba[i + 3] = 255;
  }
}

Image placeImage(const Image& picture, uint32_t width, uint32_t height, const Placement& where) {
  if (where.coversOutput(width, height) && picture.width == width && picture.height == height) return picture;
  // Holds the whole scaled picture, including parts that fall outside the output, so a strong Fill
  // needs more memory than the result.
  Image scaled(where.width, where.height);
  if (picture.width == where.width && picture.height == where.height) {
    scaled = picture;
  } else if (!stbir_resize_uint8_generic(picture.rgba.data(), int(picture.width), int(picture.height), 0,
                                         scaled.rgba.data(), int(where.width), int(where.height), 0, 4, 3,
                                         STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                         STBIR_COLORSPACE_LINEAR, nullptr)) {
    throw Error("cannot scale a " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " picture");
  }
  Image out(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    // Signed arithmetic, because the corner may be negative. With where.y = -120, output row 0
    // reads scaled row 120; with 90, rows 0 to 89 are skipped and stay transparent as Image's
    // constructor left them.
    const int64_t sy = int64_t(y) - where.y;
    if (sy < 0 || sy >= int64_t(scaled.height)) continue;
    for (uint32_t x = 0; x < width; ++x) {
      const int64_t sx = int64_t(x) - where.x;
      if (sx < 0 || sx >= int64_t(scaled.width)) continue;
      std::memcpy(out.pixel(x, y), scaled.pixel(uint32_t(sx), uint32_t(sy)), 4);
    }
  }
  return out;
}

void flipRows(Image& image) {
  const size_t stride = size_t(image.width) * 4;
  // Stops at half the height: going further would swap the rows back. The middle row of an odd
  // height stays put.
  for (uint32_t y = 0; y < image.height / 2; ++y)
    std::swap_ranges(image.rgba.begin() + long(y * stride), image.rgba.begin() + long((y + 1) * stride),
                     image.rgba.begin() + long((image.height - 1 - y) * stride));
}

PendingFile::PendingFile(std::string finalPath) : final_(std::move(finalPath)) {
  const fs::path p(final_);
  // For out/a.png and process 42 this is out/.a.png.partial-42. The same folder means the same
  // filesystem, which rename needs. Two objects for one path in one process would share this name.
  temp_ = (p.parent_path() / ("." + p.filename().string() + ".partial-" + std::to_string(getpid()))).string();
}

PendingFile::~PendingFile() {
  if (!committed_) std::remove(temp_.c_str());
}

void PendingFile::commit() {
  if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
    // Saved before remove, which may overwrite errno.
    const int err = errno;
    std::remove(temp_.c_str());
    throw Error("cannot write " + final_ + ": " + std::strerror(err));
  }
  committed_ = true;
}

std::vector<uint8_t> encodePng(const Image& image) {
  // One filter for every row ("up") and a shorter match search: about half
  // stb's default encoding time for a 960x540 frame, files within a few percent.
  stbi_write_force_png_filter = 2;
  // Both settings are stb globals, so they hold for later PNG writes in this process too.
  stbi_write_png_compression_level = 4;
  std::vector<uint8_t> bytes;
  // stb hands over the output through this callback; context is the bytes vector passed alongside
  // it.
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
  };
  if (!stbi_write_png_to_func(append, &bytes, int(image.width), int(image.height), 4, image.rgba.data(),
                              int(image.width * 4)))
    bytes.clear();
  return bytes;
}

void writePng(const std::string& path, const Image& image) {
  // Encoding comes first, so a picture that cannot be encoded never creates a file.
  const std::vector<uint8_t> bytes = encodePng(image);
  if (bytes.empty()) throw Error("cannot encode a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " PNG");
  PendingFile file(path);
  FILE* f = std::fopen(file.tempPath().c_str(), "wb");
  if (!f) throw Error("cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Kept because fclose may change errno. fclose is checked as well, since buffered bytes may
  // reach the disk only then. Throwing from here on makes PendingFile delete the temporary file.
  const int err = errno;
  if (std::fclose(f) != 0 || !written) throw Error("cannot write " + path + ": " + std::strerror(written ? errno : err));
  file.commit();
}

}  // namespace render
