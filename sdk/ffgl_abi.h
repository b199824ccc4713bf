// The FFGL 2.1 binary interface: function codes, values and the records that
// cross the plugMain boundary. Plain C types only: a constructor on the union
// would move the MSVC x64 return value into a hidden pointer and break every host.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <type_traits>
extern "C" {
#endif

// Carries an argument or a result in 8 bytes. Writing UIntValue sets only four of them, so read
// back the same member that was written.
typedef union FFMixed {
  uint32_t UIntValue;
  void* PointerValue;
} FFMixed;

typedef void* FFInstanceID;
typedef uint32_t FFResult;

#if defined(_WIN32)
// On x64 the compiler accepts __stdcall and ignores it. The size check on FFMixed below limits C++
// builds to targets with 64-bit pointers.
#define FFGL_CALL __stdcall
#else
#define FFGL_CALL
#endif

// Operations share this one signature; the code decides whether input holds a plain number or a
// pointer to one of the records below.
typedef FFMixed(FFGL_CALL* FFPlugMainFn)(uint32_t code, FFMixed input, FFInstanceID instance);
typedef void(FFGL_CALL* FFLogFn)(const char* message);
typedef void(FFGL_CALL* FFSetLogCallbackFn)(FFLogFn logFunction);

typedef struct FFGLViewportStruct {
  uint32_t x, y, width, height;
} FFGLViewportStruct;

// The content can be smaller than the allocation. It then spans texture coordinates only up to
// Width / HardwareWidth, for example 1920 / 2048 = 0.9375.
typedef struct FFGLTextureStruct {
  uint32_t Width, Height;                  // content size
  uint32_t HardwareWidth, HardwareHeight;  // allocated size
  uint32_t Handle;                         // GL_TEXTURE_2D name
} FFGLTextureStruct;

// inputTextures is an array of pointers, not of structs, so the first input is
// inputTextures[0]->Handle, valid only when numInputTextures is at least 1.
typedef struct ProcessOpenGLStruct {
  uint32_t numInputTextures;
  FFGLTextureStruct** inputTextures;
  uint32_t HostFBO;
} ProcessOpenGLStruct;

// Both texts may fill their arrays completely, so copy them by length: strlen on uniqueId could
// run on into name.
typedef struct FFPluginInfoRecord {
  uint32_t apiMajor, apiMinor;
  char uniqueId[4];  // not NUL-terminated
  char name[16];     // not NUL-terminated
  uint32_t pluginType;
} FFPluginInfoRecord;

// Only pointers to the texts cross the boundary, so the strings must outlive the call that hands
// them out.
typedef struct FFExtendedInfoRecord {
  uint32_t pluginMajor, pluginMinor;
  const char* description;
  const char* about;
  uint32_t extendedDataSize;
  void* extendedData;
} FFExtendedInfoRecord;

// A float travels as its bit pattern: 1.0f is 0x3F800000 in UIntValue. Copy the bits; a numeric
// conversion would give 1 instead.
typedef struct FFSetParameterRecord {
  uint32_t index;
  FFMixed value;  // float bits, or char* for text and file parameters
} FFSetParameterRecord;

typedef struct FFBeatInfoRecord {
  float bpm;
  float barPhase;
} FFBeatInfoRecord;

// CFFGLPlugin::SetHostInfo copies both strings and takes null as empty.
typedef struct FFHostInfoRecord {
  const char* name;
  const char* version;
} FFHostInfoRecord;

typedef struct FFRange {
  float min, max;
} FFRange;

typedef struct FFGetRangeRecord {
  uint32_t index;
  FFRange range;
} FFGetRangeRecord;

// The memory at address belongs to the caller, and maxToWrite bounds what may be stored there.
typedef struct FFStringBuffer {
  char* address;
  uint32_t maxToWrite;
} FFStringBuffer;

typedef struct FFGetStringRecord {
  uint32_t index;
  FFStringBuffer buffer;
} FFGetStringRecord;

typedef struct FFThumbnailRecord {
  uint32_t width, height;
  void* pixels;
} FFThumbnailRecord;

typedef struct FFElementRecord {
  uint32_t index;
  uint32_t element;  // element, extension or separator index
} FFElementRecord;

typedef struct FFSetElementRecord {
  uint32_t index;
  uint32_t element;
  FFMixed value;
} FFSetElementRecord;

// CFFGLPluginManager::ConsumeEvents writes one of these per changed parameter, with all its
// pending flags together.
typedef struct FFParamEvent {
  uint32_t index;
  uint64_t flags;
} FFParamEvent;

typedef struct FFParamEventsRecord {
  uint32_t numEvents;
  FFParamEvent* events;
} FFParamEventsRecord;

#ifdef __cplusplus
}  // extern "C"
#endif

// Function codes, by number.
enum : uint32_t {
  // These numbers are what the host passes to plugMain, so removed codes and gaps must keep their
  // places; renumbering would make a host reach the wrong operation.
  FF_GET_INFO = 0,
  FF_REMOVED_INITIALISE = 1,
  FF_DEINITIALISE = 2,
  FF_REMOVED_PROCESSFRAME = 3,
  FF_GET_NUM_PARAMETERS = 4,
  FF_GET_PARAMETER_NAME = 5,
  FF_GET_PARAMETER_DEFAULT = 6,
  FF_GET_PARAMETER_DISPLAY = 7,
  FF_SET_PARAMETER = 8,
  FF_GET_PARAMETER = 9,
  FF_GET_PLUGIN_CAPS = 10,
  FF_GET_EXTENDED_INFO = 13,
  FF_GET_PARAMETER_TYPE = 15,
  FF_GET_INPUT_STATUS = 16,
  FF_PROCESS_OPENGL = 17,
  FF_INSTANTIATE_GL = 18,
  FF_DEINSTANTIATE_GL = 19,
  FF_SET_TIME = 20,
  FF_CONNECT = 21,
  FF_DISCONNECT = 22,
  FF_RESIZE = 23,
  FF_GET_NUM_PARAMETER_ELEMENTS = 31,
  FF_GET_PARAMETER_USAGE = 32,
  FF_GET_PLUGIN_SHORT_NAME = 33,
  FF_INITIALISE_V2 = 34,
  FF_GET_PARAMETER_ELEMENT_NAME = 35,
  FF_GET_PARAMETER_ELEMENT_VALUE = 36,
  FF_SET_PARAMETER_ELEMENT_VALUE = 37,
  FF_SET_BEATINFO = 38,
  FF_SET_HOSTINFO = 39,
  FF_SET_SAMPLERATE = 40,
  FF_GET_RANGE = 41,
  FF_GET_THUMBNAIL = 42,
  FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
  FF_GET_FILE_PARAMETER_EXTENSION = 44,
  FF_GET_PARAMETER_VISIBILITY = 45,
  FF_GET_PARAMETER_EVENTS = 46,
  FF_GET_NUM_ELEMENT_SEPARATORS = 47,
  FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
  FF_ENABLE_PLUGIN_CAP = 49,
  FF_GET_PARAM_GROUP = 50,
  FF_GET_PARAM_DISPLAY_NAME = 51,
};

enum : uint32_t {
  FF_SUCCESS = 0,
  // Needs the unsigned 32-bit underlying type. FF_SUCCESS and FF_FALSE are both 0, so a result can
  // be read only with the function code in mind.
  FF_FAIL = 0xFFFFFFFFu,
  FF_TRUE = 1,
  FF_FALSE = 0,
};

// Capabilities.
enum : uint32_t {
  FF_CAP_SET_TIME = 5,
  FF_CAP_MINIMUM_INPUT_FRAMES = 10,
  FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
  FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Plugin types.
enum : uint32_t { FF_EFFECT = 0, FF_SOURCE = 1, FF_MIXER = 2 };

// Parameter types.
enum : uint32_t {
  // Values jump from 1 to 10 and from 14 to 100, so they cannot serve as positions in a dense
  // table.
  FF_TYPE_BOOLEAN = 0,
  FF_TYPE_EVENT = 1,
  FF_TYPE_STANDARD = 10,
  FF_TYPE_OPTION = 11,
  FF_TYPE_BUFFER = 12,
  FF_TYPE_INTEGER = 13,
  FF_TYPE_FILE = 14,
  FF_TYPE_TEXT = 100,
};

enum : uint32_t { FF_USAGE_STANDARD = 0, FF_USAGE_FFT = 1 };

// Parameter event flags.
enum : uint64_t {
  // One bit per kind of change, so several combine: a new name and a new value give 0x02 | 0x04 =
  // 0x06.
  FF_EVENT_FLAG_VISIBILITY = 0x01,
  FF_EVENT_FLAG_DISPLAY_NAME = 0x02,
  FF_EVENT_FLAG_VALUE = 0x04,
  FF_EVENT_FLAG_ELEMENTS = 0x08,
};

// The instantiate-failure pointer: 0x00000000FFFFFFFF.
#define FF_FAIL_POINTER ((void*)(uintptr_t)0xFFFFFFFFu)

#ifdef __cplusplus
// Layouts hosts rely on, checked on every target we build.
#define FF_CHECK_LAYOUT(T, size) static_assert(sizeof(T) == (size), #T " size")
#define FF_CHECK_FIELD(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f " offset")
// Adding a constructor to FFMixed stops the build here instead of failing inside a host.
static_assert(std::is_trivial<FFMixed>::value && std::is_standard_layout<FFMixed>::value, "FFMixed must stay a plain C union");
FF_CHECK_LAYOUT(FFMixed, 8);
static_assert(alignof(FFMixed) == 8, "FFMixed alignment");
FF_CHECK_LAYOUT(FFGLViewportStruct, 16);
FF_CHECK_FIELD(FFGLViewportStruct, height, 12);
FF_CHECK_LAYOUT(FFGLTextureStruct, 20);
FF_CHECK_FIELD(FFGLTextureStruct, HardwareWidth, 8);
FF_CHECK_FIELD(FFGLTextureStruct, Handle, 16);
FF_CHECK_LAYOUT(ProcessOpenGLStruct, 24);
FF_CHECK_FIELD(ProcessOpenGLStruct, inputTextures, 8);
FF_CHECK_FIELD(ProcessOpenGLStruct, HostFBO, 16);
// 8 + 4 + 16 + 4 = 32, with no padding, because no field needs more than 4-byte alignment.
FF_CHECK_LAYOUT(FFPluginInfoRecord, 32);
static_assert(alignof(FFPluginInfoRecord) == 4, "plugin info alignment");
FF_CHECK_FIELD(FFPluginInfoRecord, uniqueId, 8);
FF_CHECK_FIELD(FFPluginInfoRecord, name, 12);
FF_CHECK_FIELD(FFPluginInfoRecord, pluginType, 28);
// The fields up to extendedDataSize end at 28; 4 bytes of padding align the last pointer at 32,
// and its 8 bytes make 40.
FF_CHECK_LAYOUT(FFExtendedInfoRecord, 40);
FF_CHECK_FIELD(FFExtendedInfoRecord, description, 8);
FF_CHECK_FIELD(FFExtendedInfoRecord, about, 16);
FF_CHECK_FIELD(FFExtendedInfoRecord, extendedDataSize, 24);
FF_CHECK_FIELD(FFExtendedInfoRecord, extendedData, 32);
// The 4-byte index is followed by 4 bytes of padding, since value must start on a multiple of 8.
FF_CHECK_LAYOUT(FFSetParameterRecord, 16);
FF_CHECK_FIELD(FFSetParameterRecord, value, 8);
FF_CHECK_LAYOUT(FFBeatInfoRecord, 8);
FF_CHECK_FIELD(FFBeatInfoRecord, barPhase, 4);
FF_CHECK_LAYOUT(FFHostInfoRecord, 16);
FF_CHECK_FIELD(FFHostInfoRecord, version, 8);
FF_CHECK_LAYOUT(FFRange, 8);
// Floats align to 4, so range follows index directly: 4 + 8 = 12.
FF_CHECK_LAYOUT(FFGetRangeRecord, 12);
FF_CHECK_FIELD(FFGetRangeRecord, range, 4);
// 12 bytes of data round up to 16, which keeps address aligned in an array.
FF_CHECK_LAYOUT(FFStringBuffer, 16);
FF_CHECK_FIELD(FFStringBuffer, maxToWrite, 8);
// The nested buffer inherits its pointer's alignment, so it starts at 8: 8 + 16 = 24.
FF_CHECK_LAYOUT(FFGetStringRecord, 24);
FF_CHECK_FIELD(FFGetStringRecord, buffer, 8);
FF_CHECK_LAYOUT(FFThumbnailRecord, 16);
FF_CHECK_FIELD(FFThumbnailRecord, pixels, 8);
FF_CHECK_LAYOUT(FFElementRecord, 8);
FF_CHECK_LAYOUT(FFSetElementRecord, 16);
FF_CHECK_FIELD(FFSetElementRecord, value, 8);
FF_CHECK_LAYOUT(FFParamEvent, 16);
FF_CHECK_FIELD(FFParamEvent, flags, 8);
FF_CHECK_LAYOUT(FFParamEventsRecord, 16);
FF_CHECK_FIELD(FFParamEventsRecord, events, 8);
#undef FF_CHECK_LAYOUT
#undef FF_CHECK_FIELD
#endif
