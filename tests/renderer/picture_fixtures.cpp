/*
 * Builds picture files in memory as byte vectors; only write puts bytes on disk. A PNG is a
 * signature followed by chunks, which png gets one by one from pngChunk, and its scanlines can be
 * prepared with pngRows. JPEGs are compressed by libjpeg into memory and copied out. chunkAt and
 * withJpegSize work on finished bytes, so a test can change one field and leave the rest as
 * encoded.
 */
#include "tests/renderer/picture_fixtures.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace fixtures {

namespace {

void put32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

}  // namespace

int pngChannels(uint8_t colourType) {
  switch (colourType) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    default: return 4;
  }
}

// The checksum covers the type and the data but not the length field, so body is built apart from
// out. An empty IEND comes to 12 bytes: length, type and checksum.
Bytes pngChunk(const char type[4], const Bytes& data) {
  Bytes out;
  put32(out, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  return out;
}

// Samples are taken in order, so there must be width * height * channels of them. Any depth other
// than 16 stores one low byte per sample; nothing is packed into bits.
Bytes pngRows(uint32_t width, uint32_t height, int channels, int depth, const std::vector<uint16_t>& samples) {
  Bytes rows;
  size_t i = 0;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    for (uint32_t x = 0; x < width * uint32_t(channels); ++x, ++i) {
      if (depth == 16) rows.push_back(uint8_t(samples[i] >> 8));
      rows.push_back(uint8_t(samples[i]));
    }
  }
  return rows;
}

Bytes png(const PngHeader& h, const Bytes& givenRows, const Bytes& extraChunks) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put32(ihdr, h.width);
  put32(ihdr, h.height);
  ihdr.insert(ihdr.end(), {h.depth, h.colourType, 0, 0, h.interlace});
  const Bytes ihdrChunk = pngChunk("IHDR", ihdr);
  out.insert(out.end(), ihdrChunk.begin(), ihdrChunk.end());
  out.insert(out.end(), extraChunks.begin(), extraChunks.end());
  Bytes rows = givenRows;
  if (givenRows.empty()) {
    // Bits are rounded up to whole bytes, plus one filter byte: 10 grey pixels at depth 1 give (10
    // + 7) / 8 + 1 = 3.
    const size_t rowBytes = (size_t(h.width) * size_t(pngChannels(h.colourType)) * h.depth + 7) / 8 + 1;
    rows.assign(rowBytes * h.height, 0);
  }
  uLongf packedSize = compressBound(uLong(rows.size()));
  Bytes packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 6) != Z_OK) throw std::runtime_error("zlib");
  // compress2 replaced the upper bound in packedSize with the real length; without the cut, IDAT
  // would carry trailing zeros.
  packed.resize(packedSize);
  const Bytes idat = pngChunk("IDAT", packed), iend = pngChunk("IEND", {});
  out.insert(out.end(), idat.begin(), idat.end());
  out.insert(out.end(), iend.begin(), iend.end());
  return out;
}

size_t chunkAt(const Bytes& png, const char type[4]) {
  size_t at = 8;
  while (at + 8 <= png.size()) {
    const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    // The 12 bytes are length, type and checksum. IHDR at 8 holds 13 bytes of data, so the next
    // chunk is at 33.
    at += 12 + length;
  }
  throw std::runtime_error(std::string("no chunk ") + std::string(type, 4));
}

Bytes jpeg(uint32_t width, uint32_t height, const Bytes& rgb) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The copy has to wait for jpeg_finish_compress, which flushes the last data and sets the final
  // buffer and size. The buffer comes from malloc, hence the free below.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

Bytes withJpegSize(Bytes j, uint16_t width, uint16_t height) {
  // Looks for a baseline (C0) or progressive (C2) frame marker. Marker, segment length and
  // precision take five bytes, so height starts at i + 5, ahead of width.
  for (size_t i = 2; i + 9 < j.size(); ++i)
    if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
      j[i + 5] = uint8_t(height >> 8);
      j[i + 6] = uint8_t(height);
      j[i + 7] = uint8_t(width >> 8);
      j[i + 8] = uint8_t(width);
      return j;
    }
  throw std::runtime_error("no JPEG frame header");
}

void write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace fixtures
