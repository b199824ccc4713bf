// The host's own GL access. Linux: core-profile prototypes from libOpenGL, no
// loader. Windows: opengl32 has only OpenGL 1.1, so GLEW loads the rest once
// the first context is current.
#pragma once
#ifdef _WIN32
#include <GL/glew.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
