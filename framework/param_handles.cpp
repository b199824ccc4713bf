/*
 * Takes a snapshot of the framework parameters through their handles; an effect with its own
 * Motion_Sens can leave motionMode, motion and motionDecay null, and valueOf turns a null into 0
 * instead of dereferencing it.
 */
#include "framework/param_handles.h"

namespace fxframe {

namespace {
float valueOf(const ffglqs::Param* p) { return p ? p->GetRenderValue() : 0.0f; }
}  // namespace

ParamValues ParamHandles::read() const {
  ParamValues v;
  v.motionMode = valueOf(motionMode);
  v.motion = valueOf(motion);
  v.motionSens = valueOf(motionSens);
  v.motionDecay = valueOf(motionDecay);
  v.debris = valueOf(debris);
  v.collide = valueOf(collide);
  v.ground = valueOf(ground);
  v.material = valueOf(material);
  v.edgeSmooth = valueOf(edgeSmooth);
  v.inertia = valueOf(inertia);
  v.scope = valueOf(scope);
  v.maskSource = valueOf(maskSource);
  v.lumaKey = valueOf(lumaKey);
  v.renderScale = valueOf(renderScale);
  return v;
}

}  // namespace fxframe
