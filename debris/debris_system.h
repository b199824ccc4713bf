// Debris: up to 96 pieces that break off the moving outline, simulated on the
// GPU, snapshotted into an atlas at birth and composited over and around the
// effect picture. The frame driver calls, in a frame with debris:
//   ensureDebrisResources (before the effect draws into the picture target),
//   simulateDebris, refreshDebrisAtlas, compositeDebris (after it);
// and releaseDebris from the clean-up hook. A frame without debris touches
// nothing here, so the pieces carry on where they were when it comes back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "debris/debris_materials.h"
#include "debris/debris_shape_programs.h"
#include "debris/debris_state.h"
#include "pass_kit/pass.h"
#include "pass_kit/program_source.h"
#include "pass_kit/shared_targets.h"
#include "sdk/ffglex_quad.h"
#include "sdk/ffglex_shader.h"

// The fragment texts of the debris programs (the vertex text is the
// framework's pass-through one). The piece pass, the bins and the composite
// are each assembled with the piece values text after their version line.
struct DebrisProgramTexts {
  const char* simulation = nullptr;
  const char* atlas = nullptr;
  const char* composite = nullptr;
  const char* bin = nullptr;
  const char* piece = nullptr;
  const char* pieceValues = nullptr;
};
DebrisProgramTexts defaultDebrisProgramTexts();

// False when the environment variable FX_DEBRIS_BINS is "0".
bool debrisBinsWanted();

// The simulation's seed uniform for the step whose counter (after its
// increment) is `frame`: (frame mod 9973) x 0.61803 + 1.
float debrisSeed(uint32_t frame);

// What the frame driver hands to the debris passes of one frame.
struct DebrisFrameInputs {
  float dt = 1.0f / 60.0f;
  GLuint maskField = 0;    // r inside, g small blur, b large blur
  GLuint physField = 0;    // rg body velocity
  GLuint motionField = 0;  // r recent motion; the mask field when there is none
  bool useMotion = false;
  float amount = 0.0f;     // "Debris"
  float collide = 1.0f;    // "Collide"
  float ground = 1.0f;     // "Ground"
  float inertia = 1.0f;    // "Inertia"
  int materialRow = 0;     // 0..9
};

class DebrisSystem {
 public:
  DebrisProgramTexts texts = defaultDebrisProgramTexts();
  DebrisState::TargetMaker makeTarget = [](ffglex::FFGLFBO& t, int w, int h, GLenum format) {
    return t.Create(w, h, format);
  };

  // Hands every debris program to the driver without waiting for it (GL
  // initialisation): with GL_KHR_parallel_shader_compile they are built on the
  // driver's threads, otherwise here. Results are collected by later polls.
  void beginPrograms();
  // beginPrograms, then waits for every result (rigs and tools; no frame).
  bool buildProgramsNow();
  // Every debris program's texts as beginPrograms hands them over (no GL).
  ProgramSources programSources();

  // True when the programs are linked and the state and the effect-picture
  // target are ready for this render size; false: the frame goes on without
  // debris. Never compiles: it only collects programs the driver has finished.
  bool ensureDebrisResources(int width, int height);
  // The frame driver's question on a frame that wants debris: true when the
  // debris can be shown this frame. Until then each call gives at most one
  // program its first draw, on one pixel that the frame draws over or that
  // no one reads, so a driver that finishes a program at its first draw does
  // it while the frame is still drawn as it would be without debris.
  // `framebuffer` and `viewport`: the host's, where the composite draws.
  bool prepareDebris(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in, GLuint framebuffer,
                     const fxpass::Viewport& viewport, int width, int height);
  // The framebuffer the effect draws into while debris is active.
  GLuint pictureFramebuffer() const { return debrisTarget ? debrisTarget->target.GetGLID() : 0; }

  // Advances every piece one step, from the read half into the write half.
  void simulateDebris(const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in);
  // Snapshots the pieces born this step into the write half's atlas, then
  // makes the write half the current one.
  void refreshDebrisAtlas(const ffglex::FFGLScreenQuad& quad);
  // Draws effect picture and pieces into `framebuffer` at `viewport`. With
  // `useBins` (the default) the piece pass first computes each piece's values
  // once, a small pass lists per screen tile of kBinTile pixels the pieces
  // that may touch it, and the composite fetches those values for only those
  // pieces; without, the full loop: every pixel computes every piece. The
  // pixels are the same either way.
  void compositeDebris(const ffglex::FFGLScreenQuad& quad, GLuint framebuffer, const fxpass::Viewport& viewport);

  // Programs, textures and the picture reference; the counters and the clock
  // stay, the next active frame starts with every piece free.
  void releaseDebris();

  static constexpr int kBinTile = 8;     // pixels per side of a bin's tile
  static constexpr int kPieceRows = 10;  // texels of values per piece

  ffglex::FFGLShader debrisSimProgram, debrisAtlasProgram, debrisCompositeProgram, debrisBinProgram, debrisPieceProgram;
  DebrisShapePrograms shapePrograms;  // the composite for one shape each; the same pixels
  DebrisState state;
  ffglex::FFGLFBO binTarget;    // one texel per screen tile of the composite
  ffglex::FFGLFBO pieceTarget;  // 96 x kPieceRows values, RGBA32F
  // On unless FX_DEBRIS_BINS is "0" when the instance is made (for measuring
  // the full loop); the pixels are the same either way.
  bool useBins = debrisBinsWanted();
  SharedTarget* debrisTarget = nullptr;
  // Simulated steps, never reset: unsigned, so it wraps from 2^32 - 1 to 0
  // as defined arithmetic, and every value below 2^31 is the signed count's.
  uint32_t debrisFrame = 0;
  float ptime = 0.0f;  // the particle clock, seconds, wrapped at 4096
  int32_t debrisReadSet = 0;
  int32_t debrisWidth = 0, debrisHeight = 0;
  bool debrisCompileFailed = false;

 private:
  // When a program has its first draw.
  enum class FirstDraw {
    BeforeShowing,  // a pass every debris frame runs: before the debris is shown
    WhenChosen,     // the general composite: before it draws a frame
    WhileShowing,   // a shape's composite: before it draws a frame, else one per debris frame
  };
  // One debris program: adding a program is one row in programRows().
  struct ProgramRow {
    std::string name;
    ffglex::FFGLShader* program = nullptr;
    std::string fragment;
    bool required = true;  // its failure turns the debris off; otherwise it is left out
    FirstDraw firstDraw = FirstDraw::BeforeShowing;
    bool drawn = false;  // has had its first draw
  };
  std::vector<ProgramRow> programRows();
  enum class Programs { None, Pending, Ready, Failed };
  // Collects what the driver has finished, never waiting; a required failure
  // releases every program and sets debrisCompileFailed.
  Programs pollPrograms();
  void releasePrograms();
  ProgramRow* rowOf(const ffglex::FFGLShader& program);
  // The composite's program for this material row.
  ffglex::FFGLShader& compositeProgram(int materialRow);

  // Every debris draw goes through here. While `warming_` names a program,
  // only its draws run, each on the one pixel at the viewport's corner.
  void draw(GLuint framebuffer, const fxpass::Viewport& viewport, ffglex::FFGLShader& program,
            const ffglex::FFGLScreenQuad& quad, std::initializer_list<fxpass::Input> inputs,
            const fxpass::Uniforms& uniforms);
  void draw(const ffglex::FFGLFBO& target, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
            std::initializer_list<fxpass::Input> inputs, const fxpass::Uniforms& uniforms) {
    draw(target.GetGLID(), fxpass::Viewport{0, 0, target.GetWidth(), target.GetHeight()}, program, quad, inputs,
         uniforms);
  }
  // Gives `row` its first draw: every debris pass runs with only that
  // program drawing, one pixel each, and no state moves on.
  void firstDrawOf(ProgramRow& row, const ffglex::FFGLScreenQuad& quad, const DebrisFrameInputs& in,
                   GLuint framebuffer, const fxpass::Viewport& viewport);

  bool ensureBins(const fxpass::Viewport& viewport);
  bool ensurePieceTarget();
  std::vector<ProgramRow> rows_;
  ffglex::FFGLShader* warming_ = nullptr;
  // What the simulation of this frame used; the atlas and the composite use the same.
  float stepDt_ = 1.0f / 60.0f;
  float aspect_ = 1.7778f;
  int row_ = 0;
};
