// JPEG through libjpeg-turbo: the header, then the picture decoded straight
// to RGBA8. A fault, and a warning about corrupt data too (libjpeg would fill
// the rest with grey; stray bytes between segments excepted), ends the reading by a long jump with its message;
// everything with a destructor is made before the jump's target.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "tools/kelo_render/picture_file.h"

namespace render {

namespace {

// A progressive JPEG may hold any number of scans, each a pass over the whole
// picture; real ones have a dozen.
constexpr int kMaxScans = 256;

struct JpegReading {
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  jpeg_decompress_struct cinfo{};
  bool created = false;
  std::jmp_buf back{};
  std::string error;
  ~JpegReading() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

JpegReading& readingOf(j_common_ptr cinfo) { return *static_cast<JpegReading*>(cinfo->client_data); }

// Keeps the first reason; every string made for it is gone before the jump.
void note(j_common_ptr cinfo, const std::string& what) {
  JpegReading& r = readingOf(cinfo);
  if (r.error.empty()) r.error = what;
}

[[noreturn]] void jumpBack(j_common_ptr cinfo) { std::longjmp(readingOf(cinfo).back, 1); }

std::string messageOf(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  return text;
}

const char* const kTruncated = "the file ends inside the picture (truncated)";

void onError(j_common_ptr cinfo) {
  const int code = cinfo->err->msg_code;
  if (code == JERR_INPUT_EOF || code == JWRN_JPEG_EOF) note(cinfo, kTruncated);
  else note(cinfo, "the JPEG is damaged (" + messageOf(cinfo) + ")");
  jumpBack(cinfo);
}

void onMessage(j_common_ptr cinfo, int level) {
  // Trace messages, and stray bytes between segments: libjpeg skips those exactly.
  if (level >= 0 || cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
  onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxScans) return;
  note(cinfo, "the JPEG has more than " + std::to_string(kMaxScans) + " scans");
  jumpBack(cinfo);
}

void start(JpegReading& r, FILE* file) {
  r.cinfo.err = jpeg_std_error(&r.errors);
  r.errors.error_exit = onError;
  r.errors.emit_message = onMessage;
  r.cinfo.client_data = &r;
  jpeg_create_decompress(&r.cinfo);
  r.created = true;
  r.progress.progress_monitor = onProgress;
  r.cinfo.progress = &r.progress;
  jpeg_stdio_src(&r.cinfo, file);
}

bool headerOf(JpegReading& r, PictureInfo& info) {
  jpeg_read_header(&r.cinfo, TRUE);
  info.format = PictureFormat::Jpeg;
  info.formatName = "JPEG";
  info.width = r.cinfo.image_width;
  info.height = r.cinfo.image_height;
  r.error = pictureSizeProblem(info.width, info.height);
  return r.error.empty();
}

// The header, then the picture when `image` is given. The jump's target is
// here: every object with a destructor was made before it (in `r`).
bool readJpeg(FILE* file, PictureInfo& info, Image* image, std::string& error) {
  JpegReading r;
  if (setjmp(r.back) != 0) {
    error = r.error;
    return false;
  }
  start(r, file);
  if (!headerOf(r, info) || !image) {
    error = r.error;
    return r.error.empty();
  }
  r.cinfo.out_color_space = JCS_EXT_RGBA;  // grey, YCbCr and RGB; CMYK is refused by libjpeg
  jpeg_start_decompress(&r.cinfo);
  image->width = r.cinfo.output_width;
  image->height = r.cinfo.output_height;
  image->rgba.assign(size_t(image->width) * image->height * 4, 0);
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    JSAMPROW row = image->pixel(0, r.cinfo.output_scanline);
    jpeg_read_scanlines(&r.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

}  // namespace

bool readJpegHeader(FILE* file, PictureInfo& info, std::string& error) { return readJpeg(file, info, nullptr, error); }

bool decodeJpeg(FILE* file, Image& image, std::string& error) {
  PictureInfo info;
  return readJpeg(file, info, &image, error);
}

}  // namespace render
