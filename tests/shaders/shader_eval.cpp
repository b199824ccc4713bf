/*
 * Turns a probe's text into a GPU program and runs it over arrays of arguments. The constructor
 * assembles and compiles once; each run packs its arguments into float textures, draws one
 * triangle over a target with a texel per case, and reads the results back in the same order.
 * Textures, framebuffer and vertex array last for a single run, the program as long as the object,
 * so construction, runs and destruction need a current GL context.
 */
#include "tests/shaders/shader_eval.h"

#include <algorithm>

#include "framework/program_assembly.h"
#include "shader_texts.h"
#include "tests/support/gl_program.h"

namespace shadertest {

static_assert(sizeof(ref::vec4) == 4 * sizeof(float), "vec4 arrays are uploaded and read back as RGBA floats");

namespace {

// Full-screen triangle from the vertex index: no buffers needed.
const char* const kVertex = R"(#version 410 core
out vec2 i_uv;
void main()
{
	vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
	i_uv = p;
	gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The probe's entry: one texel per case, inputs fetched unfiltered.
const char* const kProbeMain = R"(
uniform sampler2D probeA;
uniform sampler2D probeB;
void main()
{
	ivec2 c = ivec2(gl_FragCoord.xy);
	fragColor = probe(texelFetch(probeA, c, 0), texelFetch(probeB, c, 0));
}
)";

// The parameters the library reads, declared like the framework's own.
const char* const kParameters[] = {"Studio_3D", "Inertia", "Scope", "Mask_Source", "Luma_Key"};

// Texture units of the library's samplers and the two input arrays.
struct Unit {
  const char* sampler;
  int unit;
};
// Entry i names the sampler for textures[i] in run, so both lists must keep the same order and
// kUnitCount must match their length.
const Unit kUnits[] = {{"inputTexture", 0}, {"maskField", 1}, {"motionField", 2},
                       {"physField", 3},    {"probeA", 4},    {"probeB", 5}};
constexpr int kUnitCount = 6;

// An empty texels list allocates storage with undefined contents, enough for a render target;
// otherwise GL reads w * h entries from it. The minifying filter must be set because the default
// one expects mipmaps, and only level 0 exists.
GLuint makeFloatTexture(int w, int h, const std::vector<ref::vec4>& texels, GLenum filter, GLenum wrap) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, texels.empty() ? nullptr : texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
  glBindTexture(GL_TEXTURE_2D, 0);
  return tex;
}

}  // namespace

GLuint makeTexture(const ref::Sampler2D& s) {
  // An empty sampler reads as transparent black, as the reference has it.
  if (s.width <= 0 || s.height <= 0) return makeFloatTexture(1, 1, {ref::vec4(0.0f)}, GL_LINEAR, GL_MIRRORED_REPEAT);
  return makeFloatTexture(s.width, s.height, s.texels, GL_LINEAR, GL_MIRRORED_REPEAT);
}

ShaderEval::ShaderEval(const std::string& probeText) {
  fxassembly::Switches switches;
  switches.genericInertia = true;
  switches.make3D = true;
  switches.motionReveal = true;

  std::string body = std::string(shader_text::common) + "\n" + probeText + kProbeMain;
  // The guarded maths is joined on after this step, so its own text escapes the rewrite and can
  // still call a built-in by its plain name. It goes in front of body because GLSL needs a
  // function declared before its use.
  fxassembly::safeMathRewrite(body);
  fragment_ = shader_text::quickstart_header;
  for (const char* name : kParameters) fragment_ += std::string("uniform float ") + name + ";\n";
  fragment_ += fxassembly::definesBlock(switches) + shader_text::main_preamble + shader_text::safe_math + body;

  const ::testing::AssertionResult built = testsupport::compileProgram(program_, kVertex, fragment_);
  if (!built) log_ = built.message();
}

ShaderEval::~ShaderEval() { program_.FreeGLResources(); }

std::vector<ref::vec4> ShaderEval::run(const ref::Uniforms& u, const std::vector<ref::vec4>& a,
                                       const std::vector<ref::vec4>& b) {
  // An empty a must stop here: w would be 0 below, and the division for h would divide by it.
  if (!ok() || a.empty()) return {};
  const int n = static_cast<int>(a.size());
  const int w = std::min(n, 256);
  // Rounds up to whole rows: 300 cases give w = 256 and h = 555 / 256 = 2, so 512 texels, of which
  // the last 212 are padding.
  const int h = (n + w - 1) / w;
  std::vector<ref::vec4> inA(static_cast<size_t>(w * h)), inB(static_cast<size_t>(w * h));
  std::copy(a.begin(), a.end(), inA.begin());
  std::copy(b.begin(), b.begin() + std::min(b.size(), a.size()), inB.begin());

  GLuint textures[kUnitCount] = {makeTexture(u.inputTexture),
                                 makeTexture(u.maskField),
                                 makeTexture(u.motionField),
                                 makeTexture(u.physField),
                                 makeFloatTexture(w, h, inA, GL_NEAREST, GL_CLAMP_TO_EDGE),
                                 makeFloatTexture(w, h, inB, GL_NEAREST, GL_CLAMP_TO_EDGE)};
  GLuint target = makeFloatTexture(w, h, {}, GL_NEAREST, GL_CLAMP_TO_EDGE);
  GLuint fbo = 0, vao = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glGenVertexArrays(1, &vao);

  std::vector<ref::vec4> out;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, w, h);
    const GLuint program = program_.GetGLID();
    glUseProgram(program);
    // A uniform the compiler dropped because the probe does not use it has location -1, which the
    // glUniform calls silently ignore.
    auto loc = [&](const char* name) { return glGetUniformLocation(program, name); };
    glUniform2f(loc("resolution"), u.resolution.x, u.resolution.y);
    glUniform1f(loc("time"), u.time);
    glUniform2f(loc("maxUV"), u.maxUV.x, u.maxUV.y);
    glUniform2f(loc("fieldTexel"), u.fieldTexel.x, u.fieldTexel.y);
    glUniform1f(loc("beatClock"), u.beatClock);
    glUniform1f(loc("Scope"), u.Scope);
    glUniform1f(loc("Mask_Source"), u.Mask_Source);
    glUniform1f(loc("Luma_Key"), u.Luma_Key);
    glUniform1f(loc("Inertia"), u.Inertia);
    for (int i = 0; i < kUnitCount; ++i) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kUnits[i].unit));
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glUniform1i(loc(kUnits[i].sampler), kUnits[i].unit);
    }
    glBindVertexArray(vao);
    // Vertex ids 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), a triangle that covers the
    // whole viewport, so each texel gets one fragment.
    glDrawArrays(GL_TRIANGLES, 0, 3);

    std::vector<ref::vec4> pixels(static_cast<size_t>(w * h));
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    // Pixel i is case i, since upload and readback both go row by row from the bottom; the padding
    // is cut off.
    out.assign(pixels.begin(), pixels.begin() + n);

    glBindVertexArray(0);
    for (int i = 0; i < kUnitCount; ++i) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kUnits[i].unit));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  // Cleanup runs for an incomplete framebuffer too, in which case out is still empty.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  glDeleteTextures(kUnitCount, textures);
  return out;
}

}  // namespace shadertest
