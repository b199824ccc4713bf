/*
 * Draws the contact sheet and its labels straight into an RGBA picture, without GL. composeSheet()
 * takes the measurements from sheetLayout(), paints the ground, then for each tile copies the
 * picture over black, paints the strip and writes the label. drawLabel() uses the TrueType font
 * when it loaded and the built-in strokes otherwise; both paths set their pixels through
 * blendWhite(), which does the clipping. The font is read once, on the first label, and shared
 * from then on.
 */
#include "tools/kelo_render/sheet.h"

#include <stb/stb_easy_font.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace render {

namespace {

// Decodes UTF-8; malformed bytes come out as '?'.
std::vector<int> codepoints(const std::string& text) {
  std::vector<int> out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // n is the number of bytes that follow the lead byte, and 9 marks a byte that cannot lead. The
    // lead keeps its low bits through 0x3F >> n: for C3 A9, n is 1, C3 gives 3, and 3 * 64 + 0x29
    // is 233, the letter é.
    const size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    bool valid = n <= 3 && i + n < text.size();
    int cp = n == 0 ? c : c & (0x3F >> n);
    for (size_t k = 1; valid && k <= n; ++k) {
      const unsigned char b = static_cast<unsigned char>(text[i + k]);
      valid = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    out.push_back(valid ? cp : '?');
    // A bad sequence costs one byte, not its claimed length, so decoding picks up again at the
    // next good character.
    i += valid ? n + 1 : 1;
  }
  return out;
}

class Font {
 public:
  static const Font& get() {
    static const Font font(KELO_LABEL_FONT);
    return font;
  }
  bool ok() const { return ok_; }
  const stbtt_fontinfo* info() const { return &info_; }

 private:
  explicit Font(const char* path) {
    std::ifstream in(path, std::ios::binary);
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data());
    // stbtt_fontinfo keeps a pointer to these bytes and does not copy them, so data_ must stay
    // unchanged for as long as info_ is used. A font file that cannot be read leaves data_ empty
    // and ok_ false.
    ok_ = !data_.empty() && stbtt_InitFont(&info_, bytes, stbtt_GetFontOffsetForIndex(bytes, 0)) != 0;
  }
  std::string data_;
  stbtt_fontinfo info_{};
  bool ok_ = false;
};

// White text coverage over an opaque picture, clipped to [x0, x1).
void blendWhite(Image& image, int x, int y, float coverage, int x1) {
  if (x < 0 || y < 0 || x >= x1 || x >= int(image.width) || y >= int(image.height) || coverage <= 0.0f) return;
  uint8_t* p = image.pixel(uint32_t(x), uint32_t(y));
  // Moves each colour towards 235 by the coverage and leaves alpha alone: 12 at half coverage
  // becomes 123.5, stored as 124.
  for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(p[c] + (235.0f - p[c]) * std::min(coverage, 1.0f)));
}

float trueTypeWidth(const Font& font, const std::vector<int>& cps, float scale) {
  float w = 0.0f;
  for (size_t i = 0; i < cps.size(); ++i) {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(font.info(), cps[i], &advance, &lsb);
    w += advance * scale;
    if (i + 1 < cps.size()) w += stbtt_GetCodepointKernAdvance(font.info(), cps[i], cps[i + 1]) * scale;
  }
  return w;
}

void drawTrueType(Image& image, const Font& font, const std::vector<int>& cps, int x, int y, int pixelHeight,
                  int maxWidth) {
  float scale = stbtt_ScaleForPixelHeight(font.info(), float(pixelHeight));
  const float width = trueTypeWidth(font, cps, scale);
  // A label that is too wide shrinks to fit, but not below 0.6 of its size. 200 pixels in a space
  // of 150 scale by 0.75; 400 pixels stop at 0.6, which makes 240, and the rest is clipped at x +
  // maxWidth.
  if (width > float(maxWidth) && width > 0.0f) scale *= std::max(0.6f, float(maxWidth) / width);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(font.info(), &ascent, &descent, &gap);
  const int baseline = y + int(std::lround(ascent * scale));
  float pen = float(x);
  std::vector<unsigned char> glyph;
  for (size_t i = 0; i < cps.size(); ++i) {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(font.info(), cps[i], &advance, &lsb);
    // The fraction of the pen position goes into the glyph's rasterising and the whole part into
    // its place: at 10.25 the glyph is drawn shifted by 0.25 from column 10. This keeps the
    // spacing even at small sizes.
    const float shift = pen - std::floor(pen);
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(font.info(), cps[i], scale, scale, shift, 0.0f, &bx0, &by0, &bx1, &by1);
    const int gw = bx1 - bx0, gh = by1 - by0;
    // A space has an empty box: it draws nothing but still moves the pen below.
    if (gw > 0 && gh > 0) {
      glyph.assign(size_t(gw) * size_t(gh), 0);
      stbtt_MakeCodepointBitmapSubpixel(font.info(), glyph.data(), gw, gh, gw, scale, scale, shift, 0.0f, cps[i]);
      for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx)
          blendWhite(image, int(std::floor(pen)) + bx0 + gx, baseline + by0 + gy, glyph[size_t(gy * gw + gx)] / 255.0f,
                     x + maxWidth);
    }
    pen += advance * scale;
    if (i + 1 < cps.size()) pen += stbtt_GetCodepointKernAdvance(font.info(), cps[i], cps[i + 1]) * scale;
  }
}

// stb_easy_font's strokes: axis-aligned quads, 7 units tall for capitals.
void drawEasyFont(Image& image, const std::string& text, int x, int y, int pixelHeight, int maxWidth) {
  std::string ascii;
  // The stroke font knows ASCII alone and this works on bytes, so a two-byte UTF-8 letter shows as
  // two question marks.
  for (unsigned char c : text) ascii += (c >= 32 && c < 127) ? char(c) : '?';
  std::vector<char> buffer(ascii.size() * 270 + 1024);
  const int quads = stb_easy_font_print(0.0f, 0.0f, ascii.data(), nullptr, buffer.data(), int(buffer.size()));
  const int scale = std::max(1, pixelHeight / 9);
  // Must match the 16-byte vertex that stb_easy_font writes, four to a quad; corners 0 and 2 are
  // the top left and the bottom right.
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  const auto* v = reinterpret_cast<const Vertex*>(buffer.data());
  for (int q = 0; q < quads; ++q) {
    const Vertex* quad = v + q * 4;
    const int qx0 = x + int(quad[0].x) * scale, qy0 = y + int(quad[0].y) * scale;
    const int qx1 = x + int(quad[2].x) * scale, qy1 = y + int(quad[2].y) * scale;
    for (int py = qy0; py < qy1; ++py)
      for (int px = qx0; px < qx1; ++px) blendWhite(image, px, py, 1.0f, x + maxWidth);
  }
}

}  // namespace

void drawLabel(Image& image, const std::string& text, int x, int y, int pixelHeight, int maxWidth) {
  const Font& font = Font::get();
  if (font.ok())
    drawTrueType(image, font, codepoints(text), x, y, pixelHeight, maxWidth);
  else
    drawEasyFont(image, text, x, y, pixelHeight, maxWidth);
}

SheetLayout sheetLayout(size_t tiles, uint32_t tileWidth, uint32_t tileHeight) {
  SheetLayout l;
  const int n = int(std::max<size_t>(tiles, 1));
  // Five 640x360 tiles take 3 columns and 2 rows, with strips 32 high (360 * 0.09 rounded).
  // Gutters run round the outside too, so the sheet is 3 * 640 + 4 * 8 = 1952 wide and 2 * 392 + 3
  // * 8 = 808 high. Zero tiles count as one.
  l.columns = n <= 4 ? n : n <= 6 ? 3 : n <= 16 ? 4 : int(std::ceil(std::sqrt(double(n))));
  l.rows = (n + l.columns - 1) / l.columns;
  l.tileWidth = tileWidth;
  l.tileHeight = tileHeight;
  l.labelHeight = std::max<uint32_t>(22, uint32_t(std::lround(tileHeight * 0.09)));
  l.gutter = 8;
  l.width = uint32_t(l.columns) * tileWidth + uint32_t(l.columns + 1) * l.gutter;
  l.height = uint32_t(l.rows) * (tileHeight + l.labelHeight) + uint32_t(l.rows + 1) * l.gutter;
  return l;
}

Image composeSheet(const std::vector<SheetTile>& tiles) {
  // The first picture sets the tile size; a larger one is cut to it and a smaller one leaves
  // ground showing.
  const uint32_t tw = tiles.empty() ? 0 : tiles.front().picture.width;
  const uint32_t th = tiles.empty() ? 0 : tiles.front().picture.height;
  const SheetLayout l = sheetLayout(tiles.size(), tw, th);
  Image sheet(l.width, l.height);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = kSheetGround;
    sheet.rgba[i + 3] = 255;
  }
  for (size_t t = 0; t < tiles.size(); ++t) {
    const int col = int(t) % l.columns, row = int(t) / l.columns;
    const uint32_t x0 = l.gutter + uint32_t(col) * (tw + l.gutter);
    const uint32_t y0 = l.gutter + uint32_t(row) * (th + l.labelHeight + l.gutter);
    Image picture = tiles[t].picture;
    flattenOver(picture, 0, 0, 0);  // the effect over black, as a host's output shows it
    for (uint32_t y = 0; y < std::min(th, picture.height); ++y)
      for (uint32_t x = 0; x < std::min(tw, picture.width); ++x) {
        const uint8_t* s = picture.pixel(x, y);
        uint8_t* d = sheet.pixel(x0 + x, y0 + y);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    for (uint32_t y = 0; y < l.labelHeight; ++y)
      for (uint32_t x = 0; x < tw; ++x) {
        uint8_t* d = sheet.pixel(x0 + x, y0 + th + y);
        d[0] = d[1] = d[2] = kSheetLabelStrip;
      }
    const int textHeight = int(std::lround(l.labelHeight * 0.62));
    // The strip has to be painted before this, as the text blends with what is there. Margins are
    // 8 pixels on both sides, hence tw - 16.
    drawLabel(sheet, tiles[t].label, int(x0) + 8, int(y0 + th) + int(l.labelHeight - uint32_t(textHeight)) / 2 - 1,
              textHeight, int(tw) - 16);
  }
  return sheet;
}

}  // namespace render
