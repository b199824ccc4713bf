// Pictures on the CPU side (read by picture_file.h): writing PNG
// files whole or not at all (stb_image_write to a temporary name, then a
// rename), and the conversions between the GPU's premultiplied, bottom-up
// rows and a file's straight, top-down rows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace render {

// RGBA8, top row first. Whether colour is premultiplied depends on where the
// picture is: everything handed to or read from the plugin is premultiplied.
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Image() = default;
  Image(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
  bool empty() const { return width == 0 || height == 0; }
  uint8_t* pixel(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

void premultiply(Image& image);
void unpremultiply(Image& image);
// Premultiplied picture over an opaque colour: the alpha channel becomes 255.
void flattenOver(Image& image, uint8_t r, uint8_t g, uint8_t b);
// A premultiplied picture scaled to `where`'s size and laid at its corner in
// a transparent `width`x`height` picture (cropped where it overhangs).
// Returned as it is when it already covers the output at its size.
struct Placement;
Image placeImage(const Image& picture, uint32_t width, uint32_t height, const Placement& where);
// Top-down <-> bottom-up, in place.
void flipRows(Image& image);

// PNG bytes of a straight-alpha picture (stb_image_write); empty on failure.
std::vector<uint8_t> encodePng(const Image& image);

// Writes a straight-alpha PNG to `path` through a temporary file in the same
// folder and a rename: the file either appears complete or not at all.
// Throws render::Error.
void writePng(const std::string& path, const Image& image);

// A file made under a temporary name next to its final one. commit() renames
// it into place; if it was never committed the destructor deletes it.
class PendingFile {
 public:
  explicit PendingFile(std::string finalPath);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  const std::string& tempPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }
  void commit();  // throws render::Error when the rename fails

 private:
  std::string final_, temp_;
  bool committed_ = false;
};

}  // namespace render
