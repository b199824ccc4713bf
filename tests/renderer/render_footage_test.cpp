// Footage shape and timing as tables: exact rates, display sizes under
// rotation and sample aspect, where a picture lands under fit, fill and
// stretch, and the codec/container rules. No GL, no files.
#include <gtest/gtest.h>

#include <string>

#include "tools/kelo_render/encoder.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/footage.h"

// Rates stay fractions in lowest terms, and a denominator of 1 is not printed: 50/2 reads back as
// 25. A decimal is taken literally, so 29.97 is 2997/100 and is not turned into 30000/1001.
TEST(RenderFootage, RatesAreReadExactly) {
  struct Case {
    const char* text;
    const char* exact;  // "" when refused
  };
  const Case cases[] = {{"25", "25"},         {"24000/1001", "24000/1001"}, {"30000:1001", "30000/1001"},
                        {"29.97", "2997/100"}, {"50/2", "25"},               {"0.5", "1/2"},
                        {"0", ""},            {"0/0", ""},                  {"-25", ""},
                        {"25fps", ""},        {"1001/0", ""},               {"2000", ""},
                        {"", ""},             {"1.1234567", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A refused rate comes back empty and is mapped to an empty string, so one comparison serves
    // both accepted and refused cases.
    const auto r = render::parseRate(c.text);
    EXPECT_EQ(r ? r->text() : std::string(), c.exact);
  }
}

// The sample aspect only ever enlarges a side: 720 * 64 / 45 = 1024 widens the picture, while 8:9
// keeps the width and raises the height to 480 * 9 / 8 = 540. Aspect applies to the stored picture
// before a quarter turn swaps the sides, so 720x576 at 270 degrees becomes 576x1024.
TEST(RenderFootage, DisplaySizeHonoursSampleAspectAndRotation) {
  struct Case {
    uint32_t w, h;
    int64_t sarNum, sarDen;
    int rotation;
    uint32_t dw, dh;
  };
  const Case cases[] = {
      {720, 576, 64, 45, 0, 1024, 576},  // anamorphic PAL: wider, never narrower
      {720, 480, 8, 9, 0, 720, 540},     // pixels taller than wide: taller
      {1920, 1080, 1, 1, 90, 1080, 1920}, {1920, 1080, 1, 1, -90, 1080, 1920},
      {1920, 1080, 1, 1, 180, 1920, 1080}, {720, 576, 64, 45, 270, 576, 1024},
      {640, 360, 0, 1, 0, 640, 360},      // unknown aspect: square
  };
  for (const Case& c : cases) {
    // No case expects 0, so a size that displaySize left unwritten would fail.
    uint32_t dw = 0, dh = 0;
    render::displaySize(c.w, c.h, c.sarNum, c.sarDen, c.rotation, dw, dh);
    EXPECT_EQ(dw, c.dw) << c.w << "x" << c.h << " rotation " << c.rotation;
    EXPECT_EQ(dh, c.dh) << c.w << "x" << c.h << " rotation " << c.rotation;
  }
}

// Fit keeps the whole picture inside the output, Fill covers the output and lets the rest hang
// over, and Stretch gives up the proportions. For 1920x1080 in a 720 square, Fit gives a height of
// 720 * 1080 / 1920 = 405 and an offset of (720 - 405) / 2 = 157.5, cut to 157. Fill gives a width
// of 1280 and an offset of (720 - 1280) / 2 = -280.
TEST(RenderFootage, PicturesLandWholeCoveringOrStretched) {
  using render::FitMode;
  struct Case {
    uint32_t sw, sh, ow, oh;
    FitMode mode;
    // Size of the whole scaled picture, which under Fill can exceed the output; x and y are then
    // negative, hence signed.
    uint32_t w, h;
    int32_t x, y;
    const char* filter;
  };
  const Case cases[] = {
      {1920, 1080, 1280, 720, FitMode::Fit, 1280, 720, 0, 0, "scale=1280:720:flags=bicubic,setsar=1,format=rgba"},
      {1920, 1080, 720, 720, FitMode::Fit, 720, 405, 0, 157,
       "scale=720:405:flags=bicubic,setsar=1,format=rgba,pad=720:720:0:157:color=black@0"},
      {1080, 1920, 1280, 720, FitMode::Fit, 405, 720, 437, 0,
       "scale=405:720:flags=bicubic,setsar=1,format=rgba,pad=1280:720:437:0:color=black@0"},
      {1920, 1080, 720, 720, FitMode::Fill, 1280, 720, -280, 0,
       "crop=iw*720/1280:ih*720/720:iw*280/1280:ih*0/720,scale=720:720:flags=bicubic,setsar=1,format=rgba"},
      // 8192x16 filling 1920x1080: 552960x1080 scaled whole, more than ffmpeg makes.
      {8192, 16, 1920, 1080, FitMode::Fill, 552960, 1080, -275520, 0,
       "crop=iw*1920/552960:ih*1080/1080:iw*275520/552960:ih*0/1080,scale=1920:1080:flags=bicubic,setsar=1,format=rgba"},
      {1920, 1080, 720, 720, FitMode::Stretch, 720, 720, 0, 0, "scale=720:720:flags=bicubic,setsar=1,format=rgba"},
      {640, 427, 480, 320, FitMode::Fit, 480, 320, 0, 0, "scale=480:320:flags=bicubic,setsar=1,format=rgba"},  // a rounding pixel is no bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " in " + std::to_string(c.ow) + "x" + std::to_string(c.oh));
    const render::Placement p = render::placePicture(c.sw, c.sh, c.ow, c.oh, c.mode);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    // The filter text is compared exactly, including its order. Fill crops in source pixels before
    // scaling, so the oversized whole is never produced: for 1920x1080 the crop is 1920 * 720 /
    // 1280 = 1080 pixels wide and starts at 1920 * 280 / 1280 = 420.
    EXPECT_EQ(render::placementFilter(p, c.ow, c.oh), c.filter);
  }
}

// The container is judged by the path's extension, whatever its case, and a path without one is
// refused. A setting that belongs to another codec is an error, not ignored: crf is refused for
// Hap and ProRes, quality for H.264.
TEST(RenderFootage, CodecsGoInTheirContainersWithTheirOwnQualitySetting) {
  using render::Codec;
  struct Case {
    const char* path;
    Codec codec;
    // Empty means the user gave no such setting, which is accepted for each codec in a container
    // that suits it.
    std::optional<int> crf, quality;
    bool accepted;
  };
  const Case cases[] = {
      {"a.mp4", Codec::H264, 20, {}, true},        {"a.MOV", Codec::H264, {}, {}, true},
      {"a.mkv", Codec::H264, {}, {}, true},        {"a.mov", Codec::Hap, {}, {}, true},
      {"a.mov", Codec::HapAlpha, {}, {}, true},    {"a.mov", Codec::HapQ, {}, {}, true},
      {"a.mov", Codec::ProRes4444, {}, 10, true},  {"a.mp4", Codec::Hap, {}, {}, false},
      {"a.mkv", Codec::ProRes4444, {}, {}, false}, {"a.avi", Codec::H264, {}, {}, false},
      {"a", Codec::H264, {}, {}, false},           {"a.mov", Codec::Hap, 18, {}, false},
      {"a.mp4", Codec::H264, {}, 5, false},        {"a.mov", Codec::ProRes4444, 18, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + render::codecInfo(c.codec).name);
    render::VideoOptions v;
    v.codec = c.codec;
    v.crf = c.crf;
    v.quality = c.quality;
    // The refusal has to be a UsageError; an exception of an unrelated type fails the case too.
    if (c.accepted) EXPECT_NO_THROW(render::checkVideoOptions(c.path, v));
    else EXPECT_THROW(render::checkVideoOptions(c.path, v), render::UsageError);
  }
}
