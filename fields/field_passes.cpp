// The analysis passes of the stage "fields", in the order they run.
#include <algorithm>

#include "fields/field_pass.h"
#include "pass_kit/pass.h"

namespace fxfields {

namespace {

// The field's width is a constant while its height comes from the frame's settings, so only the
// vertical step needs the frame.
float texelX() { return 1.0f / float(fxframe::kFieldWidth); }
float texelY(const FieldFrame& f) { return 1.0f / float(f.settings.field.height); }

void fieldUniforms(ffglex::FFGLShader& p, const FieldFrame& f) {
  p.Set("maxUV", f.settings.maxU, f.settings.maxV);
  p.Set("fieldTexel", texelX(), texelY(f));
}

void physicsUniforms(ffglex::FFGLShader& p, const FieldFrame& f) {
  p.Set("fieldTexel", texelX(), texelY(f));
  p.Set("dt", f.settings.dt);
  // Read before runPass flips the pair. After a restart the counter goes 2, 1, 0, so the first two
  // physics draws get 0 and the third gets 1.
  p.Set("warm", f.fields.phys.warm());
  p.Set("inertia", f.settings.inertia);
  p.Set("stage", 1.0f);  // location 0: the body's state (location 1: the spring's)
}

// The mask covers every texel ("Full Frame": mask mode 2) or follows the picture.
bool wholeFrame(const FieldFrame& f) { return !f.referenceStage && f.settings.maskMode > 1.5f; }
bool personMask(const FieldFrame& f) { return !f.referenceStage && !(f.settings.maskMode > 1.5f); }
bool referenceStage(const FieldFrame& f) { return f.referenceStage; }
// The paired taps (made with their program) are written by the mask
// stabiliser, but in the reference stage.
bool stabiliserWritesTaps(const FieldFrame& f) { return !f.referenceStage && f.fields.taps.exists(); }

void maskStabUniforms(ffglex::FFGLShader& p, const FieldFrame& f) {
  p.Set("amin", f.settings.maskSmoothing);
  p.Set("warm", f.fields.maskField.warm());
}

// The main pass draws the per-pixel inertia disc this frame.
bool inertiaDiscDrawn(const FieldFrame& f) {
  return !f.settings.largeOutput && f.settings.inertia > 0.0f && f.fields.inertiaTiles.Exists();
}

void blurAcross(ffglex::FFGLShader& p, const FieldFrame&) {
  p.Set("dir", texelX(), 0.0f);
  p.Set("passIndex", 0.0f);
}

void blurDown(ffglex::FFGLShader& p, const FieldFrame& f) {
  p.Set("dir", 0.0f, texelY(f));
  p.Set("passIndex", 1.0f);
}

const FieldPass kFieldStage[] = {
    {"mask", Program::Mask, {{{"inputTexture", Source::CurrentInput}}}, Target::Mask, false, nullptr,
     [](ffglex::FFGLShader& p, const FieldFrame& f) {
       fieldUniforms(p, f);
       p.Set("maskMode", f.settings.maskMode);
       p.Set("lumaKey", f.settings.lumaKey);
     }},
    // Under "Full Frame" the blurs of a coverage of 1 everywhere: their own
    // program. They stay passes of their own: each filtered read at a texel's
    // centre moves its luminance by about an ulp towards a neighbour, and the
    // physics is fed those very bits.
    {"mask blur across", Program::Blur, {{{"src", Source::Mask}}}, Target::Blur, false, personMask, blurAcross},
    {"mask blur across", Program::BlurWholeFrame, {{{"src", Source::Mask}}}, Target::Blur, false, wholeFrame,
     blurAcross},
    // The reference stage's blurs: the full program whatever the mask, its
    // axes written out here, apart from the rows above.
    {"mask blur across", Program::Blur, {{{"src", Source::Mask}}}, Target::Blur, false, referenceStage,
     [](ffglex::FFGLShader& p, const FieldFrame&) {
       p.Set("dir", 1.0f / float(fxframe::kFieldWidth), 0.0f);
       p.Set("passIndex", 0.0f);
     }},
    {"mask blur down", Program::Blur, {{{"src", Source::Blur}}}, Target::Mask, false, personMask, blurDown},
    {"mask blur down", Program::BlurWholeFrame, {{{"src", Source::Blur}}}, Target::Mask, false, wholeFrame, blurDown},
    {"mask blur down", Program::Blur, {{{"src", Source::Blur}}}, Target::Mask, false, referenceStage,
     [](ffglex::FFGLShader& p, const FieldFrame& f) {
       p.Set("dir", 0.0f, 1.0f / float(f.settings.field.height));
       p.Set("passIndex", 1.0f);
     }},
    // With paired taps the stabiliser writes them too, in the same draw;
    // the reference stage copies them in a pass of their own.
    {"mask stabiliser", Program::MaskStabWithTaps,
     {{{"curTex", Source::Mask},
       {"prevTex", Source::MaskField},
       {"physTex", Source::Displacement},
       {"physVTex", Source::Velocity}}},
     Target::MaskFieldWithTaps, true, stabiliserWritesTaps, maskStabUniforms},
    {"mask stabiliser", Program::MaskStab, {{{"curTex", Source::Mask}, {"prevTex", Source::MaskField}}},
     Target::MaskField, true, [](const FieldFrame& f) { return !stabiliserWritesTaps(f); }, maskStabUniforms},
    {"motion", Program::Motion, {{{"inputTexture", Source::CurrentInput}, {"prevTex", Source::Motion}}},
     Target::Motion, true, [](const FieldFrame& f) { return f.settings.motionRead; },
     [](ffglex::FFGLShader& p, const FieldFrame& f) {
       fieldUniforms(p, f);
       p.Set("sens", f.settings.motionSens);
       p.Set("decay", f.settings.motionDecay);
       // Motion has its own counter because followMotionReaders can restart it while the mask and
       // physics histories stay warm.
       p.Set("warm", f.fields.motion.warm());
     }},
    // The values the physics pass samples together, paired in two textures
    // (only when its program was made: see `pairedTaps`), when the mask
    // stabiliser did not write them.
    {"physics taps", Program::PhysicsTaps,
     {{{"fieldTex", Source::MaskField}, {"physTex", Source::Displacement}, {"physVTex", Source::Velocity}}},
     Target::Taps, false, [](const FieldFrame& f) { return !stabiliserWritesTaps(f); },
     [](ffglex::FFGLShader&, const FieldFrame&) {}},
    // The flow window's differences, once per texel (only when its program
    // was made: not in the reference stage).
    {"physics gradients", Program::PhysicsGradients,
     {{{"fieldTex", Source::MaskField}, {"physVTex", Source::Velocity}}}, Target::Gradients, false, nullptr,
     [](ffglex::FFGLShader&, const FieldFrame&) {}},
    // One draw writes both layers of the physics pair from last frame's state.
    {"physics", Program::Physics,
     {{{"fieldTex", Source::MaskField},
       {"physTex", Source::Displacement},
       {"physVTex", Source::Velocity},
       {"signalTapsTex", Source::SignalTaps},
       {"neighbourTapsTex", Source::NeighbourTaps},
       {"gradientTex", Source::Gradients}}},
     Target::Physics, true, nullptr, [](ffglex::FFGLShader& p, const FieldFrame& f) { physicsUniforms(p, f); }},
    {"inertia low-pass", Program::InertiaPre, {{{"physTex", Source::Displacement}}}, Target::InertiaPre, false,
     [](const FieldFrame& f) {
       // FieldSet makes this target only when the configuration has genericInertia, so its
       // existence is tested along with the frame's settings.
       return f.settings.largeOutput && f.settings.inertia > 0.0f && f.fields.inertiaPre.Exists();
     },
     [](ffglex::FFGLShader& p, const FieldFrame& f) {
       // Height over width: a 1920 x 1080 host gives 0.5625. The max keeps a width of 0 from
       // dividing by zero.
       p.Set("aspYX", float(f.settings.host.height) / float(std::max(1, f.settings.host.width)));
     }},
    // Where the main pass's inertia disc can move a pixel (only when their
    // programs were made: not in the reference stage).
    {"inertia blocks", Program::InertiaBlocks, {{{"src", Source::Displacement}}}, Target::InertiaBlocks, false,
     inertiaDiscDrawn, [](ffglex::FFGLShader& p, const FieldFrame&) { p.Set("still", fxframe::kInertiaStill); }},
    {"inertia tiles", Program::InertiaTiles, {{{"src", Source::InertiaBlocks}}}, Target::InertiaTiles, false,
     inertiaDiscDrawn,
     [](ffglex::FFGLShader& p, const FieldFrame& f) { p.Set("reach", f.inertiaReach.x, f.inertiaReach.y); }},
};

GLuint textureOf(Source source, const FieldFrame& f) {
  switch (source) {
    case Source::HostInput: return f.hostInput;
    case Source::CurrentInput: return f.currentInput;
    case Source::Mask: return f.fields.mask.GetTextureID();
    case Source::Blur: return f.fields.blur.GetTextureID();
    case Source::MaskField: return f.fields.maskField.newest().GetTextureID();
    case Source::Motion: return f.fields.motion.newest().GetTextureID();
    case Source::Displacement: return f.fields.phys.newest(FieldSet::kDisplacement).GetTextureID();
    case Source::Velocity: return f.fields.phys.newest(FieldSet::kVelocity).GetTextureID();
    case Source::SignalTaps: return f.fields.taps.layer(FieldSet::kSignalTaps).GetTextureID();
    case Source::NeighbourTaps: return f.fields.taps.layer(FieldSet::kNeighbourTaps).GetTextureID();
    case Source::Gradients: return f.fields.gradients.GetTextureID();
    case Source::Stab: return f.stab.stab.newest().GetTextureID();
    case Source::StabOlder: return f.stab.stab.older().GetTextureID();
    case Source::Reveal: return f.stab.reveal.newest().GetTextureID();
    case Source::Changes: return f.stab.changes.GetTextureID();
    case Source::InertiaBlocks: return f.fields.inertiaBlocks.GetTextureID();
  }
  return 0;
}

// A target of one texture (every target but the physics pair's, the taps'
// layers and the stabiliser's with its changes).
ffglex::FFGLFBO& targetOf(Target target, FieldFrame& f) {
  switch (target) {
    case Target::Physics:
    case Target::Taps:
    case Target::MaskFieldWithTaps: break;
    case Target::StabWithChanges: break;
    case Target::Mask: return f.fields.mask;
    case Target::Blur: return f.fields.blur;
    case Target::MaskField: return f.fields.maskField.next();
    case Target::Motion: return f.fields.motion.next();
    case Target::InertiaPre: return f.fields.inertiaPre;
    case Target::Gradients: return f.fields.gradients;
    case Target::Stab: return f.stab.stab.next();
    case Target::Reveal: return f.stab.reveal.next();
    case Target::InertiaBlocks: return f.fields.inertiaBlocks;
    case Target::InertiaTiles: return f.fields.inertiaTiles;
  }
  return f.fields.mask;
}

PingPong* pairOf(Target target, FieldFrame& f) {
  switch (target) {
    case Target::MaskField:
    case Target::MaskFieldWithTaps: return &f.fields.maskField;
    case Target::Motion: return &f.fields.motion;
    case Target::Physics: return &f.fields.phys;
    case Target::Stab:
    case Target::StabWithChanges: return &f.stab.stab;
    case Target::Reveal: return &f.stab.reveal;
    case Target::Mask:
    case Target::Blur:
    case Target::Taps:
    case Target::Gradients:
    case Target::InertiaBlocks:
    case Target::InertiaTiles:
    case Target::InertiaPre: return nullptr;
  }
  return nullptr;
}

}  // namespace

bool runPass(const FieldPass& pass, FieldPrograms& programs, const ffglex::FFGLScreenQuad& quad, FieldFrame& frame) {
  if (!programs.ready(pass.program) || (pass.runs && !pass.runs(frame))) return false;
  std::array<fxpass::Input, kMaxPassInputs> inputs{};
  size_t count = 0;
  for (const PassInput& in : pass.inputs)
    if (in.sampler) inputs[count++] = fxpass::Input{in.sampler, textureOf(in.source, frame)};
  const fxpass::Uniforms uniforms = [&](ffglex::FFGLShader& p) { pass.uniforms(p, frame); };
  if (frame.passBegins) frame.passBegins(pass.name);
  if (pass.target == Target::Physics)
    fxpass::run(frame.fields.phys.nextLayers(), programs[pass.program], quad, inputs.data(), count, uniforms);
  else if (pass.target == Target::Taps)
    fxpass::run(frame.fields.taps.targets(), programs[pass.program], quad, inputs.data(), count, uniforms);
  else if (pass.target == Target::MaskFieldWithTaps)
    fxpass::run(frame.fields.nextMaskFieldWithTaps(), programs[pass.program], quad, inputs.data(), count, uniforms);
  else if (pass.target == Target::StabWithChanges)
    fxpass::run(frame.stab.nextWithChanges(), programs[pass.program], quad, inputs.data(), count, uniforms);
  else
    fxpass::run(targetOf(pass.target, frame), programs[pass.program], quad, inputs.data(), count, uniforms);
  if (pass.flips)
    if (PingPong* pair = pairOf(pass.target, frame)) pair->flip();
  return true;
}

void runFieldStage(FieldPrograms& programs, const ffglex::FFGLScreenQuad& quad, FieldFrame& frame) {
  // Comes before the passes so that a motion history left unread for a while is cleared, and its
  // warm-up restarted, before the motion row binds it and reads warm().
  frame.fields.followMotionReaders(frame.settings.motionRead);
  // The results are ignored on purpose: a row whose program or condition is absent is passed over
  // and the rest still run.
  for (const FieldPass& pass : kFieldStage) runPass(pass, programs, quad, frame);
}

}  // namespace fxfields
