/*
 * Compiles a vertex and a fragment shader and links them into one program, with 0 as the sign of
 * failure at each step. A failing path deletes the objects made before it, so the caller has a GL
 * object to delete only when the result is not 0.
 */
#include "host/gl_program.h"

#include "host/gl.h"

namespace host {

namespace {

GLuint compile(GLenum type, const char* text, const std::string& what, std::string& error) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = "the " + what + " shader does not compile: " + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

unsigned linkProgram(const char* vertexText, const char* fragmentText, const std::string& what, std::string& error) {
  const GLuint vertex = compile(GL_VERTEX_SHADER, vertexText, what, error);
  if (!vertex) return 0;
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentText, what, error);
  if (!fragment) {
    glDeleteShader(vertex);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it once the program that holds it is gone.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    error = "the " + what + " program does not link";
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace host
