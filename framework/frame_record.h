// The host's frame record, checked before the frame driver does any GL work:
// a record that names a texture or framebuffer that is not there would make
// every pass fail with a GL error left for the host, or worse.
#pragma once
#include "sdk/ffgl_abi.h"

namespace fxframe {

// True when the record can be drawn from: one input that is a live 2D texture
// whose hardware size holds the picture and is within the context's texture
// limit, and a host framebuffer name that is 0 or a framebuffer. Leaves no GL
// error and nothing bound; costs a few name queries and one bind, no wait.
bool frameRecordUsable(const ProcessOpenGLStruct* record, int maxTextureSize);

}  // namespace fxframe
