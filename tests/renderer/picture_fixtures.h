// Picture files made by the tests, byte by byte: PNGs of any header (valid
// chunk checksums, so only what a test means to break is broken), JPEGs
// through libjpeg, the headers of formats the renderer does not read, and
// edits that break one thing (a cut, a chunk length, a JPEG frame size).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

struct PngHeader {
  uint32_t width = 1, height = 1;
  uint8_t depth = 8, colourType = 6, interlace = 0;
};
// Colour types: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA.
int pngChannels(uint8_t colourType);
// `rows` are the filtered scanlines (a filter byte, then the row); empty:
// zero rows of the header's size. `extraChunks` go between IHDR and IDAT.
Bytes png(const PngHeader& header, const Bytes& rows = {}, const Bytes& extraChunks = {});
// One chunk with its length and checksum.
Bytes pngChunk(const char type[4], const Bytes& data);
// Unfiltered scanlines from samples (8 or 16 bits, big-endian for 16).
Bytes pngRows(uint32_t width, uint32_t height, int channels, int depth, const std::vector<uint16_t>& samples);

// A baseline JPEG of RGB pixels (quality 95).
Bytes jpeg(uint32_t width, uint32_t height, const Bytes& rgb);
// The same JPEG with its frame header saying another size.
Bytes withJpegSize(Bytes jpeg, uint16_t width, uint16_t height);

// The offset of chunk `type`'s length field; throws when absent.
size_t chunkAt(const Bytes& png, const char type[4]);

void write(const std::string& path, const Bytes& bytes);
Bytes text(const std::string& s);

}  // namespace fixtures
