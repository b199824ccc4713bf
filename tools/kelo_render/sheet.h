// The contact sheet: tiles of one frame under different values of one
// parameter, in a grid on a plain grey ground, each with its value written in
// a dark strip under it (DejaVu Sans through stb_truetype; stb_easy_font's
// built-in strokes when the font file is missing).
#pragma once
#include <string>
#include <vector>

#include "tools/kelo_render/image_io.h"

namespace render {

struct SheetTile {
  std::string label;
  Image picture;  // premultiplied, top row first
};

struct SheetLayout {
  int columns = 1, rows = 1;
  uint32_t tileWidth = 0, tileHeight = 0, labelHeight = 0, gutter = 0;
  uint32_t width = 0, height = 0;
};

// Ground and label-strip colours: a person sees the gaps, a test finds them.
constexpr uint8_t kSheetGround = 38, kSheetLabelStrip = 12;

SheetLayout sheetLayout(size_t tiles, uint32_t tileWidth, uint32_t tileHeight);
// An opaque picture (straight alpha = 255), top row first.
Image composeSheet(const std::vector<SheetTile>& tiles);

// Writes `text` in white, `pixelHeight` tall, with its top-left at (x, y),
// clipped to `maxWidth`; blended over an opaque picture.
void drawLabel(Image& image, const std::string& text, int x, int y, int pixelHeight, int maxWidth);

}  // namespace render
