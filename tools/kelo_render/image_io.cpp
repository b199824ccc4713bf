/*
 * Converts and places RGBA pictures in memory and writes them as PNG files that appear complete or
 * not at all. The pixel functions work in place on one buffer and do not record whether colour is
 * premultiplied, so the caller must keep track: flattenOver and placeImage expect premultiplied
 * colour, while encodePng expects straight. writePng encodes in memory first, then writes through
 * a PendingFile, whose destructor clears up after any failure before commit().
 */
#include "tools/kelo_render/image_io.h"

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

// Adding 127 before the division rounds to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 =
// 100.
void premultiply(Image& image) {
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = uint8_t((image.rgba[i + c] * a + 127) / 255);
  }
}

// Not an exact inverse of premultiply: 100 at alpha 128 comes back as 199, not 200. Fully
// transparent pixels become black, and the cap at 255 catches colour larger than its alpha.
void unpremultiply(Image& image) {
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      image.rgba[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
  }
}

// The colour is added as it stands and only the background is weighted by the remaining alpha. 100
// at alpha 128 over white gives 100 + 127 = 227.
void flattenOver(Image& image, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t bg[3] = {r, g, b};
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const unsigned inv = 255u - image.rgba[i + 3];
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = uint8_t(std::min(255u, image.rgba[i + c] + (bg[c] * inv + 127) / 255));
    image.rgba[i + 3] = 255;
  }
}

Image placeImage(const Image& picture, uint32_t width, uint32_t height, const Placement& where) {
  if (picture.empty()) throw Error("cannot place a picture with no pixels");
  // The placement alone is not enough: the picture's own size must match too, or it still has to
  // be scaled.
  if (where.coversOutput(width, height) && picture.width == width && picture.height == height) return picture;
  // Only the part of the scaled picture that lands in the output is made:
  // output pixels [x0, x1) x [y0, y1), whatever the scale (fill may crop most of it).
  const int64_t x0 = std::max<int64_t>(0, where.x), y0 = std::max<int64_t>(0, where.y);
  // Widened to 64 bits because adding a negative int32_t corner to an unsigned width would wrap.
  const int64_t x1 = std::min<int64_t>(width, int64_t(where.x) + where.width);
  const int64_t y1 = std::min<int64_t>(height, int64_t(where.y) + where.height);
  Image out(width, height);
  // The placement lies wholly outside the output, so the result stays transparent.
  if (x1 <= x0 || y1 <= y0) return out;
  const uint32_t shownW = uint32_t(x1 - x0), shownH = uint32_t(y1 - y0);
  Image shown(shownW, shownH);
  const int64_t fromX = x0 - where.x, fromY = y0 - where.y;  // the part's corner in the scaled picture
  // At the same scale the rows are copied byte for byte. Otherwise the resizer gets the scale of
  // the whole picture and the part's offset in it, so the part is a window onto the full scaled
  // picture.
  if (picture.width == where.width && picture.height == where.height) {
    for (uint32_t y = 0; y < shownH; ++y)
      std::memcpy(shown.pixel(0, y), picture.pixel(uint32_t(fromX), uint32_t(fromY + y)), size_t(shownW) * 4);
  } else if (!stbir_resize_subpixel(picture.rgba.data(), int(picture.width), int(picture.height), 0, shown.rgba.data(),
                                    int(shownW), int(shownH), 0, STBIR_TYPE_UINT8, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                                    STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                                    STBIR_COLORSPACE_LINEAR, nullptr, float(where.width) / float(picture.width),
                                    float(where.height) / float(picture.height), float(fromX), float(fromY))) {
    throw Error("cannot scale a " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " picture");
  }
  for (uint32_t y = 0; y < shownH; ++y)
    std::memcpy(out.pixel(uint32_t(x0), uint32_t(y0) + y), shown.pixel(0, y), size_t(shownW) * 4);
  return out;
}

// Swaps rows from the outside in; the middle row of an odd height stays where it is.
void flipRows(Image& image) {
  const size_t stride = size_t(image.width) * 4;
  for (uint32_t y = 0; y < image.height / 2; ++y)
    std::swap_ranges(image.rgba.begin() + long(y * stride), image.rgba.begin() + long((y + 1) * stride),
                     image.rgba.begin() + long((image.height - 1 - y) * stride));
}

// The temporary name is in the final file's folder because rename cannot cross file systems. The
// process id keeps two runs writing the same file apart.
PendingFile::PendingFile(std::string finalPath) : final_(std::move(finalPath)) {
  const fs::path p(final_);
  temp_ = (p.parent_path() / ("." + p.filename().string() + ".partial-" + std::to_string(getpid()))).string();
}

PendingFile::~PendingFile() {
  if (!committed_) std::remove(temp_.c_str());
}

void PendingFile::commit() {
  // On POSIX the rename replaces an existing file in one step, so a reader sees the old file or
  // the new one.
  if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
    // Saved first, since std::remove may change errno.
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
  // Both settings are globals of stb, so they stay in force for later PNG writes in the process.
  stbi_write_png_compression_level = 4;
  std::vector<uint8_t> bytes;
  // Captures nothing so that it converts to the plain function pointer stb takes; the byte vector
  // travels through the context pointer instead.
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
  const std::vector<uint8_t> bytes = encodePng(image);
  if (bytes.empty()) throw Error("cannot encode a " + std::to_string(image.width) + "x" + std::to_string(image.height) + " PNG");
  // From here on, each throw unwinds through this object, which deletes the partial file.
  PendingFile file(path);
  FILE* f = std::fopen(file.tempPath().c_str(), "wb");
  if (!f) throw Error("cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int err = errno;
  // fclose writes out what is still buffered, so a full disk may show only here. The file is
  // closed before commit() so that only fully written bytes get the final name. A failed write
  // reports the errno saved before fclose.
  if (std::fclose(f) != 0 || !written) throw Error("cannot write " + path + ": " + std::strerror(written ? errno : err));
  file.commit();
}

}  // namespace render
