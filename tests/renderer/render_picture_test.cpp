// Pictures read on purpose, as a table: each layout decodes to the right
// pixels (16-bit samples rounded, never cut or over-read); every damaged,
// empty, oversized or foreign picture is refused with one line that says
// what is wrong, the size from the header alone. Then a picture placed with
// --fit fill, where only the part that shows is scaled. Fixtures are made here.
#include <gtest/gtest.h>
#include <stb/stb_image_resize.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/renderer/picture_fixtures.h"
#include "tests/renderer/scratch_folder.h"
#include "tools/kelo_render/errors.h"
#include "tools/kelo_render/footage.h"
#include "tools/kelo_render/image_io.h"
#include "tools/kelo_render/picture_file.h"

namespace fs = std::filesystem;
using fixtures::Bytes;

namespace {

const fs::path& folder() { return fixtures::scratchFolder("kelo_render_pictures"); }

// Each test case writes over the same file, so only one fixture per name is on disk at a time.
// Names such as decode.pic give no hint of the format, which leaves the contents as the only way
// to tell PNG from JPEG.
std::string file(const std::string& name, const Bytes& bytes) {
  const std::string path = (folder() / name).string();
  fixtures::write(path, bytes);
  return path;
}

// Takes the picture by value, so the caller's whole copy stays usable for the next case. keep must
// not exceed the size, or resize would pad with zeros instead of cutting.
Bytes cut(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

// w is widened before the multiplication, so the pixel count is not computed in 32 bits.
Bytes solidJpeg(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  Bytes rgb;
  for (size_t i = 0; i < size_t(w) * h; ++i) rgb.insert(rgb.end(), {r, g, b});
  return fixtures::jpeg(w, h, rgb);
}

// A PNG with one chunk's 4-byte length replaced.
Bytes withChunkLength(Bytes png, const char type[4], uint32_t length) {
  // chunkAt gives the offset of the chunk's length field, which is big-endian: 0x7FFFFFF0 is
  // written as 7F FF FF F0. A PNG checksum covers the type and data but not the length, so it
  // needs no update here.
  const size_t at = fixtures::chunkAt(png, type);
  for (int i = 0; i < 4; ++i) png[at + size_t(i)] = uint8_t(length >> (24 - 8 * i));
  return png;
}

// XOR with 0xFF inverts all eight bits, so the byte is certain to change whatever it held. No
// checksum is recomputed, which is what makes the picture damaged.
Bytes flipped(Bytes b, size_t at) {
  b[at] ^= 0xFF;
  return b;
}

// Two zero bytes before the first quantisation table's marker.
Bytes withStrayBytes(Bytes jpeg) {
  // The search starts at 2 to step over the two-byte start-of-image marker. Without a table marker
  // the result is empty, and the decode case that uses it then fails.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) {
      jpeg.insert(jpeg.begin() + long(i), {0, 0});
      return jpeg;
    }
  return {};
}

// 65535 / 257 is exactly 255, so full scale maps to full scale. Keeping just the high byte would
// differ: 0x00FF is 0.99 and rounds to 1 where the high byte is 0, and 0xFF00 is 254.01 and gives
// 254 where the high byte is 255.
uint8_t rounded16(uint16_t v) { return uint8_t(std::lround(v / 257.0)); }

}  // namespace

// Tolerance is the largest difference allowed per byte: 0 for PNG, which is lossless, and 3 for
// JPEG, which is not.
struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::vector<uint8_t> rgba;  // every pixel, straight alpha
  int tolerance;
};

TEST(RenderPictures, EachLayoutDecodesToItsPixels) {
  const std::vector<uint16_t> grey16 = {0x00FF, 0xFFFF, 0xFF00, 0x8000};  // grey, alpha, grey, alpha
  // Two pixels of three samples. By rounded16, 0x0001 becomes 0, 0x7F80 becomes 127 and 0x1234
  // becomes 18.
  const std::vector<uint16_t> rgb16 = {0x0001, 0x00FF, 0x7F80, 0xFFFF, 0x0000, 0x1234};
  // Palette entry 0 is red and entry 1 blue. The tRNS chunk holds one byte, so entry 0 gets alpha
  // 128 and entry 1, having none, stays at 255. PNG requires tRNS to come after PLTE, hence the
  // order of joining.
  Bytes plte = fixtures::pngChunk("PLTE", {255, 0, 0, 0, 0, 255});
  const Bytes trns = fixtures::pngChunk("tRNS", {128});
  plte.insert(plte.end(), trns.begin(), trns.end());
  // Where a row is given as raw bytes, its first byte is the PNG filter type. In the 1-bit case
  // 0xA0 is 1010 0000, and the leading three bits 1, 0, 1 make a white, a black and a white pixel.
  const DecodeCase cases[] = {
      {"8-bit RGBA", fixtures::png({2, 1, 8, 6, 0}, fixtures::pngRows(2, 1, 4, 8, {10, 20, 30, 40, 250, 240, 230, 255})),
       {10, 20, 30, 40, 250, 240, 230, 255}, 0},
      {"8-bit RGB gets opaque alpha", fixtures::png({1, 2, 8, 2, 0}, fixtures::pngRows(1, 2, 3, 8, {1, 2, 3, 4, 5, 6})),
       {1, 2, 3, 255, 4, 5, 6, 255}, 0},
      {"16-bit grey and alpha rounded, not cut",
       fixtures::png({2, 1, 16, 4, 0}, fixtures::pngRows(2, 1, 2, 16, grey16)),
       {rounded16(0x00FF), rounded16(0x00FF), rounded16(0x00FF), 255, rounded16(0xFF00), rounded16(0xFF00),
        rounded16(0xFF00), rounded16(0x8000)},
       0},
      {"16-bit RGB", fixtures::png({2, 1, 16, 2, 0}, fixtures::pngRows(2, 1, 3, 16, rgb16)),
       {rounded16(0x0001), rounded16(0x00FF), rounded16(0x7F80), 255, 255, 0, rounded16(0x1234), 255}, 0},
      {"palette with transparency", fixtures::png({2, 1, 8, 3, 0}, fixtures::pngRows(2, 1, 1, 8, {0, 1}), plte),
       {255, 0, 0, 128, 0, 0, 255, 255}, 0},
      {"1-bit grey", fixtures::png({3, 1, 1, 0, 0}, Bytes{0, 0xA0}), {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}, 0},
      {"interlaced", fixtures::png({1, 1, 8, 6, 1}, fixtures::pngRows(1, 1, 4, 8, {9, 8, 7, 6})), {9, 8, 7, 6}, 0},
      {"JPEG", solidJpeg(2, 1, 200, 100, 50), {200, 100, 50, 255, 200, 100, 50, 255}, 3},
      {"JPEG with stray bytes between segments", withStrayBytes(solidJpeg(2, 1, 200, 100, 50)),
       {200, 100, 50, 255, 200, 100, 50, 255}, 3},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("decode.pic", c.bytes);
    // The try block sits inside the loop, so a picture refused by mistake is reported under its
    // own name and the remaining layouts still run.
    try {
      const render::PictureInfo info = render::probePicture(path);
      const render::Image image = render::loadImage(path);
      // These size checks are ASSERTs because the loop below indexes both arrays by the expected
      // length.
      ASSERT_EQ(size_t(image.width) * image.height * 4, c.rgba.size());
      EXPECT_EQ(info.width, image.width);
      EXPECT_EQ(info.height, image.height);
      ASSERT_EQ(image.rgba.size(), c.rgba.size());
      for (size_t i = 0; i < c.rgba.size(); ++i)
        EXPECT_NEAR(int(image.rgba[i]), int(c.rgba[i]), c.tolerance) << "byte " << i;
    } catch (const render::Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// The message is searched for as a substring, so a row may give just the telling part of a longer
// line.
struct RefusalCase {
  const char* name;
  Bytes bytes;
  bool byHeader;        // refused when the header is read, before any pixel
  const char* message;  // part of the one line
};

TEST(RenderPictures, DamagedEmptyOversizedAndForeignPicturesAreRefusedWithWhatIsWrong) {
  const Bytes good = fixtures::png({64, 64, 8, 6, 0});
  const Bytes goodJpeg = solidJpeg(16, 16, 90, 90, 90);
  const Bytes wide = fixtures::png({16384, 16384, 1, 0, 0});  // valid, 16384x16384, a few kilobytes
  // The cuts follow the PNG layout. 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk,
  // so nothing follows the header. The closing IEND chunk takes 12 bytes, so removing 20 also
  // takes 8 from the chunk before it. Offset 13 in a chunk lies past 4 length and 4 type bytes,
  // inside the data. Signatures containing zero bytes are given with an explicit length, since a
  // plain C string would stop at the first zero.
  const RefusalCase cases[] = {
      {"PNG 0 wide", fixtures::png({0, 2, 8, 6, 0}, Bytes{0}), true, "(Invalid IHDR data: Image width is zero in IHDR)"},
      {"PNG 0 high", fixtures::png({2, 0, 8, 6, 0}, Bytes{0}), true, "(Invalid IHDR data: Image height is zero in IHDR)"},
      {"JPEG 0 high", fixtures::withJpegSize(goodJpeg, 16, 0), true, "Empty JPEG image"},
      {"PNM 0x2", fixtures::text("P5\n0 2\n255\n"), true, "it is a PNM picture; PNG and JPEG pictures are read"},
      {"16-bit PNM", fixtures::text("P5\n3000 3000\n65535\n\x01\x02"), true, "it is a PNM picture"},
      {"BMP 2x0", fixtures::text(std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\0\0\0\0", 26)), true,
       "it is a BMP picture"},
      {"HDR", fixtures::text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 0 +X 2\n"), true, "it is a HDR picture"},
      {"PSD", fixtures::text(std::string("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\x02\0\x08\0\x03", 26)), true,
       "it is a PSD picture"},
      {"PNG cut inside its data", cut(good, good.size() - 20), false, "the file ends inside the picture (truncated)"},
      {"PNG cut after its header", cut(good, 33), true, "the file ends inside the picture (truncated)"},
      {"PNG with a chunk longer than the file", withChunkLength(good, "IDAT", 0x7FFFFFF0u), false,
       "the file ends inside the picture (truncated)"},
      {"PNG with damaged data", flipped(good, fixtures::chunkAt(good, "IDAT") + 13), false, "the PNG is damaged (IDAT: "},
      {"PNG header of 30000x30000", fixtures::png({30000, 30000, 8, 6, 0}, Bytes{0}), true,
       "the picture is 30000x30000; pictures up to 8192x8192 are read"},
      {"valid PNG of 16384x16384", wide, true, "the picture is 16384x16384; pictures up to 8192x8192 are read"},
      {"one column too wide", fixtures::png({8193, 1, 1, 0, 0}), true, "the picture is 8193x1; pictures up"},
      {"one row too tall", fixtures::png({1, 8193, 1, 0, 0}), true, "the picture is 1x8193; pictures up"},
      {"JPEG header of 14000x14000", fixtures::withJpegSize(goodJpeg, 14000, 14000), true,
       "the picture is 14000x14000; pictures up to 8192x8192 are read"},
      {"JPEG cut inside its data", cut(goodJpeg, goodJpeg.size() / 2 + 100), false,
       "the file ends inside the picture (truncated)"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file("refused.pic", c.bytes);
    std::string message;
    // When probePicture throws, loadImage is not reached and the message comes from the header
    // check. When it returns, byHeader must be false and loadImage has to do the refusing.
    try {
      render::probePicture(path);
      EXPECT_FALSE(c.byHeader) << "the header was accepted";
      render::loadImage(path);
      ADD_FAILURE() << "decoded";
    } catch (const render::Error& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // rfind with position 0 can match just at the start, so this demands that the line opens with
    // the prefix and the path.
    EXPECT_EQ(message.rfind("cannot read picture " + path + ": ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
  }
}

namespace {

// The placement as it was first built: the whole picture scaled to the
// placement's size, then the part in the output copied. The reference for
// pictures small enough to scale whole.
render::Image scaledWholeThenCropped(const render::Image& picture, uint32_t w, uint32_t h, const render::Placement& p) {
  render::Image scaled(p.width, p.height), out(w, h);
  // At equal size the pixels are copied, since a pass through the filter could alter them.
  // Otherwise the resize works on 4 channels with alpha at index 3, premultiplied colour and
  // clamped edges.
  if (p.width == picture.width && p.height == picture.height) scaled = picture;
  else stbir_resize_uint8_generic(picture.rgba.data(), int(picture.width), int(picture.height), 0, scaled.rgba.data(),
                             int(p.width), int(p.height), 0, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                             STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The subtraction is signed and 64 bits wide because a filling placement starts left of or
      // above the output, at a negative p.x or p.y. Output pixels outside the placement keep what
      // the new image held.
      const int64_t sx = int64_t(x) - p.x, sy = int64_t(y) - p.y;
      if (sx >= 0 && sy >= 0 && sx < int64_t(p.width) && sy < int64_t(p.height))
        std::memcpy(out.pixel(x, y), scaled.pixel(uint32_t(sx), uint32_t(sy)), 4);
    }
  return out;
}

}  // namespace

TEST(RenderPictures, PlacingScalesOnlyThePartThatShows) {
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  struct Case {
    uint32_t pw, ph, w, h;
    render::FitMode mode;
  };
  // The shapes cover a crop on either axis, bars, uneven scaling, a placement of the picture's own
  // size, an exact halving and a tenfold enlargement. 200x20 filling 48x48 scales by 2.4 to
  // 480x48, of which a tenth shows.
  const Case cases[] = {
      {37, 23, 64, 36, render::FitMode::Fill},    {23, 37, 64, 36, render::FitMode::Fill},
      {37, 23, 64, 36, render::FitMode::Fit},     {37, 23, 64, 36, render::FitMode::Stretch},
      {200, 20, 48, 48, render::FitMode::Fill},   {64, 36, 64, 36, render::FitMode::Fill},
      {64, 36, 32, 18, render::FitMode::Fill},    {16, 9, 160, 90, render::FitMode::Fit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pw) + "x" + std::to_string(c.ph) + " in " + std::to_string(c.w) + "x" +
                 std::to_string(c.h) + " mode " + std::to_string(int(c.mode)));
    render::Image picture(c.pw, c.ph);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
      const uint8_t a = uint8_t(rng());
      // Colour is drawn from 0 to a, never above alpha, as premultiplied colour requires. For a =
      // 0 the modulus is 1, which gives 0 and avoids a division by zero.
      for (int k = 0; k < 3; ++k) picture.rgba[i + size_t(k)] = uint8_t(rng() % (a + 1u));
      picture.rgba[i + 3] = a;
    }
    const render::Placement where = render::placePicture(c.pw, c.ph, c.w, c.h, c.mode);
    // Both paths receive the same placement, so a difference can come just from how the pixels
    // were scaled.
    const render::Image placed = render::placeImage(picture, c.w, c.h, where);
    const render::Image reference = scaledWholeThenCropped(picture, c.w, c.h, where);
    ASSERT_EQ(placed.rgba.size(), reference.rgba.size());
    int worst = 0;
    for (size_t i = 0; i < placed.rgba.size(); ++i) worst = std::max(worst, std::abs(placed.rgba[i] - reference.rgba[i]));
    EXPECT_LE(worst, 1) << "against the whole picture scaled, then cropped";
  }
}

TEST(RenderPictures, AVeryWidePictureFillsWithOnlyItsMiddleScaled) {
  // 8192x16 filling 1920x1080 scales 67.5 times: whole, that is 552960x1080
  // (2.4 GB). Red ramps over the middle columns that show; the rest is clamped.
  render::Image picture(8192, 16);
  // The ramp rises 4 levels per source column from 4064. About 28 columns show (1920 / 67.5), with
  // levels from roughly 69 to 183, so clamping does not hide a shift there.
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 8192; ++x) {
      uint8_t* p = picture.pixel(x, y);
      p[0] = uint8_t(std::clamp((int(x) - 4064) * 4, 0, 255));
      p[3] = 255;
    }
  const render::Placement where = render::placePicture(8192, 16, 1920, 1080, render::FitMode::Fill);
  ASSERT_EQ(where.width, 552960u);
  ASSERT_EQ(where.height, 1080u);
  const render::Image placed = render::placeImage(picture, 1920, 1080, where);
  ASSERT_EQ(placed.width, 1920u);
  ASSERT_EQ(placed.height, 1080u);
  for (uint32_t x = 0; x < 1920; x += 7) {
    // Pixel centres lie half a pixel in, hence + 0.5 before the division and - 0.5 after. With a
    // centred placement where.x is -275520, so output column 0 samples source column 4081.29 and
    // expects about 69.
    const double u = (double(x) - where.x + 0.5) / 67.5 - 0.5;  // the source column this output column samples
    const double expected = std::clamp((u - 4064.0) * 4.0, 0.0, 255.0);
    for (uint32_t y : {0u, 539u, 1079u}) {
      const uint8_t* p = placed.pixel(x, y);
      EXPECT_NEAR(p[0], expected, 1.0) << "column " << x << " row " << y;
      EXPECT_EQ(p[3], 255) << "column " << x << " row " << y;
    }
  }
}

// placePicture is called outside the try block, so it must accept a zero width and leave the
// refusal to placeImage.
TEST(RenderPictures, APictureWithNoPixelsIsAnErrorWhenPlaced) {
  const render::Image empty(0, 2);
  const render::Placement where = render::placePicture(0, 2, 64, 36, render::FitMode::Fit);
  try {
    render::placeImage(empty, 64, 36, where);
    ADD_FAILURE() << "placed";
  } catch (const render::Error& e) {
    EXPECT_STREQ(e.what(), "cannot place a picture with no pixels");
  }
}

// This is the accepted side of the limit whose refused side is tested with 8193x1 and 1x8193. One
// bit per pixel keeps the file small, while the decoded image takes 268435456 bytes.
TEST(RenderPictures, TheLargestPictureReadIs8192OnEachSide) {
  const std::string path = file("largest.png", fixtures::png({8192, 8192, 1, 0, 0}));
  const render::PictureInfo info = render::probePicture(path);
  EXPECT_EQ(info.width, 8192u);
  EXPECT_EQ(info.height, 8192u);
  const render::Image image = render::loadImage(path);
  EXPECT_EQ(image.rgba.size(), size_t(8192) * 8192 * 4);
}
