/*
 * Recognises a picture by its first bytes and passes the open stream to the PNG or JPEG reader
 * that fits. probePicture and loadImage both start in openPicture, which sniffs the format and
 * refuses the known but unread ones; they part over a file that is no picture, which the probe
 * reports as None and the loader throws on. The readers answer with false and a message, which
 * readPictureHeader and decodePicture turn into an Error carrying the file's name.
 */
#include "tools/kelo_render/picture_file.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/kelo_render/errors.h"

namespace render {

namespace {

bool startsWith(const uint8_t* bytes, size_t size, const char* magic) {
  // strlen sets the length, so a signature passed here must not contain a zero byte. The size test
  // comes first so that a short file is never compared past its end.
  const size_t n = std::strlen(magic);
  return size >= n && std::memcmp(bytes, magic, n) == 0;
}

PictureInfo named(PictureFormat format, const char* name) {
  PictureInfo info;
  info.format = format;
  info.formatName = name;
  return info;
}

// Closes the file on every way out, including when a reader's failure is thrown.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The file open at its start, with what its first bytes say.
File openPicture(const std::string& path, PictureInfo& sniffed) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw Error("cannot read " + path + ": " + std::strerror(errno));
  uint8_t magic[32] = {};
  // A file shorter than the buffer is fine: n, not the buffer's size, limits what is sniffed, and
  // an empty file comes out as None.
  const size_t n = std::fread(magic, 1, sizeof magic, file.get());
  sniffed = sniffPicture(magic, n);
  // The readers expect the stream from its first byte, signature included, so the bytes just
  // sniffed must be given back.
  std::rewind(file.get());
  if (sniffed.format == PictureFormat::Other)
    throw Error("cannot read picture " + path + ": it is a " + sniffed.formatName +
                " picture; PNG and JPEG pictures are read (convert it to PNG)");
  return file;
}

}  // namespace

PictureInfo probePicture(const std::string& path) {
  PictureInfo sniffed;
  const File file = openPicture(path, sniffed);
  if (sniffed.format == PictureFormat::None) return sniffed;
  return readPictureHeader(file.get(), sniffed.format, path);
}

Image loadImage(const std::string& path) {
  PictureInfo sniffed;
  const File file = openPicture(path, sniffed);
  if (sniffed.format == PictureFormat::None) throw Error("cannot read picture " + path + ": not a PNG or JPEG picture");
  return decodePicture(file.get(), sniffed.format, path);
}

PictureInfo sniffPicture(const uint8_t* bytes, size_t size) {
  if (startsWith(bytes, size, "\x89PNG\r\n\x1a\n")) return named(PictureFormat::Png, "PNG");
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return named(PictureFormat::Jpeg, "JPEG");
  // Formats a picture library would read but this program does not (a BMP
  // by its info header's size too: "BM" alone begins many a text).
  if (startsWith(bytes, size, "BM") && size >= 18) {
    // Put together byte by byte, lowest first, so the result does not depend on the machine's byte
    // order: 28 00 00 00 in hex gives 40. The size test above covers bytes 14 to 17.
    const uint32_t info = uint32_t(bytes[14]) | uint32_t(bytes[15]) << 8 | uint32_t(bytes[16]) << 16 | uint32_t(bytes[17]) << 24;
    if (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124)
      return named(PictureFormat::Other, "BMP");
  }
  // The third byte must be white space, so "P6" and a newline match but "P65" does not. strchr
  // also finds the string's own terminator, so a zero byte has to be ruled out separately.
  if (size >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' && std::strchr(" \t\r\n", bytes[2]) &&
      bytes[2] != 0)
    return named(PictureFormat::Other, "PNM");
  if (startsWith(bytes, size, "#?RADIANCE") || startsWith(bytes, size, "#?RGBE")) return named(PictureFormat::Other, "HDR");
  if (startsWith(bytes, size, "8BPS")) return named(PictureFormat::Other, "PSD");
  if (startsWith(bytes, size, "\x53\x80\xF6\x34")) return named(PictureFormat::Other, "PIC");
  return PictureInfo{};
}

std::string pictureSizeProblem(uint32_t width, uint32_t height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0) return "the picture is " + size + ": it has no pixels";
  // The limit itself is allowed: 8192x8192 passes, 8193x1 does not.
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    return "the picture is " + size + "; pictures up to " + std::to_string(kMaxPictureSide) + "x" +
           std::to_string(kMaxPictureSide) + " are read";
  return {};
}

PictureInfo readPictureHeader(FILE* file, PictureFormat format, const std::string& name) {
  PictureInfo info;
  std::string error;
  // For any other format the comma expression sets the message and yields false, so it fails the
  // same way as a damaged header.
  const bool ok = format == PictureFormat::Png    ? readPngHeader(file, info, error)
                  : format == PictureFormat::Jpeg ? readJpegHeader(file, info, error)
                                                  : (error = "not a PNG or JPEG picture", false);
  if (!ok) throw Error("cannot read picture " + name + ": " + error);
  return info;
}

Image decodePicture(FILE* file, PictureFormat format, const std::string& name) {
  Image image;
  std::string error;
  const bool ok = format == PictureFormat::Png    ? decodePng(file, image, error)
                  : format == PictureFormat::Jpeg ? decodeJpeg(file, image, error)
                                                  : (error = "not a PNG or JPEG picture", false);
  // The image is returned only after full success; whatever a failed reader left in it is dropped
  // with the throw.
  if (!ok) throw Error("cannot read picture " + name + ": " + error);
  return image;
}

}  // namespace render
