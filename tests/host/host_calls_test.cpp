// What a host sees when it talks to the plugin through plugMain alone: the
// identity, the 22 parameters, the set/get/display behaviour and the failure
// answers to calls a careless host might make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/plugin_library.h"
#include "tests/support/gl_test_env.h"

namespace {

using host::PluginLibrary;

// One row of what a host must be told about a parameter. The row's position in the table is the
// parameter's index, since no field holds it. The name and the display name differ only where a
// name has underscores, as in Render_Scale and "Render Scale".
struct ExpectedParam {
  const char* name;
  const char* displayName;
  uint32_t type;
  float defaultValue;
  // For an option this is not the span of its element values: the range is 0 to 1 for each option
  // row, while Material accepts values up to 11.
  float min, max;
  // Empty for a standard parameter, which must then report zero elements.
  std::vector<std::string> elements;
};

// The table is built on the first call and shared by reference afterwards. Its order is part of
// the contract: other tests address Block as 1, Material as 15 and Render_Scale as 21, so a row
// put in before these means changing those numbers too.
const std::vector<ExpectedParam>& expectedParams() {
  static const std::vector<ExpectedParam> params = {
      {"Palette", "Palette", FF_TYPE_OPTION, 0, 0, 1, {"Fire", "Blue", "Toxic", "Purple"}},
      {"Block", "Block", FF_TYPE_STANDARD, 6, 3, 40, {}},
      {"Intensity", "Intensity", FF_TYPE_STANDARD, 1.7f, 0, 3, {}},
      {"Sparks", "Sparks", FF_TYPE_STANDARD, 0.6f, 0, 1, {}},
      {"Speed", "Speed", FF_TYPE_STANDARD, 1, 0, 4, {}},
      {"Volume_3D", "Volume 3D", FF_TYPE_STANDARD, 0, 0, 1, {}},
      {"Mix", "Mix", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Motion_Mode", "Motion Mode", FF_TYPE_OPTION, 0, 0, 1, {"No Motion", "Motion"}},
      {"Motion", "Motion", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Motion_Sens", "Motion Sens", FF_TYPE_STANDARD, 0.6f, 0, 1, {}},
      {"Motion_Decay", "Motion Decay", FF_TYPE_STANDARD, 0.92f, 0, 0.99f, {}},
      {"Studio_3D", "Studio 3D", FF_TYPE_STANDARD, 0, 0, 1, {}},
      {"Debris", "Debris", FF_TYPE_STANDARD, 0.35f, 0, 1, {}},
      {"Collide", "Collide", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Ground", "Ground", FF_TYPE_STANDARD, 1, 0, 1, {}},
      {"Material", "Material", FF_TYPE_OPTION, 0, 0, 1,
       {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
        "Sand Dust", "Digital"}},
      {"Edge_Smooth", "Edge Smooth", FF_TYPE_STANDARD, 0.8f, 0, 1, {}},
      {"Inertia", "Inertia", FF_TYPE_STANDARD, 1, 0, 2, {}},
      {"Scope", "Scope", FF_TYPE_OPTION, 0, 0, 1, {"Full Frame", "Person"}},
      {"Mask_Source", "Mask Source", FF_TYPE_OPTION, 0, 0, 1, {"Alpha (Velmatte)", "Luma Key"}},
      {"Luma_Key", "Luma Key", FF_TYPE_STANDARD, 0.12f, 0, 1, {}},
      {"Render_Scale", "Render Scale", FF_TYPE_OPTION, 0, 0, 1, {"Auto", "Full", "75%", "50%"}},
  };
  return params;
}

// Packs an integer argument. The pointer member is cleared first because the integer fills only
// half of the 64 bits, and the other half would otherwise be indeterminate.
FFMixed u32(uint32_t v) {
  FFMixed m;
  m.PointerValue = nullptr;
  m.UIntValue = v;
  return m;
}
// Packs an address. The cast only fits a const object, such as the time value, into the union's
// non-const pointer.
FFMixed ptr(const void* p) {
  FFMixed m;
  m.PointerValue = const_cast<void*>(p);
  return m;
}
// Reads all 64 bits of an answer, where UIntValue would show only 32. An answer of
// 0xFFFFFFFFFFFFFFFF looks like FF_FAIL through UIntValue, but differs from uint64_t(FF_FAIL)
// here.
uint64_t whole(FFMixed m) {
  uint64_t v;
  std::memcpy(&v, &m, sizeof v);
  return v;
}

// The tests share one loaded library, so plugin state outlives a single test and a test that needs
// a certain state has to bring it about itself. Loading asks for no GL context; only the tests
// that open an instance call REQUIRE_GL.
class HostCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the load is tried, so the failure message can still ask the object for its error.
    plugin_ = new PluginLibrary;
    ASSERT_TRUE(plugin_->load(testenv::pluginPath())) << plugin_->error();
  }
  static void TearDownTestSuite() {
    // The call goes through the library object, so it has to come before the delete.
    plugin_->callU32(FF_DEINITIALISE);
    delete plugin_;
    plugin_ = nullptr;
  }
  const PluginLibrary& lib() const { return *plugin_; }

  // Every information answer for every parameter, as one comparable text.
  std::string parameterTable() const {
    std::string out;
    const uint32_t n = lib().numParameters();
    for (uint32_t i = 0; i < n; ++i) {
      float mn = 0, mx = 0;
      lib().parameterRange(i, mn, mx);
      // Numbers are printed with six decimals, so Block's line ends in
      // "6.000000|3.000000..40.000000", and a smaller difference would not show in the text.
      out += lib().parameterName(i) + "|" + lib().parameterDisplayName(i) + "|" + std::to_string(lib().parameterType(i)) +
             "|" + std::to_string(lib().parameterDefault(i)) + "|" + std::to_string(mn) + ".." + std::to_string(mx);
      // Adds nothing for a parameter without elements. Palette's line goes on with
      // "|Fire=0.000000|Blue=1.000000" and so forth.
      for (uint32_t e = 0; e < lib().numElements(i); ++e)
        out += "|" + lib().elementName(i, e) + "=" + std::to_string(lib().elementValue(i, e));
      out += "\n";
    }
    return out;
  }

  // Static because gtest makes a new fixture object for each test, while the library is to stay
  // loaded across them.
  static PluginLibrary* plugin_;
};
PluginLibrary* HostCalls::plugin_ = nullptr;

TEST_F(HostCalls, IdentityAndCapabilities) {
  const FFPluginInfoRecord* info = lib().info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->apiMajor, 2u);
  EXPECT_EQ(info->apiMinor, 1u);
  // The id and the name are fixed-size fields, so they are read by length and not up to a
  // terminator.
  EXPECT_EQ(std::string(info->uniqueId, 4), "QX27");
  // "Kelo Torvane" has 12 characters, and the four zeros fill the field to 16. The explicit length
  // keeps those zeros in the expected string, so the padding is compared as well.
  EXPECT_EQ(std::string(info->name, 16), std::string("Kelo Torvane\0\0\0\0", 16));
  EXPECT_EQ(info->pluginType, uint32_t(FF_EFFECT));

  auto* ext = static_cast<const FFExtendedInfoRecord*>(lib().callPtr(FF_GET_EXTENDED_INFO, nullptr).PointerValue);
  // A null record ends the test here, as the lines below read through it. The version check cuts
  // the release text after its last dot and keeps that dot: a release 1.2.3 gives "1.2.".
  ASSERT_NE(ext, nullptr);
  // The plugin version is the release's: major and minor of the project version.
  EXPECT_EQ(std::to_string(ext->pluginMajor) + "." + std::to_string(ext->pluginMinor) + ".",
            std::string(KELO_VERSION).substr(0, std::string(KELO_VERSION).rfind('.') + 1))
      << "the plugin's version record against the release " << KELO_VERSION;
  EXPECT_STREQ(ext->description, "");
  EXPECT_STREQ(ext->about, "");
  EXPECT_EQ(ext->extendedDataSize, 0u);
  EXPECT_EQ(ext->extendedData, nullptr);

  EXPECT_EQ(lib().callU32(FF_INITIALISE_V2), FF_SUCCESS);
  // The last three codes must be answered with FF_FALSE, not FF_FAIL: a capability the plugin does
  // not have is still a valid question.
  const struct {
    uint32_t cap, answer;
  } caps[] = {{FF_CAP_SET_TIME, FF_TRUE},
              {FF_CAP_MINIMUM_INPUT_FRAMES, 1},
              {FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
              {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, FF_FALSE},
              {4, FF_FALSE},
              {15, FF_FALSE},
              {999, FF_FALSE}};
  for (const auto& c : caps) EXPECT_EQ(whole(lib().call(FF_GET_PLUGIN_CAPS, u32(c.cap))), c.answer) << "cap " << c.cap;
}

TEST_F(HostCalls, TheTwentyTwoParametersAsDeclared) {
  const auto& expected = expectedParams();
  // Integer results carry no garbage in the upper half.
  ASSERT_EQ(whole(lib().call(FF_GET_NUM_PARAMETERS, u32(0))), expected.size());
  // The loop runs over the expected rows, so the count had to be asserted first or it could ask
  // for parameters the plugin lacks.
  for (uint32_t i = 0; i < expected.size(); ++i) {
    const ExpectedParam& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(lib().parameterName(i), e.name);
    EXPECT_EQ(lib().parameterDisplayName(i), e.displayName);
    EXPECT_EQ(lib().parameterType(i), e.type);
    // Defaults in the parameter's own units, not clamped to 0..1 (Block: 6).
    EXPECT_FLOAT_EQ(lib().parameterDefault(i), e.defaultValue);
    // No row expects -1, so a range call that reports success without writing both limits is
    // caught.
    float mn = -1, mx = -1;
    ASSERT_TRUE(lib().parameterRange(i, mn, mx));
    EXPECT_FLOAT_EQ(mn, e.min);
    EXPECT_FLOAT_EQ(mx, e.max);
    // Fatal on a mismatch, so that the loop below does not ask for elements the plugin does not
    // have.
    ASSERT_EQ(lib().numElements(i), e.elements.size());
    for (uint32_t k = 0; k < e.elements.size(); ++k) {
      EXPECT_EQ(lib().elementName(i, k), e.elements[k]);
      // An element's value is its own index. That is why setting Palette to 2 selects "Toxic".
      EXPECT_EQ(lib().elementValue(i, k), float(k));
    }
    EXPECT_EQ(lib().callU32(FF_GET_PARAMETER_USAGE, i), FF_USAGE_STANDARD);
    EXPECT_EQ(lib().callU32(FF_GET_PARAMETER_VISIBILITY, i), 1u);
    // No groups: an empty group name.
    char group[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // The buffer starts full of x, so an empty name is read only if the plugin wrote a terminator
    // at its start.
    FFGetStringRecord rec{};
    rec.index = i;
    rec.buffer.address = group;
    rec.buffer.maxToWrite = 7;
    EXPECT_EQ(lib().callPtr(FF_GET_PARAM_GROUP, &rec).UIntValue, FF_SUCCESS);
    EXPECT_STREQ(group, "");
  }
}

TEST_F(HostCalls, InformationIsTheSameBeforeAndWithInstancesAlive) {
  REQUIRE_GL();
  lib().callU32(FF_DEINITIALISE);  // back to no prototype
  const std::string before = parameterTable();
  host::HostSession a(lib()), b(lib());
  ASSERT_TRUE(a.open(64, 48));
  ASSERT_TRUE(b.open(32, 32));
  // Index 1 is Block: the table must go on showing its default of 6, not 33.
  lib().setParameter(a.instance(), 1, 33.0f);  // an instance's value does not leak into the table
  EXPECT_EQ(parameterTable(), before);
  b.close();
  // Now one instance has been released and the other is still open with Block at 33.
  EXPECT_EQ(parameterTable(), before);
}

TEST_F(HostCalls, SetGetAndDisplay) {
  REQUIRE_GL();
  host::HostSession s(lib()), other(lib());
  ASSERT_TRUE(s.open(64, 48));
  ASSERT_TRUE(other.open(64, 48));
  FFInstanceID id = s.instance();

  // Defaults are applied at instantiation.
  for (uint32_t i = 0; i < expectedParams().size(); ++i)
    EXPECT_FLOAT_EQ(lib().getParameter(id, i), expectedParams()[i].defaultValue) << i;

  const int palette = 0, block = 1, material = 15, renderScale = 21;
  const struct {
    int index;
    float set, stored;
  } cases[] = {
      {block, 17.25f, 17.25f},         // ranged: stored unchanged, in its own units
      {block, -5.5f, -5.5f},           // even outside its range, bits round-trip
      {palette, 2.0f, 2.0f},           // option: a valid index selects and stores it
      {palette, 3.7f, 3.7f},           // the integer part (3) is valid: stored as it came
      {palette, 4.0f, 0.0f},           // the element count: element 0, 0 stored
      {palette, -1.0f, 0.0f},          // negative: element 0
      {material, 11.0f, 11.0f},        //
      {material, 12.0f, 0.0f},         //
      {renderScale, 3.0f, 3.0f},       // "50%"
      {renderScale, 1000.0f, 0.0f},    //
  };
  // The cases run in order on one instance, and that gives some of them their force. Palette holds
  // 3.7 before 4 is set, and Material holds 11 before 12, so reading 0 shows that the plugin
  // stored it and did not just leave the old value. An index out of range still answers
  // FF_SUCCESS.
  for (const auto& c : cases) {
    EXPECT_EQ(lib().setParameter(id, uint32_t(c.index), c.set), FF_SUCCESS);
    EXPECT_EQ(lib().getParameter(id, uint32_t(c.index)), c.stored) << c.index << " set to " << c.set;
  }

  // Display: "%f", at most 16 characters, per instance.
  lib().setParameter(id, block, 12.5f);
  lib().setParameter(other.instance(), block, 3.25f);
  EXPECT_EQ(lib().parameterDisplay(id, block), "12.500000");
  EXPECT_EQ(lib().parameterDisplay(other.instance(), block), "3.250000");
  // Twelve digits, the point and six decimals make 19 characters; cut at 16, three decimals
  // remain.
  lib().setParameter(id, block, 123456790528.0f);  // exactly a float; "%f" would print 19 characters
  EXPECT_EQ(lib().parameterDisplay(id, block), "123456790528.000");
  // Keeps the plugin's own pointer across the other instance's call. That instance's Block is
  // 3.25, so a buffer shared by both would now read "3.250000".
  const char* p1 = static_cast<const char*>(lib().call(FF_GET_PARAMETER_DISPLAY, u32(block), id).PointerValue);
  lib().parameterDisplay(other.instance(), block);
  EXPECT_STREQ(p1, "123456790528.000") << "another instance's display call overwrote this one's text";

  // Past the last parameter: set fails and changes nothing, get answers 0.
  const uint32_t past = uint32_t(expectedParams().size());
  EXPECT_EQ(lib().setParameter(id, past, 0.5f), FF_FAIL);
  EXPECT_EQ(lib().getParameter(id, past), 0.0f);
  EXPECT_EQ(lib().getParameter(id, block), 123456790528.0f);
}

TEST_F(HostCalls, HostStringBuffersRespectMaxToWrite) {
  // Display name of "Render_Scale" is "Render Scale": with maxToWrite 4 only "Rend".
  char buf[16];
  // The filler shows how far the plugin wrote.
  std::memset(buf, '#', sizeof buf);
  FFGetStringRecord rec{};
  rec.index = 21;
  rec.buffer.address = buf;
  rec.buffer.maxToWrite = 4;
  EXPECT_EQ(lib().callPtr(FF_GET_PARAM_DISPLAY_NAME, &rec).UIntValue, FF_SUCCESS);
  // The fifth byte is still the filler: when the text fills the limit, no terminator is added, so
  // a host must not read it as a C string without adding one.
  EXPECT_EQ(std::string(buf, 5), "Rend#");
  rec.buffer.maxToWrite = 0;
  EXPECT_EQ(lib().callPtr(FF_GET_PARAM_DISPLAY_NAME, &rec).UIntValue, FF_FAIL);
  EXPECT_EQ(lib().callPtr(FF_GET_PARAM_GROUP, &rec).UIntValue, FF_FAIL);
  // Left from the first call: the two refused calls wrote nothing.
  EXPECT_EQ(buf[0], 'R');
}

TEST_F(HostCalls, UnknownRemovedAndMalformedCallsFail) {
  REQUIRE_GL();
  // Removed (1, 3 and the CPU path) and never-assigned codes.
  for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 1000u, 0xFFFFFFFFu})
    EXPECT_EQ(whole(lib().call(code, u32(0))), uint64_t(FF_FAIL)) << "code " << code;

  // Information calls with a bad index or record.
  const uint32_t past = 22;
  // A call that answers with a pointer fails with null here, while those that answer with an
  // integer fail with FF_FAIL.
  EXPECT_EQ(lib().call(FF_GET_PARAMETER_NAME, u32(past)).PointerValue, nullptr);
  EXPECT_EQ(lib().callU32(FF_GET_PARAMETER_TYPE, past), FF_FAIL);
  EXPECT_EQ(lib().callU32(FF_GET_PARAMETER_DEFAULT, past), FF_FAIL);
  EXPECT_EQ(lib().callU32(FF_GET_NUM_PARAMETER_ELEMENTS, past), FF_FAIL);
  for (uint32_t code : {FF_GET_RANGE, FF_GET_PARAM_GROUP, FF_GET_PARAM_DISPLAY_NAME, FF_GET_PARAMETER_ELEMENT_VALUE,
                        FF_GET_THUMBNAIL})
    EXPECT_EQ(lib().callPtr(code, nullptr).UIntValue, FF_FAIL) << "null record for code " << code;
  EXPECT_EQ(lib().callPtr(FF_GET_PARAMETER_ELEMENT_NAME, nullptr).PointerValue, nullptr);
  // One past the last element: "Palette" has 4, "Render_Scale" (the last parameter) 4.
  for (FFElementRecord noElement : {FFElementRecord{0, 4}, FFElementRecord{21, 4}, FFElementRecord{0, 0xFFFFFFFFu}}) {
    // The largest index is tried as well because a check that adds one to it would wrap to 0 and
    // let it through.
    EXPECT_EQ(lib().callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &noElement).PointerValue, nullptr) << noElement.element;
    EXPECT_EQ(whole(lib().callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &noElement)), uint64_t(FF_FAIL))
        << "element value one past the last element of parameter " << noElement.index;
  }

  // Instantiation failures answer exactly 0x00000000FFFFFFFF.
  EXPECT_EQ(whole(lib().callPtr(FF_INSTANTIATE_GL, nullptr)), 0xFFFFFFFFull);
  // A viewport without area is refused at instantiation and, further down, when a live instance is
  // resized.
  FFGLViewportStruct empty{0, 0, 0, 0};
  EXPECT_EQ(whole(lib().callPtr(FF_INSTANTIATE_GL, &empty)), 0xFFFFFFFFull);

  host::HostSession s(lib());
  ASSERT_TRUE(s.open(32, 32));
  FFInstanceID id = s.instance();
  int never = 0;
  // The address is non-null and readable, so a plain null check would not refuse it.
  FFInstanceID bogus = &never;  // an instance pointer the plugin never handed out
  const double t = 1.0;
  FFGLViewportStruct vp{0, 0, 64, 64};
  // Asks for Block to become 9. If one of the refused calls below reached the live instance, the
  // later read would give 9 in place of its default 6.
  FFSetParameterRecord set{};
  set.index = 1;
  set.value.UIntValue = host::bitsFromFloat(9.0f);
  FFBeatInfoRecord beat{128.0f, 0.5f};

  // Every instance call with a null or unknown instance fails and changes nothing.
  const struct {
    // The set, time, resize and beat records are well formed, so their refusal has to come from
    // the instance and not from the input.
    uint32_t code;
    FFMixed input;
  } instanceCalls[] = {{FF_SET_PARAMETER, ptr(&set)}, {FF_GET_PARAMETER, u32(1)},   {FF_SET_TIME, ptr(&t)},
                       {FF_RESIZE, ptr(&vp)},         {FF_SET_BEATINFO, ptr(&beat)}, {FF_CONNECT, u32(0)},
                       {FF_GET_INPUT_STATUS, u32(0)}, {FF_DEINSTANTIATE_GL, u32(0)}, {FF_PROCESS_OPENGL, ptr(nullptr)}};
  for (FFInstanceID who : {FFInstanceID(nullptr), bogus})
    for (const auto& c : instanceCalls)
      EXPECT_EQ(whole(lib().call(c.code, c.input, who)), uint64_t(FF_FAIL)) << "code " << c.code;
  // The display call answers with a pointer, so it fails with FF_FAIL_POINTER, unlike the
  // parameter name call, which fails with null.
  EXPECT_EQ(lib().call(FF_GET_PARAMETER_DISPLAY, u32(1), nullptr).PointerValue, FF_FAIL_POINTER);
  EXPECT_EQ(lib().call(FF_GET_PARAMETER_DISPLAY, u32(1), bogus).PointerValue, FF_FAIL_POINTER);
  EXPECT_EQ(lib().callPtr(FF_GET_PARAM_DISPLAY_NAME, nullptr, bogus).UIntValue, FF_FAIL);
  EXPECT_FLOAT_EQ(lib().getParameter(id, 1), 6.0f);

  // A live instance with malformed records.
  for (uint32_t code : {FF_SET_PARAMETER, FF_SET_TIME, FF_RESIZE, FF_SET_BEATINFO, FF_SET_HOSTINFO,
                        FF_PROCESS_OPENGL, FF_GET_PARAMETER_EVENTS})
    EXPECT_EQ(lib().callPtr(code, nullptr, id).UIntValue, FF_FAIL) << "null record for code " << code;
  EXPECT_EQ(lib().callPtr(FF_RESIZE, &empty, id).UIntValue, FF_FAIL);
  // Input 0 counts as connected although no FF_CONNECT call was made for this instance.
  EXPECT_EQ(lib().callU32(FF_GET_INPUT_STATUS, 0, id), 1u);
  // Agrees with the capability answer: top-left orientation is reported as FF_FALSE and cannot be
  // switched on.
  EXPECT_EQ(lib().callU32(FF_ENABLE_PLUGIN_CAP, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, id), FF_FAIL);

  // A live instance asked about exactly one past its last parameter (22) and
  // one past its one input (channel 1): each answer is the refusal, never a
  // value read from beyond the end of a table.
  {
    FFGetStringRecord name{};
    char text[32] = {};
    name.index = past;
    name.buffer.address = text;
    name.buffer.maxToWrite = sizeof text;
    // Element 0 exists for each option, so only the parameter index is out of range.
    FFElementRecord pastParameter{past, 0};
    const struct {
      const char* call;
      uint32_t code;
      FFMixed input;
      // Held in 64 bits because the refusals differ in kind: a pointer, a null pointer written as
      // 0, or FF_FAIL with a clear upper half.
      uint64_t refusal;
    } onePast[] = {
        {"display of parameter 22", FF_GET_PARAMETER_DISPLAY, u32(past), whole(ptr(FF_FAIL_POINTER))},
        {"display name of parameter 22", FF_GET_PARAM_DISPLAY_NAME, ptr(&name), FF_FAIL},
        {"visibility of parameter 22", FF_GET_PARAMETER_VISIBILITY, u32(past), FF_FAIL},
        {"element count of parameter 22", FF_GET_NUM_PARAMETER_ELEMENTS, u32(past), FF_FAIL},
        {"element 0 of parameter 22", FF_GET_PARAMETER_ELEMENT_NAME, ptr(&pastParameter), 0},
        {"element value 0 of parameter 22", FF_GET_PARAMETER_ELEMENT_VALUE, ptr(&pastParameter), FF_FAIL},
        {"status of input 1", FF_GET_INPUT_STATUS, u32(1), FF_FAIL},
    };
    for (const auto& c : onePast) EXPECT_EQ(whole(lib().call(c.code, c.input, id)), c.refusal) << c.call;
    // The buffer began as zeros and the call was offered all 32 bytes, so one stray character at
    // its start would show.
    EXPECT_STREQ(text, "") << "nothing written for parameter 22's display name";
  }

  // The calls that do work, with their records.
  FFHostInfoRecord hostInfo{"Test Host", "1.0"};
  // The same code failed above with a null record, so here the record makes the difference.
  EXPECT_EQ(lib().callPtr(FF_SET_HOSTINFO, &hostInfo, id).UIntValue, FF_SUCCESS);
  EXPECT_EQ(lib().callU32(FF_SET_SAMPLERATE, 48000, id), FF_SUCCESS);
  EXPECT_EQ(lib().setTime(id, 2.5), FF_SUCCESS);
  EXPECT_EQ(lib().setBeat(id, 128.0f, 0.25f), FF_SUCCESS);
  FFParamEventsRecord events{};
  EXPECT_EQ(lib().callPtr(FF_GET_PARAMETER_EVENTS, &events, id).UIntValue, FF_SUCCESS);
  EXPECT_EQ(events.numEvents, 0u);  // display names are set silently
  EXPECT_TRUE(s.violations().empty()) << s.violationText();
}

}  // namespace
