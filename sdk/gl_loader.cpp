#include "sdk/gl_loader.h"

#include <mutex>

#include "sdk/gl.h"

namespace ffglex {

namespace {

// The entry points the plugin uses; all must be present after loading.
bool entryPointsPresent() {
  return glCreateShader && glShaderSource && glCompileShader && glGetShaderiv && glGetShaderInfoLog &&
         glCreateProgram && glAttachShader && glLinkProgram && glGetProgramiv && glGetProgramInfoLog &&
         glDetachShader && glDeleteShader && glDeleteProgram && glUseProgram && glIsProgram &&
         glGetUniformLocation && glUniform1f && glUniform2f && glUniform1i && glBindAttribLocation &&
         glGenFramebuffers && glBindFramebuffer && glFramebufferTexture2D && glCheckFramebufferStatus &&
         glDeleteFramebuffers && glDrawBuffers && glGenVertexArrays && glBindVertexArray && glDeleteVertexArrays &&
         glGenBuffers && glBindBuffer && glBufferData && glDeleteBuffers && glVertexAttribPointer &&
         glEnableVertexAttribArray && glActiveTexture && glGenQueries && glQueryCounter &&
         glGetQueryObjectui64v && glDeleteQueries && glBeginQuery && glEndQuery;
}

bool loadOnce() {
  glewExperimental = GL_TRUE;  // load every core entry point, whatever the extension string says
  GLenum result = glewInit();
#if !defined(_WIN32)
  // Debian's GLEW is built for GLX. Under an EGL context it loads the GL entry
  // points and then fails on the missing GLX display; the entry points are all
  // the plugin needs, so that one answer counts as success when they are there.
  if (result == GLEW_ERROR_NO_GLX_DISPLAY) result = GLEW_OK;
#endif
  glGetError();  // GLEW may leave an error from probing; hosts must not see it
  return result == GLEW_OK && entryPointsPresent();
}

}  // namespace

bool ensureGLLoaded() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] { loaded = loadOnce(); });
  return loaded;
}

}  // namespace ffglex
