/*
 * Parses frame rates and fit modes, and turns picture sizes into a placement and the ffmpeg filter
 * text for it. displaySize first settles the shape a player would show; placePicture then takes a
 * source size and gives the scaled size and corner in the output, and placementFilter writes that
 * as scale, crop and pad steps. Nothing here keeps state, so each result depends on the arguments
 * alone. A corner above zero means bars and one below zero means cropping, and placementFilter
 * picks its steps by that sign.
 */
#include "tools/kelo_render/footage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace render {

std::string Rational::text() const { return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den); }

// A fraction is read as two whole numbers, a decimal as its digits over a power of ten. "29.97"
// gives i = 29, f = 97 and den = 100, so 2997/100, with no floating point on the way.
std::optional<Rational> parseRate(const std::string& text) {
  Rational r;
  const size_t slash = text.find_first_of("/:");
  auto whole = [](const std::string& s, int64_t& v) {
    // Twelve digits keep std::stoll from throwing, and with at most six decimals i * r.den + f
    // below stays under about 1e18, within int64_t.
    if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoll(s);
    return true;
  };
  if (slash != std::string::npos) {
    if (!whole(text.substr(0, slash), r.num) || !whole(text.substr(slash + 1), r.den)) return std::nullopt;
  } else {
    // A decimal: digits, at most one point, at most six decimals, kept exact.
    const size_t point = text.find('.');
    const std::string intPart = text.substr(0, point), frac = point == std::string::npos ? "" : text.substr(point + 1);
    // One side of the point may be missing ("25." or ".5"), but not both.
    if (frac.size() > 6 || (intPart.empty() && frac.empty())) return std::nullopt;
    int64_t i = 0, f = 0;
    if ((!intPart.empty() && !whole(intPart, i)) || (!frac.empty() && !whole(frac, f))) return std::nullopt;
    r.den = 1;
    for (size_t k = 0; k < frac.size(); ++k) r.den *= 10;
    r.num = i * r.den + f;
  }
  // Comes before the reduction and value(), so neither sees a zero denominator.
  if (r.num <= 0 || r.den <= 0) return std::nullopt;
  const int64_t g = std::gcd(r.num, r.den);
  r.num /= g;
  r.den /= g;
  if (r.value() > 1000.0) return std::nullopt;
  return r;
}

std::optional<FitMode> parseFitMode(const std::string& text) {
  if (text == "fit" || text == "letterbox") return FitMode::Fit;
  if (text == "fill" || text == "crop") return FitMode::Fill;
  if (text == "stretch") return FitMode::Stretch;
  return std::nullopt;
}

// A 720x576 picture with a 16:15 ratio becomes 768x576, and a rotation of -90 then makes it
// 576x768. A ratio with a zero or negative part counts as square pixels.
void displaySize(uint32_t width, uint32_t height, int64_t sarNum, int64_t sarDen, int rotation, uint32_t& dw,
                 uint32_t& dh) {
  double w = width, h = height;
  if (sarNum > 0 && sarDen > 0) {
    const double sar = double(sarNum) / double(sarDen);
    if (sar > 1.0) w *= sar;
    else h /= sar;
  }
  // % keeps the sign of a negative angle, so the added 360 maps -90 to 270. Angles other than
  // quarter turns leave the sides as they are.
  const int turn = ((rotation % 360) + 360) % 360;
  if (turn == 90 || turn == 270) std::swap(w, h);
  // A sample aspect ratio of billions is a damaged header, not a shape.
  dw = uint32_t(std::clamp(std::round(w), 1.0, double(kMaxShownSide)));
  dh = uint32_t(std::clamp(std::round(h), 1.0, double(kMaxShownSide)));
}

Placement placePicture(uint32_t srcW, uint32_t srcH, uint32_t outW, uint32_t outH, FitMode mode) {
  Placement p{outW, outH, 0, 0};
  if (mode == FitMode::Stretch || srcW == 0 || srcH == 0) return p;
  const double sx = double(outW) / srcW, sy = double(outH) / srcH;
  // For 1920x1080 in 1080x1080 the ratios are 0.5625 and 1. Fit takes the smaller: 1080x608 at y =
  // 236. Fill takes the larger: 1920x1080 at x = -420.
  const double scale = mode == FitMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
  uint32_t w = uint32_t(std::clamp(std::round(srcW * scale), 1.0, double(kMaxShownSide)));
  uint32_t h = uint32_t(std::clamp(std::round(srcH * scale), 1.0, double(kMaxShownSide)));
  // A pixel's difference is rounding, not a different shape: no one-pixel bars.
  if (std::abs(int64_t(w) - int64_t(outW)) <= 1) w = outW;
  if (std::abs(int64_t(h) - int64_t(outH)) <= 1) h = outH;
  p.width = w;
  p.height = h;
  // Subtracted as signed 64-bit, since the unsigned difference would wrap when the picture
  // overhangs. Division truncates toward zero, so an odd pixel falls on the right or bottom.
  p.x = int32_t((int64_t(outW) - int64_t(w)) / 2);
  p.y = int32_t((int64_t(outH) - int64_t(h)) / 2);
  return p;
}

std::string placementFilter(const Placement& p, uint32_t outW, uint32_t outH) {
  const std::string out = std::to_string(outW) + ":" + std::to_string(outH);
  std::string f = "scale=" + std::to_string(p.width) + ":" + std::to_string(p.height) + ":flags=bicubic,setsar=1,format=rgba";
  if (p.coversOutput(outW, outH)) return f;
  if (p.x >= 0 && p.y >= 0)
    return f + ",pad=" + out + ":" + std::to_string(p.x) + ":" + std::to_string(p.y) + ":color=black@0";
  if (p.x <= 0 && p.y <= 0) {
    // Fill: the part that shows is cut from the input first and only it is
    // scaled, so a frame many times the output's size is never made.
    const std::string pw = std::to_string(p.width), ph = std::to_string(p.height);
    // Sizes and offsets are fractions of the input, because the crop runs before the scaling. The
    // fill example of 1920x1080 in 1080x1080 gives
    // crop=iw*1080/1920:ih*1080/1080:iw*420/1920:ih*0/1080, then scale=1080:1080.
    return "crop=iw*" + std::to_string(outW) + "/" + pw + ":ih*" + std::to_string(outH) + "/" + ph + ":iw*" +
           std::to_string(-p.x) + "/" + pw + ":ih*" + std::to_string(-p.y) + "/" + ph + ",scale=" + out +
           ":flags=bicubic,setsar=1,format=rgba";
  }
  // Wider and shorter (or the reverse) only happens by rounding; crop then pad.
  const uint32_t cw = std::min(p.width, outW), ch = std::min(p.height, outH);
  return f + ",crop=" + std::to_string(cw) + ":" + std::to_string(ch) + ":" + std::to_string(std::max(0, -p.x)) + ":" +
         std::to_string(std::max(0, -p.y)) + ",pad=" + out + ":" + std::to_string(std::max(0, p.x)) + ":" +
         std::to_string(std::max(0, p.y)) + ":color=black@0";
}

}  // namespace render
