// The debris module on its own on the test context: its real resources and
// passes, with fixture state written straight into its state textures and
// fixture fields and pictures handed in as textures.
#pragma once
#include <array>
#include <vector>

#include "debris/debris_system.h"
#include "tests/fields/field_rig.h"

namespace debristest {

using fieldtest::Image;
using ref::vec2;
using ref::vec4;
using State = std::array<Image, 4>;

// Every piece free (all zero), as a fresh state.
State freeState();

// Rounds every channel to 8 bits, so an RGBA8 texture holds exactly the image.
Image to8Bit(Image image);

class DebrisRig {
 public:
  // Resources for a render size of width x height.
  DebrisRig(int width, int height);
  ~DebrisRig();
  DebrisRig(const DebrisRig&) = delete;
  DebrisRig& operator=(const DebrisRig&) = delete;

  bool ok() const { return ready_; }
  DebrisSystem system;

  // A float texture (linear, clamp-to-edge) released with the rig.
  GLuint upload(const Image& image);
  // Into the current half's stage textures / into the effect-picture target.
  void writeState(const State& state);
  void writeAtlas(const Image& atlas);
  void writePicture(const Image& picture);
  State readState() const;  // the current half
  Image readAtlas() const;

  // One simulation step and atlas refresh (the current half flips).
  void step(const DebrisFrameInputs& in);
  // The composite into a float target of the render size, read back.
  Image composite();

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void writeTexture(GLuint texture, const Image& image);
  int width_, height_;
  bool ready_ = false;
  ffglex::FFGLScreenQuad quad_;
  ffglex::FFGLFBO output_;
  std::vector<GLuint> textures_;
};

}  // namespace debristest
