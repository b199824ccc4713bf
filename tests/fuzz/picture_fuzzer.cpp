// libFuzzer harness: the renderer's picture path on any bytes. What the
// first bytes say, the header read and its size checked, the picture
// decoded, premultiplied and placed in outputs of three shapes by fit, fill
// and stretch, as a still picture's frames are. A crash, a sanitizer report,
// a placed picture of the wrong size or an allocation beyond the run's limit
// is a finding; a refusal (render::Error) is the right answer to most inputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/footage.h"
#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/picture_file.h"

namespace {

void place(const render::Image& picture, uint32_t w, uint32_t h, render::FitMode mode) {
  const render::Placement where = render::placePicture(picture.width, picture.height, w, h, mode);
  const render::Image placed = render::placeImage(picture, w, h, where);
  if (placed.width != w || placed.height != h || placed.rgba.size() != size_t(w) * h * 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const render::PictureInfo sniffed = render::sniffPicture(data, size);
  if (sniffed.format != render::PictureFormat::Png && sniffed.format != render::PictureFormat::Jpeg) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  try {
    const render::PictureInfo info = render::readPictureHeader(file, sniffed.format, "fuzz");
    std::rewind(file);
    render::Image picture = render::decodePicture(file, sniffed.format, "fuzz");
    if (picture.width != info.width || picture.height != info.height || picture.empty() ||
        picture.rgba.size() != size_t(picture.width) * picture.height * 4)
      std::abort();
    render::premultiply(picture);
    place(picture, 48, 27, render::FitMode::Fit);
    place(picture, 48, 27, render::FitMode::Fill);
    place(picture, 16, 64, render::FitMode::Fill);
    place(picture, 33, 17, render::FitMode::Stretch);
  } catch (const render::Error&) {
  }
  std::fclose(file);
  return 0;
}
