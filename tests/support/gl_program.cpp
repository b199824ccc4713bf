/*
 * Compiles a test program through the shader object and, when that fails, repeats the build with
 * plain GL calls to find out why. The second build's objects are deleted once their logs are
 * copied into the text for the assertion's message.
 */
#include "tests/support/gl_program.h"

#include <algorithm>

#include "sdk/gl.h"
#include "sdk/gl_loader.h"

namespace testsupport {
namespace {

std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // GL's length counts the closing NUL and is 0 when there is no log; the string then still holds
  // one byte, and GL writes nothing to it.
  std::string s(size_t(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, s.data());
  return s;
}

std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string s(size_t(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, s.data());
  return s;
}

// Builds the text once more by hand, only to read the logs of the failure.
std::string failureLog(const std::string& vertex, const std::string& fragment) {
  std::string log;
  GLuint shaders[2] = {0, 0};
  const std::pair<GLenum, const std::string*> stages[2] = {{GL_VERTEX_SHADER, &vertex},
                                                           {GL_FRAGMENT_SHADER, &fragment}};
  for (int i = 0; i < 2; ++i) {
    shaders[i] = glCreateShader(stages[i].first);
    const char* text = stages[i].second->c_str();
    glShaderSource(shaders[i], 1, &text, nullptr);
    glCompileShader(shaders[i]);
    GLint compiled = 0;
    glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
    if (!compiled) log += (i == 0 ? "vertex: " : "fragment: ") + shaderLog(shaders[i]);
  }
  // Each failed stage adds at least its prefix, so an empty log means both stages compiled and
  // linking is the step left to examine.
  if (log.empty()) {
    GLuint program = glCreateProgram();
    glAttachShader(program, shaders[0]);
    glAttachShader(program, shaders[1]);
    glLinkProgram(program);
    log = "link: " + programLog(program);
    glDeleteProgram(program);
  }
  glDeleteShader(shaders[0]);
  glDeleteShader(shaders[1]);
  return log;
}

}  // namespace

::testing::AssertionResult compileProgram(ffglex::FFGLShader& program, const std::string& vertex,
                                          const std::string& fragment) {
  // The loader runs first because the compile below, and failureLog after it, call GL entry
  // points.
  if (!ffglex::ensureGLLoaded()) return ::testing::AssertionFailure() << "GL entry points not loaded";
  if (program.Compile(vertex, fragment)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program did not build: " << failureLog(vertex, fragment);
}

}  // namespace testsupport
