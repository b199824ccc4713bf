/*
 * Counts live GL objects by asking about every name from 1 to a little past the highest of a few
 * fresh probe names. take() needs a current context; it makes the probes, scans, deletes them and
 * returns the tally. Two tallies can then be compared, or printed with text(), to see whether a
 * kind grew or shrank.
 */
#include "host/gl_census.h"

#include <algorithm>

#include "host/gl.h"

namespace census {

bool Counts::operator==(const Counts& o) const {
  return textures == o.textures && buffers == o.buffers && framebuffers == o.framebuffers &&
         renderbuffers == o.renderbuffers && vertexArrays == o.vertexArrays && programs == o.programs &&
         shaders == o.shaders && queries == o.queries;
}

std::string Counts::text() const {
  return "textures " + std::to_string(textures) + ", buffers " + std::to_string(buffers) + ", framebuffers " +
         std::to_string(framebuffers) + ", renderbuffers " + std::to_string(renderbuffers) + ", vertex arrays " +
         std::to_string(vertexArrays) + ", programs " + std::to_string(programs) + ", shaders " +
         std::to_string(shaders) + ", queries " + std::to_string(queries);
}

Counts take() {
  // The highest name handed out so far, learnt from fresh objects of each namespace.
  GLuint probe[6] = {0, 0, 0, 0, 0, 0};
  glGenTextures(1, &probe[0]);
  glGenBuffers(1, &probe[1]);
  glGenFramebuffers(1, &probe[2]);
  glGenVertexArrays(1, &probe[3]);
  probe[4] = glCreateProgram();
  glGenQueries(1, &probe[5]);
  GLuint top = 0;
  for (GLuint p : probe) top = std::max(top, p);
  Counts c;
  // 0 is never an object's name, so the scan starts at 1. With top at 10 it tests 1 to 73.
  for (GLuint n = 1; n < top + 64; ++n) {
    // The probes themselves do not count, each in its own namespace.
    c.textures += n != probe[0] && glIsTexture(n) ? 1 : 0;
    // A name from glGenBuffers becomes a buffer only at its first bind, so names reserved but
    // never bound are not counted.
    c.buffers += n != probe[1] && glIsBuffer(n) ? 1 : 0;
    c.framebuffers += n != probe[2] && glIsFramebuffer(n) ? 1 : 0;
    c.renderbuffers += glIsRenderbuffer(n) ? 1 : 0;
    c.vertexArrays += n != probe[3] && glIsVertexArray(n) ? 1 : 0;
    c.programs += n != probe[4] && glIsProgram(n) ? 1 : 0;
    // Programs and shaders draw their names from one space, so the program probe is left out of
    // both counts.
    c.shaders += n != probe[4] && glIsShader(n) ? 1 : 0;
    c.queries += n != probe[5] && glIsQuery(n) ? 1 : 0;
  }
  glDeleteTextures(1, &probe[0]);
  glDeleteBuffers(1, &probe[1]);
  glDeleteFramebuffers(1, &probe[2]);
  glDeleteVertexArrays(1, &probe[3]);
  glDeleteProgram(probe[4]);
  glDeleteQueries(1, &probe[5]);
  return c;
}

}  // namespace census
