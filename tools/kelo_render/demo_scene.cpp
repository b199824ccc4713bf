/*
 * Draws a figure that walks in, stops and waves, computed from the time alone. drawDemoScene folds
 * the time into the loop, derives position and joint angles from it, and chains the limbs outwards
 * from hip and neck. Painter then lays each part over the picture as a capsule, so the order of
 * the paint calls is the depth order. No state passes from one frame to the next, so frames can be
 * drawn singly and in any order.
 */
#include "tools/kelo_render/demo_scene.h"

#include <algorithm>
#include <cmath>

namespace render {

const std::vector<std::string>& demoSceneSettings() {
  static const std::vector<std::string> settings = {"Scope=Person", "Material=Auto"};
  return settings;
}

namespace {

constexpr float kPi = 3.14159265f;

struct Vec {
  float x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// A limb of `length` at `angle` from straight down (positive swings towards +x).
Vec limb(Vec from, float angle, float length) { return from + Vec{std::sin(angle), -std::cos(angle)} * length; }

// Flat at both ends, so motion starts and stops without a jerk. e0 and e1 must differ. From 3.0 to
// 3.6, x = 3.3 gives t = 0.5 and a result of 0.5.
float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

struct Colour {
  float r, g, b;
};

// Draws premultiplied shapes "over" the picture, in scene units: x to the
// right and y up, one unit = the picture's height, antialiased by distance.
class Painter {
 public:
  // Both axes use the height as their scale, so shapes keep their proportions at any aspect. The
  // image is held by reference and must outlive the painter.
  explicit Painter(Image& image) : image_(image), scale_(float(image.height)) {}

  // A capsule from a to b of radius r, brighter along its middle.
  void capsule(Vec a, Vec b, float r, Colour c) {
    const float minX = std::min(a.x, b.x) - r, maxX = std::max(a.x, b.x) + r;
    const float minY = std::min(a.y, b.y) - r, maxY = std::max(a.y, b.y) + r;
    const Vec ab = b - a;
    // The lower bound keeps the division below finite when a equals b, which is how disc draws a
    // circle.
    const float len2 = std::max(dot(ab, ab), 1e-12f);
    fill(minX, minY, maxX, maxY, r, c, [&](Vec p) {
      const Vec ap = p - a;
      // The nearest point on the segment, as a fraction from a to b. Clamping it to the ends is
      // what makes the caps round.
      const float h = std::clamp(dot(ap, ab) / len2, 0.0f, 1.0f);
      const Vec d = ap - ab * h;
      return std::sqrt(dot(d, d)) - r;
    });
  }

  void disc(Vec centre, float r, Colour c) { capsule(centre, centre, r, c); }

 private:
  template <typename Distance>
  void fill(float minX, float minY, float maxX, float maxY, float r, Colour c, Distance distance) {
    const float px = 1.0f / scale_;
    // Covers the shape's box plus a pixel for the soft edge, clipped to the picture. A shape
    // wholly outside gives an empty range and draws nothing.
    const int x0 = std::max(0, int(std::floor(minX * scale_)) - 1);
    const int x1 = std::min(int(image_.width) - 1, int(std::ceil(maxX * scale_)) + 1);
    // Rows count downwards while y points up, so the top row comes from maxY.
    const int y0 = std::max(0, int(std::floor((1.0f - maxY) * scale_)) - 1);
    const int y1 = std::min(int(image_.height) - 1, int(std::ceil((1.0f - minY) * scale_)) + 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const Vec p{(float(x) + 0.5f) * px, 1.0f - (float(y) + 0.5f) * px};
        const float d = distance(p);
        // The edge is one pixel wide: coverage is 1 from half a pixel inside, 0.5 on the outline
        // and 0 from half a pixel outside.
        const float coverage = std::clamp(0.5f - d / px, 0.0f, 1.0f);
        if (coverage <= 0.0f) continue;
        // Runs from 0.72 at the outline to 1 at depth r. The divisor is at least a pixel, for
        // shapes thinner than that.
        const float shade = 0.72f + 0.28f * std::clamp(-d / std::max(r, px), 0.0f, 1.0f);
        uint8_t* dst = image_.pixel(uint32_t(x), uint32_t(y));
        const float src[4] = {c.r * shade * coverage, c.g * shade * coverage, c.b * shade * coverage, coverage};
        for (int k = 0; k < 4; ++k) {
          const float under = dst[k] / 255.0f;
          // Clamped before rounding, so the byte cannot wrap.
          dst[k] = uint8_t(std::lround(std::clamp(src[k] + under * (1.0f - coverage), 0.0f, 1.0f) * 255.0f));
        }
      }
  }

  Image& image_;
  float scale_;
};

// Horizontal position: walks at constant speed, then eases to a stop.
constexpr float kWalkEnd = 3.0f, kStopEnd = 3.6f, kWaveStart = 3.6f, kWaveEnd = 5.6f;

// 1 up to 3.0 s, 0.5 at 3.3 s and 0 from 3.6 s on.
float walkAmount(float t) { return 1.0f - smoothstep(kWalkEnd, kStopEnd, t); }

float distanceWalked(float t) {
  // Integral of walkAmount over [0, t], numerically (the easing has no simple closed form worth keeping).
  const int steps = 96;
  const float dt = t / steps;
  float sum = 0.0f;
  // Samples the middle of each step. Once the figure has stopped, the sum stays at about 3.3: 3 s
  // at full speed plus 0.3 for the easing.
  for (int i = 0; i < steps; ++i) sum += walkAmount((float(i) + 0.5f) * dt) * dt;
  return sum;
}

}  // namespace

Image drawDemoScene(uint32_t width, uint32_t height, double seconds) {
  Image image(width, height);
  // Also keeps the aspect below from dividing by zero.
  if (width == 0 || height == 0) return image;
  Painter paint(image);
  const float aspect = float(width) / float(height);
  const float t = float(std::fmod(std::max(seconds, 0.0), kDemoLoopSeconds));

  // Walk: a step cycle whose amplitude fades as the figure stops.
  const float amount = walkAmount(t);
  // Scaled by the aspect so the walk covers the same share of any picture: it ends near 0.14 +
  // 0.16 * 3.3 = 0.67 of the width.
  const float speed = 0.16f * aspect;  // picture widths per second, in scene units
  const float x = 0.14f * aspect + speed * distanceWalked(t);
  // Keeps running after the stop; the limbs come to rest because amount, which scales their swing,
  // falls to 0.
  const float phase = 2.0f * kPi * 0.95f * t;
  const float swing = 0.45f * amount;

  const float thigh = 0.17f, shin = 0.17f, upperArm = 0.12f, forearm = 0.11f;
  // Peaks twice per step cycle, when the sine is 0 and the legs pass each other.
  const float bob = 0.012f * amount * std::fabs(std::cos(phase));
  const Vec hip{x, 0.07f + thigh + shin + bob};
  const Vec neck = hip + Vec{0.0f, 0.27f};
  const Vec head = neck + Vec{0.012f * amount, 0.085f};
  const Vec shoulderBack = neck + Vec{-0.055f, -0.025f}, shoulderFront = neck + Vec{0.055f, -0.025f};
  const Vec hipBack = hip + Vec{-0.03f, 0.0f}, hipFront = hip + Vec{0.03f, 0.0f};

  // Legs: thighs swing in opposition, knees bend on the way forward.
  auto leg = [&](Vec from, float p) {
    const float a = swing * std::sin(p);
    // Never negative, so the knee bends one way only.
    const float knee = amount * 0.55f * std::max(0.0f, std::sin(p + 1.3f));
    const Vec k = limb(from, a, thigh);
    // Angles are measured from vertical, not from the thigh, so the knee's bend is taken off the
    // thigh's angle.
    return std::pair<Vec, Vec>{k, limb(k, a - knee, shin)};
  };
  const auto [kneeBack, footBack] = leg(hipBack, phase + kPi);
  const auto [kneeFront, footFront] = leg(hipFront, phase);

  // Arms: swing against the legs; the front arm rises and waves after the stop.
  const float raise = smoothstep(kWaveStart, kWaveStart + 0.35f, t) * (1.0f - smoothstep(kWaveEnd, kWaveEnd + 0.35f, t));
  // raise is 0 until 3.6 s, 1 from 3.95 to 5.6 s and 0 again from 5.95 s, so it fades the wave in
  // and out.
  const float wave = std::sin(2.0f * kPi * 2.2f * (t - kWaveStart)) * 0.55f * raise;
  const Vec elbowBack = limb(shoulderBack, -0.35f * swing * std::sin(phase + kPi), upperArm);
  const Vec handBack = limb(elbowBack, -0.35f * swing * std::sin(phase + kPi) + 0.25f, forearm);
  // raise blends the walking swing into the lifted pose. At 1 the upper arm stands at 2.35 radians
  // from straight down, well above the horizontal at 1.57.
  const float frontUpper = -0.35f * swing * std::sin(phase) * (1.0f - raise) + raise * 2.35f;
  const Vec elbowFront = limb(shoulderFront, frontUpper, upperArm);
  const Vec handFront = limb(elbowFront, frontUpper + 0.25f * (1.0f - raise) + raise * (0.45f + wave), forearm);

  const Colour skin{0.93f, 0.76f, 0.62f}, shirt{0.22f, 0.48f, 0.86f}, shirtDark{0.16f, 0.36f, 0.66f};
  const Colour trousers{0.18f, 0.17f, 0.30f}, trousersDark{0.13f, 0.12f, 0.22f}, shoe{0.08f, 0.07f, 0.07f};
  const Colour hair{0.30f, 0.18f, 0.10f}, eye{0.05f, 0.05f, 0.08f}, belt{0.55f, 0.40f, 0.20f};

  // Back to front.
  paint.capsule(shoulderBack, elbowBack, 0.024f, shirtDark);
  paint.capsule(elbowBack, handBack, 0.02f, skin);
  paint.capsule(hipBack, kneeBack, 0.032f, trousersDark);
  paint.capsule(kneeBack, footBack, 0.028f, trousersDark);
  paint.capsule(footBack, footBack + Vec{0.035f, -0.005f}, 0.016f, shoe);
  paint.capsule(hip + Vec{0.0f, 0.03f}, neck - Vec{0.0f, 0.01f}, 0.062f, shirt);
  paint.capsule(hip + Vec{-0.045f, 0.015f}, hip + Vec{0.045f, 0.015f}, 0.018f, belt);
  paint.capsule(hipFront, kneeFront, 0.032f, trousers);
  paint.capsule(kneeFront, footFront, 0.028f, trousers);
  paint.capsule(footFront, footFront + Vec{0.035f, -0.005f}, 0.016f, shoe);
  paint.capsule(neck, neck + Vec{0.0f, 0.03f}, 0.022f, skin);
  paint.disc(head, 0.062f, skin);
  paint.capsule(head + Vec{-0.045f, 0.03f}, head + Vec{0.04f, 0.038f}, 0.03f, hair);
  paint.disc(head + Vec{0.02f, 0.005f}, 0.0075f, eye);
  paint.disc(head + Vec{0.045f, 0.005f}, 0.0065f, eye);
  paint.capsule(shoulderFront, elbowFront, 0.024f, shirt);
  paint.capsule(elbowFront, handFront, 0.02f, skin);
  paint.disc(handFront, 0.024f, skin);
  return image;
}

}  // namespace render
