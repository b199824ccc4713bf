// The plugin's instances as plugMain sees them: the prototype that answers
// information queries before and between instances, and the set of live
// instances a host may name.
#pragma once
#include "sdk/CFFGLPlugin.h"
#include "sdk/ffgl_abi.h"

namespace ffgl::instances {

// A new instance through the registered factory; null when there is no
// factory or it fails.
CFFGLPlugin* create();

// The prototype, made on first use (null when it cannot be made); released by
// FF_DEINITIALISE.
CFFGLPlugin* prototype();
void releasePrototype();

// The instance the host names, or null when it is not a live one.
CFFGLPlugin* live(FFInstanceID id);
void adopt(CFFGLPlugin* instance);
void forget(CFFGLPlugin* instance);

}  // namespace ffgl::instances
