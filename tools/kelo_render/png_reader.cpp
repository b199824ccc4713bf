// PNG through libpng: the header (and whether an animation control chunk
// comes before the picture data) and the whole picture as RGBA8. libpng
// reports a fault by a long jump; everything with a destructor is made before
// the jump's target, so nothing is skipped on the way back.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "tools/kelo_render/picture_file.h"

namespace render {

namespace {

// Ancillary chunks (profiles, text) larger than this are a fault, not memory.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

struct PngReading {
  FILE* file = nullptr;
  std::string error, warning;
  bool animated = false;
  std::vector<png_bytep> rows;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReading() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void onError(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngReading*>(png_get_error_ptr(png));
  // libpng says what is wrong in a warning just before some errors ("Invalid IHDR data").
  if (r->error.empty())
    r->error = std::string("the PNG is damaged (") + message + (r->warning.empty() ? "" : ": " + r->warning) + ")";
  png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngReading*>(png_get_error_ptr(png));
  r->warning = message;
}

void readBytes(png_structp png, png_bytep data, size_t length) {
  auto* r = static_cast<PngReading*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, r->file) != length) {
    r->error = "the file ends inside the picture (truncated)";
    png_longjmp(png, 1);
  }
}

int onUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* r = static_cast<PngReading*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "acTL", 4) == 0) r->animated = true;
  return 1;  // handled: nothing kept
}

bool start(PngReading& r, FILE* file) {
  r.file = file;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onError, onWarning);
  if (r.png) r.info = png_create_info_struct(r.png);
  if (!r.png || !r.info) {
    r.error = "out of memory";
    return false;
  }
  return true;
}

void configure(PngReading& r) {
  png_set_read_fn(r.png, &r, readBytes);
  png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
  // The size rule is applied with its own message; libpng's own limit is wider.
  png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
  png_set_read_user_chunk_fn(r.png, &r, onUnknownChunk);
  static const png_byte animation[] = {'a', 'c', 'T', 'L', 0};
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_ALWAYS, animation, 1);
}

bool headerOf(PngReading& r, PictureInfo& info) {
  png_read_info(r.png, r.info);
  info.format = PictureFormat::Png;
  info.formatName = "PNG";
  info.width = png_get_image_width(r.png, r.info);
  info.height = png_get_image_height(r.png, r.info);
  info.animated = r.animated;
  r.error = pictureSizeProblem(info.width, info.height);
  return r.error.empty();
}

// The header, then the picture when `image` is given. The jump's target is
// here: every object with a destructor was made before it (in `r`).
bool readPng(FILE* file, PictureInfo& info, Image* image, std::string& error) {
  PngReading r;
  if (!start(r, file)) {
    error = r.error;
    return false;
  }
  if (setjmp(png_jmpbuf(r.png)) != 0) {
    error = r.error;
    return false;
  }
  configure(r);
  if (!headerOf(r, info) || !image) {
    error = r.error;
    return r.error.empty();
  }
  // Every layout to 8-bit RGBA: palettes and low depths expanded, 16-bit
  // samples rounded (not cut), grey copied to RGB, opaque alpha added.
  png_set_expand(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  if (png_get_rowbytes(r.png, r.info) != size_t(info.width) * 4) {
    error = "the PNG's layout is not one this reader converts";
    return false;
  }
  image->width = info.width;
  image->height = info.height;
  image->rgba.assign(size_t(info.width) * info.height * 4, 0);
  r.rows.resize(info.height);
  for (uint32_t y = 0; y < info.height; ++y) r.rows[y] = image->pixel(0, y);
  png_read_image(r.png, r.rows.data());
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace

bool readPngHeader(FILE* file, PictureInfo& info, std::string& error) { return readPng(file, info, nullptr, error); }

bool decodePng(FILE* file, Image& image, std::string& error) {
  PictureInfo info;
  return readPng(file, info, &image, error);
}

}  // namespace render
