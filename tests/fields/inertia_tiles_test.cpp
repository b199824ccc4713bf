// The inertia tiles: the main pass takes its 9-tap disc only where the field's
// displacement can move a pixel. The fields are the same with and without
// them (FX_NO_INERTIA_TILES at instantiation takes the disc at every pixel),
// so every difference between the two pictures is the main pass's: a tile
// wrongly still drops a pixel's displacement (a band along the edge of
// whatever moves: hundreds of pixels), while the disc's taps worked out as
// the loop runs move a rare pixel on a cell's edge. The built plugin, driven
// through plugMain by the headless host, renders the demo scene's walking
// figure with "Inertia" 2 both ways, at 1280x720 and in portrait (the disc's
// reach in field texels differs by axis there); on every frame the pictures
// may differ at no more than kMaxDifferingShare of the pixels, and after the
// first frames the tiles hold both kinds (the test is not run on a frame
// that is still, or moving, everywhere). The tiles themselves are worked out
// here from the displacement field as read back: a block of 8 x 8 texels
// moves when a texel's displacement reaches 0.001 uv on either axis (or is
// not finite), a tile when a block within the disc's reach moves (its radius
// of 0.04 frame heights in field texels per axis, 2.5 texels for a filtered
// read's footprint and rounding, in blocks, rounded up).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gl.h"
#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/demo_figure.h"
#include "tests/support/gl_test_env.h"

namespace {

constexpr double kFirstFrameTime = 0.4, kFrameStep = 1.0 / 30.0;
constexpr double kMaxDifferingShare = 0.0002;  // measured: at most 7 pixels of 921,600 at 1280x720
constexpr int kWarmFrames = 4;                 // the spring has moved by then
constexpr int kTileBlock = 8;                  // field texels a tile covers along each axis

struct Case {
  int w, h, frames;
};

int framesFor(const Case& c) {
  const char* v = std::getenv("KELO_REDUCED_TABLES");
  return v && *v && std::string(v) != "0" ? std::min(c.frames, 12) : c.frames;
}

// The tiles worked out from one side of the displacement pair (ba of a
// 480-wide half-float texture).
std::vector<uint8_t> expectedTiles(const std::vector<uint16_t>& texels, int fieldW, int fieldH, int w, int h) {
  const int bw = (fieldW + kTileBlock - 1) / kTileBlock, bh = (fieldH + kTileBlock - 1) / kTileBlock;
  std::vector<uint8_t> blocks(size_t(bw) * size_t(bh), 0), tiles(blocks.size(), 0);
  for (int y = 0; y < bh * kTileBlock; ++y)
    for (int x = 0; x < bw * kTileBlock; ++x) {
      const size_t at = (size_t(std::min(y, fieldH - 1)) * size_t(fieldW) + size_t(std::min(x, fieldW - 1))) * 4;
      const float dx = testenv::halfToFloat(texels[at + 2]), dy = testenv::halfToFloat(texels[at + 3]);
      if (!(std::fabs(dx) < 0.001f && std::fabs(dy) < 0.001f))
        blocks[size_t(y / kTileBlock) * size_t(bw) + size_t(x / kTileBlock)] = 1;
    }
  const int rx = int(std::ceil((0.04 * fieldW * h / w + 2.5) / kTileBlock));
  const int ry = int(std::ceil((0.04 * fieldH + 2.5) / kTileBlock));
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x)
      for (int j = std::max(0, y - ry); j <= std::min(bh - 1, y + ry); ++j)
        for (int i = std::max(0, x - rx); i <= std::min(bw - 1, x + rx); ++i)
          tiles[size_t(y) * size_t(bw) + size_t(x)] |= blocks[size_t(j) * size_t(bw) + size_t(i)];
  return tiles;
}

struct Frame {
  std::vector<uint8_t> picture;
  size_t moving = 0, tiles = 0;  // tiles that can move a pixel, of all (0 of 0 without them)
  bool tilesAsWorkedOut = false;  // the tiles are those of one side of the displacement pair
  size_t tilesApart = 0;          // else: how many differ from the nearer side's
};

class InertiaTiles : public testenv::PluginFixture {
 protected:
  // Every frame of a fresh instance made with the variables `set` (names).
  std::vector<Frame> render(const Case& c, std::vector<const char*> set) {
    for (const char* name : set) testenv::setEnv(name, "1");
    host::HostSession s(lib_);
    const bool opened = s.open(uint32_t(c.w), uint32_t(c.h));
    for (const char* name : set) testenv::setEnv(name, nullptr);
    std::vector<Frame> frames;
    if (!opened) {
      ADD_FAILURE() << "instantiation failed";
      return frames;
    }
    EXPECT_EQ(lib_.setParameter(s.instance(), uint32_t(lib_.findParameter("Inertia")), 2.0f), FF_SUCCESS);
    const int tilesWide = (480 + kTileBlock - 1) / kTileBlock;
    host::InputTexture input;
    for (int f = 0; f < framesFor(c); ++f) {
      const double t = kFirstFrameTime + kFrameStep * f;
      input.upload(uint32_t(c.w), uint32_t(c.h), testenv::demoFigure(c.w, c.h, t));
      EXPECT_EQ(s.process(&input, t), FF_SUCCESS);
      Frame frame;
      frame.picture = s.output().read();
      // The tiles: the newer of the two 8-bit one-channel textures a tile
      // wide. The displacement pair: the seventh and eighth 480-wide
      // half-float textures, in the order the field set makes them.
      GLuint tileTexture = 0;
      int tileHeight = 0, fieldHeight = 0;
      std::vector<std::vector<uint16_t>> displacement;
      size_t fieldTextures = 0;
      for (const testenv::LiveTexture& live : testenv::liveTextures()) {
        if (live.format == GL_R8 && live.width == tilesWide) tileTexture = live.name, tileHeight = live.height;
        if (live.format != GL_RGBA16F || live.width != 480 || live.name == input.handle()) continue;
        if (fieldTextures == 6 || fieldTextures == 7) {
          std::vector<uint16_t> texels(size_t(live.width) * size_t(live.height) * 4);
          glBindTexture(GL_TEXTURE_2D, live.name);
          glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, texels.data());
          displacement.push_back(std::move(texels));
          fieldHeight = live.height;
        }
        ++fieldTextures;
      }
      if (tileTexture) {
        std::vector<uint8_t> r(size_t(tilesWide) * size_t(tileHeight) * 4);
        glBindTexture(GL_TEXTURE_2D, tileTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, r.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        std::vector<uint8_t> drawn(r.size() / 4);
        for (size_t i = 0; i < drawn.size(); ++i) drawn[i] = r[i * 4] > 127;
        for (uint8_t m : drawn) frame.moving += m;
        frame.tiles = drawn.size();
        frame.tilesApart = drawn.size();
        for (const std::vector<uint16_t>& side : displacement) {
          const std::vector<uint8_t> expected = expectedTiles(side, 480, fieldHeight, c.w, c.h);
          size_t apart = expected.size() == drawn.size() ? 0 : drawn.size();
          for (size_t i = 0; expected.size() == drawn.size() && i < drawn.size(); ++i) apart += expected[i] != drawn[i];
          frame.tilesApart = std::min(frame.tilesApart, apart);
        }
        frame.tilesAsWorkedOut = frame.tilesApart == 0;
      }
      frames.push_back(std::move(frame));
    }
    EXPECT_TRUE(s.violations().empty()) << s.violationText();
    return frames;
  }

  void check(const Case& c) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<Frame> whole = render(c, {"FX_NO_INERTIA_TILES"}), tiled = render(c, {});
    ASSERT_EQ(whole.size(), tiled.size());
    size_t worst = 0, split = 0;
    double movingShare = 0;
    for (size_t f = 0; f < whole.size(); ++f) {
      size_t differing = 0;
      for (size_t i = 0; i < whole[f].picture.size(); i += 4)
        differing += std::memcmp(&whole[f].picture[i], &tiled[f].picture[i], 4) != 0;
      const size_t pixels = size_t(c.w) * size_t(c.h);
      EXPECT_LE(double(differing), kMaxDifferingShare * double(pixels))
          << "frame " << f << ": " << differing << " pixels differ from the disc taken at every pixel "
          << "(a tile still where the field moves the picture)";
      worst = std::max(worst, differing);
      ASSERT_GT(tiled[f].tiles, 0u) << "no inertia tiles found";
      EXPECT_TRUE(tiled[f].tilesAsWorkedOut)
          << "frame " << f << ": " << tiled[f].tilesApart << " of " << tiled[f].tiles
          << " tiles are not those worked out from the displacement field";
      if (int(f) >= kWarmFrames) {
        EXPECT_GT(tiled[f].moving, 0u) << "frame " << f << ": no tile can move a pixel (the figure walks)";
        EXPECT_LT(tiled[f].moving, tiled[f].tiles) << "frame " << f << ": every tile can move a pixel";
        split += tiled[f].moving > 0 && tiled[f].moving < tiled[f].tiles;
        movingShare += double(tiled[f].moving) / double(tiled[f].tiles);
      }
    }
    std::printf("%dx%d: at most %zu pixels differ on a frame; %zu frames split into moving and still tiles, "
                "%.0f %% of the tiles moving on average\n",
                c.w, c.h, worst, split, split ? 100.0 * movingShare / double(split) : 0.0);
  }
};

TEST_F(InertiaTiles, TheDiscOnlyWhereTheFieldMovesGivesThePictureOfTheDiscEverywhere) {
  for (const Case& c : {Case{1280, 720, 30}, Case{720, 1280, 20}}) check(c);
}

// The stage that keeps the reference's bits (FX_FIELDS_EXACT) has no tiles:
// its pictures are those of the disc at every pixel, byte for byte.
TEST_F(InertiaTiles, TheBitKeepingStageTakesTheDiscAtEveryPixel) {
  const Case c{1280, 720, 30};
  const std::vector<Frame> exact = render(c, {"FX_FIELDS_EXACT"});
  const std::vector<Frame> whole = render(c, {"FX_FIELDS_EXACT", "FX_NO_INERTIA_TILES"});
  ASSERT_EQ(exact.size(), whole.size());
  for (size_t f = 0; f < exact.size(); ++f)
    EXPECT_TRUE(exact[f].picture == whole[f].picture)
        << "frame " << f << ": under FX_FIELDS_EXACT the picture is not the disc's at every pixel (the tiles drawn)";
}

}  // namespace
