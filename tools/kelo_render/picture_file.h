// Picture files read on purpose: PNG through libpng and JPEG through
// libjpeg-turbo, each from its own header first, so a picture too large, empty
// or damaged is refused with what is wrong before any pixel is decoded. Other
// picture formats are recognised by their first bytes and refused by name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/kelo_render/image_io.h"

namespace render {

// The largest picture read, on each side: the largest output. A picture this
// size decodes to 256 MB of RGBA.
constexpr uint32_t kMaxPictureSide = 8192;

enum class PictureFormat { None, Png, Jpeg, Other };

struct PictureInfo {
  PictureFormat format = PictureFormat::None;
  std::string formatName;  // "PNG", "JPEG"; for Other the format recognised ("BMP", "PNM"...)
  uint32_t width = 0, height = 0;
  bool animated = false;  // a PNG with an animation control chunk (APNG)
};

// What the first bytes say; Other with its name for a picture format that is
// not read; None when they name no picture format.
PictureInfo sniffPicture(const uint8_t* bytes, size_t size);

// The header of a PNG or JPEG stream: its size checked (not empty, at most
// kMaxPictureSide a side). Throws render::Error naming `name` and what is wrong.
PictureInfo readPictureHeader(FILE* file, PictureFormat format, const std::string& name);
// The whole picture, straight RGBA8 (16-bit samples rounded to 8 bits), after
// the same checks. Throws render::Error naming `name` and what is wrong.
Image decodePicture(FILE* file, PictureFormat format, const std::string& name);

// A file's picture header: format None when its first bytes name no picture
// format (it may be a video). Throws render::Error for a picture that is not
// read: another format, a damaged header, no pixels, too large.
PictureInfo probePicture(const std::string& path);
// A PNG or JPEG file decoded (decodePicture). Throws render::Error.
Image loadImage(const std::string& path);

// The two readers behind them; `error` is set and false returned on failure.
bool readPngHeader(FILE* file, PictureInfo& info, std::string& error);
bool decodePng(FILE* file, Image& image, std::string& error);
bool readJpegHeader(FILE* file, PictureInfo& info, std::string& error);
bool decodeJpeg(FILE* file, Image& image, std::string& error);

// The size rule both readers apply to a header: empty when it is acceptable.
std::string pictureSizeProblem(uint32_t width, uint32_t height);

}  // namespace render
