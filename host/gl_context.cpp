/*
 * Reports the renderer and version of whichever context is current, with "?" in place of a null
 * string.
 */
#include "host/gl_context.h"

#include "host/gl.h"

namespace host {

std::string GLContext::renderer() const {
  const GLubyte* r = glGetString(GL_RENDERER);
  const GLubyte* v = glGetString(GL_VERSION);
  return std::string(r ? reinterpret_cast<const char*>(r) : "?") + " / " + (v ? reinterpret_cast<const char*>(v) : "?");
}

}  // namespace host
