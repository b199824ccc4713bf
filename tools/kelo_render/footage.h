// How footage is shaped and timed on its way into the plugin: exact frame
// rates, the picture's display size (rotation and sample aspect ratio
// honoured), and where it lands in an output of another shape (fit with
// transparent bars, fill by cropping, or stretch). Pure functions: the video
// path hands the numbers to ffmpeg's filters, the picture path to a resampler.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace render {

// A frame rate kept exact: 24000/1001 stays 24000/1001.
struct Rational {
  int64_t num = 30, den = 1;
  double value() const { return double(num) / double(den); }
  std::string text() const;  // "25", "24000/1001"
  bool operator==(const Rational& o) const { return num * o.den == o.num * den; }
};

// "25", "29.97", "24000/1001", "30000:1001" -> a reduced rational; none when
// it is not a positive rate of at most 1000.
std::optional<Rational> parseRate(const std::string& text);

enum class FitMode { Fit, Fill, Stretch };
// "fit"/"letterbox", "fill"/"crop", "stretch"; none otherwise.
std::optional<FitMode> parseFitMode(const std::string& text);

// The largest side a picture is shown or scaled to (far beyond any output).
constexpr uint32_t kMaxShownSide = 1u << 24;

// The size a player shows: width or height grown by the sample aspect ratio
// (never shrunk), then turned by a rotation of 90 or 270 degrees.
void displaySize(uint32_t width, uint32_t height, int64_t sarNum, int64_t sarDen, int rotation, uint32_t& displayWidth,
                 uint32_t& displayHeight);

// Where a picture of `srcW`x`srcH` goes in an output of `outW`x`outH`: scaled
// to `width`x`height`, its top-left corner at (x, y) of the output (negative
// when fill crops it). Within a pixel of the output's size it is the output's size.
struct Placement {
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  bool coversOutput(uint32_t outW, uint32_t outH) const { return x == 0 && y == 0 && width == outW && height == outH; }
};
Placement placePicture(uint32_t srcW, uint32_t srcH, uint32_t outW, uint32_t outH, FitMode mode);

// ffmpeg's filter for the placement: scaled, square pixels, RGBA, padded
// with transparent black; or, where it covers the output, the part that
// shows cropped from the input and scaled to the output.
std::string placementFilter(const Placement& p, uint32_t outW, uint32_t outH);

}  // namespace render
