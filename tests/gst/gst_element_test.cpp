// The kelotorvane element in real pipelines. Pad probes record every buffer
// the element takes and gives (with the caps, and the flushes between them);
// the same inputs then go through the plugin on the host library, converted
// as kelo_render converts (its image_io), at the buffers' times, and each
// output the element gave must be the reference's bytes exactly.
#include <unistd.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/param_words.h"
#include "tests/support/gl_test_env.h"
#include "tools/kelo_render/automation.h"
#include "tools/kelo_render/image_io.h"

namespace {

// A guard against a hang, not a measurement: no pipeline here needs a
// fraction of it.
constexpr GstClockTime kHangGuard = 300 * GST_SECOND;

// A property change made on the streaming thread as buffer `at` reaches the element.
struct Change {
  int at;
  const char* property;
  const char* value;  // as on a gst-launch line
};

// A plugin-side setting: parameter (name as the plugin gives it) and value,
// an option by its label.
struct PluginSetting {
  const char* param;
  const char* value;
};

struct Frame {
  int generation = 0;  // flushes seen before it
  GstClockTime pts = 0;
  uint32_t width = 0, height = 0;
  bool bgra = false;
  std::vector<uint8_t> bytes;  // tight rows, top first
  std::vector<Change> changes;  // applied just before it
};

struct Recording {
  std::mutex mutex;
  GstElement* fx = nullptr;
  std::vector<Change> planned;
  int generation = 0, taken = 0;
  std::vector<Frame> inputs, outputs;
};

Frame copyFrame(GstPad* pad, GstBuffer* buffer, int generation) {
  Frame f;
  f.generation = generation;
  f.pts = GST_BUFFER_PTS(buffer);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstVideoInfo info;
  gst_video_info_from_caps(&info, caps);
  gst_caps_unref(caps);
  f.width = uint32_t(GST_VIDEO_INFO_WIDTH(&info));
  f.height = uint32_t(GST_VIDEO_INFO_HEIGHT(&info));
  f.bgra = GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRA;
  GstVideoFrame frame;
  gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ);
  const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const size_t stride = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
  for (uint32_t y = 0; y < f.height; ++y) f.bytes.insert(f.bytes.end(), data + y * stride, data + y * stride + f.width * 4);
  gst_video_frame_unmap(&frame);
  return f;
}

GstPadProbeReturn onSink(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* rec = static_cast<Recording*>(data);
  std::lock_guard<std::mutex> lock(rec->mutex);
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) ++rec->generation;
    return GST_PAD_PROBE_OK;
  }
  std::vector<Change> applied;
  for (const Change& c : rec->planned)
    if (c.at == rec->taken) {
      gst_util_set_object_arg(G_OBJECT(rec->fx), c.property, c.value);
      applied.push_back(c);
    }
  ++rec->taken;
  rec->inputs.push_back(copyFrame(pad, GST_PAD_PROBE_INFO_BUFFER(info), rec->generation));
  rec->inputs.back().changes = applied;
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onSrc(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* rec = static_cast<Recording*>(data);
  std::lock_guard<std::mutex> lock(rec->mutex);
  rec->outputs.push_back(copyFrame(pad, GST_PAD_PROBE_INFO_BUFFER(info), rec->generation));
  return GST_PAD_PROBE_OK;
}

struct Pipeline {
  GstElement* pipeline = nullptr;
  GstElement* fx = nullptr;
  std::unique_ptr<Recording> rec = std::make_unique<Recording>();

  explicit Pipeline(const std::string& line) {
    GError* err = nullptr;
    pipeline = gst_parse_launch(line.c_str(), &err);
    EXPECT_EQ(err, nullptr) << line << ": " << (err ? err->message : "");
    if (err) g_error_free(err);
    if (!pipeline) return;
    fx = gst_bin_get_by_name(GST_BIN(pipeline), "fx");
    rec->fx = fx;
    if (!fx) return;
    GstPad* sink = gst_element_get_static_pad(fx, "sink");
    gst_pad_add_probe(sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH), onSink, rec.get(), nullptr);
    gst_object_unref(sink);
    GstPad* src = gst_element_get_static_pad(fx, "src");
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, onSrc, rec.get(), nullptr);
    gst_object_unref(src);
  }
  ~Pipeline() {
    if (pipeline) gst_element_set_state(pipeline, GST_STATE_NULL);
    if (fx) gst_object_unref(fx);
    if (pipeline) gst_object_unref(pipeline);
  }
  GstElement* byName(const char* name) const { return gst_bin_get_by_name(GST_BIN(pipeline), name); }

  // Waits for the end or an error; the error's text, empty at EOS.
  std::string finish() {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, kHangGuard, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    std::string text = msg ? "" : "neither EOS nor an error (the pipeline hangs)";
    if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
      GError* err = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(msg, &err, &debug);
      text = std::string("error: ") + err->message + " | " + (debug ? debug : "");
      g_error_free(err);
      g_free(debug);
    }
    if (msg) gst_message_unref(msg);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return text;
  }
};

// The reference: the inputs through the plugin on the host library, as
// kelo_render converts them, restarting the instance at each flush.
class Reference {
 public:
  Reference(const host::PluginLibrary& lib, bool premultipliedStream, double bpm, std::vector<PluginSetting> settings)
      : lib_(lib), premultiplied_(premultipliedStream), bpm_(bpm), settings_(std::move(settings)) {}

  // Bytes the element should give for `in`, fed in order: a new instance at
  // each flush, the buffer's timestamp as the host time.
  std::vector<uint8_t> frame(const Frame& in, std::vector<PluginSetting> changes) {
    const bool restart = in.generation != generation_;
    generation_ = in.generation;
    return frameAt(in, double(in.pts) / double(GST_SECOND), restart, std::move(changes));
  }

  // The same with the host time and the restarts given.
  std::vector<uint8_t> frameAt(const Frame& in, double seconds, bool restart, std::vector<PluginSetting> changes = {}) {
    if (!session_ || restart) {
      session_ = std::make_unique<host::HostSession>(lib_);
      EXPECT_TRUE(session_->open(in.width, in.height));
      for (const PluginSetting& s : settings_) apply(s);
    } else if (session_->output().width() != in.width || session_->output().height() != in.height) {
      EXPECT_EQ(session_->resize(in.width, in.height), FF_SUCCESS);
    }
    for (const PluginSetting& s : changes) {
      apply(s);
      settings_.push_back(s);  // a later restart keeps it
    }
    if (bpm_ > 0) {
      EXPECT_EQ(lib_.setBeat(session_->instance(), float(bpm_), render::barPhase(seconds, bpm_)), FF_SUCCESS);
    }
    render::Image picture(in.width, in.height);
    picture.rgba = in.bytes;
    if (in.bgra) swapRedBlue(picture);
    if (!premultiplied_) render::premultiply(picture);
    render::flipRows(picture);
    host::InputTexture input;
    input.upload(in.width, in.height, picture.rgba);
    EXPECT_EQ(session_->process(&input, seconds), FF_SUCCESS);
    render::Image out(in.width, in.height);
    out.rgba = session_->output().read();
    render::flipRows(out);
    if (!premultiplied_) render::unpremultiply(out);
    if (in.bgra) swapRedBlue(out);
    return out.rgba;
  }

 private:
  static void swapRedBlue(render::Image& image) {
    for (size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  }
  void apply(const PluginSetting& s) {
    const int index = lib_.findParameter(s.param);
    ASSERT_GE(index, 0) << s.param;
    float value = std::strtof(s.value, nullptr);
    if (lib_.parameterType(uint32_t(index)) == FF_TYPE_OPTION) {
      bool found = false;
      for (uint32_t e = 0; e < lib_.numElements(uint32_t(index)); ++e)
        if (lib_.elementName(uint32_t(index), e) == s.value) value = lib_.elementValue(uint32_t(index), e), found = true;
      ASSERT_TRUE(found) << s.param << " has no option " << s.value;
    }
    ASSERT_EQ(lib_.setParameter(session_->instance(), uint32_t(index), value), FF_SUCCESS);
  }

  const host::PluginLibrary& lib_;
  bool premultiplied_;
  double bpm_;
  std::vector<PluginSetting> settings_;
  std::unique_ptr<host::HostSession> session_;
  int generation_ = -1;
};

// Each output must equal the reference's bytes for the input of the same
// flush generation and time. Returns how many outputs were compared.
size_t compareWithReference(const Recording& rec, Reference& ref,
                            const std::map<std::string, PluginSetting>& changeMeaning, const std::string& what) {
  std::map<std::pair<int, GstClockTime>, std::vector<uint8_t>> expected;
  for (const Frame& in : rec.inputs) {
    std::vector<PluginSetting> changes;
    for (const Change& c : in.changes) changes.push_back(changeMeaning.at(std::string(c.property) + "=" + c.value));
    expected[{in.generation, in.pts}] = ref.frame(in, changes);
  }
  size_t compared = 0;
  for (size_t i = 0; i < rec.outputs.size(); ++i) {
    const Frame& out = rec.outputs[i];
    auto it = expected.find({out.generation, out.pts});
    if (it == expected.end()) {
      ADD_FAILURE() << what << ": output " << i << " has no input at its time";
      continue;
    }
    if (out.bytes.size() != it->second.size()) {
      ADD_FAILURE() << what << ": output " << i << " has " << out.bytes.size() << " bytes, the reference "
                    << it->second.size();
      continue;
    }
    size_t differing = 0, first = 0;
    for (size_t b = 0; b < out.bytes.size(); ++b)
      if (out.bytes[b] != it->second[b] && differing++ == 0) first = b;
    EXPECT_EQ(differing, 0u) << what << ": output " << i << " (" << out.width << "x" << out.height << ", flush generation "
                             << out.generation << ", " << double(out.pts) / GST_SECOND << " s) differs in " << differing
                             << " bytes, the first at " << first << ": " << int(out.bytes[first]) << " against "
                             << int(it->second[first]);
    ++compared;
  }
  return compared;
}

class GstElementTest : public testenv::PluginFixture {};

// ---- the element against the plugin driven directly -------------------------

struct StreamCase {
  const char* name;
  const char* source;  // up to the element
  const char* element;  // its properties
  bool premultiplied;
  double bpm;
  std::vector<PluginSetting> settings;  // what the properties mean to the plugin
  std::vector<Change> changes;
  std::map<std::string, PluginSetting> changeMeaning;
};

const StreamCase kStreamCases[] = {
    {"defaults, RGBA, straight alpha",
     "videotestsrc num-buffers=6 pattern=ball ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1", "", false, 0, {}, {}, {}},
    {"gst-launch settings, BGRA with a translucent picture",
     "videotestsrc num-buffers=6 pattern=ball background-color=0x40305070 foreground-color=0xb0ffa020 ! video/x-raw,format=BGRA,width=96,height=54,framerate=25/1",
     "palette=toxic block=12 sparks=1.0", false, 0, {{"Palette", "Toxic"}, {"Block", "12"}, {"Sparks", "1"}}, {}, {}},
    {"premultiplied stream, tempo, options with odd labels",
     "videotestsrc num-buffers=5 pattern=pinwheel background-color=0x00000000 foreground-color=0x80804020 ! "
     "video/x-raw,format=RGBA,width=80,height=45,framerate=30/1",
     "alpha=premultiplied bpm=128 render-scale=75 mask-source=luma-key scope=person",
     true, 128, {{"Render_Scale", "75%"}, {"Mask_Source", "Luma Key"}, {"Scope", "Person"}}, {}, {}},
    {"properties changed while playing take effect from that buffer on",
     "videotestsrc num-buffers=7 pattern=ball ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1", "", false, 0, {},
     {{3, "palette", "blue"}, {3, "block", "20"}, {5, "intensity", "0.5"}},
     {{"palette=blue", {"Palette", "Blue"}}, {"block=20", {"Block", "20"}}, {"intensity=0.5", {"Intensity", "0.5"}}}},
};

TEST_F(GstElementTest, GivesThePluginsBytesFrameForFrame) {
  for (const StreamCase& c : kStreamCases) {
    SCOPED_TRACE(c.name);
    Pipeline p(std::string(c.source) + " ! kelotorvane name=fx " + c.element + " ! appsink name=out sync=false emit-signals=false");
    ASSERT_NE(p.fx, nullptr);
    p.rec->planned = c.changes;
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    GstElement* sink = p.byName("out");
    int pulled = 0;
    while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard)) {
      ++pulled;
      gst_sample_unref(s);
    }
    EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
    gst_object_unref(sink);
    EXPECT_EQ(p.finish(), "");
    EXPECT_EQ(size_t(pulled), p.rec->inputs.size());
    ASSERT_EQ(p.rec->outputs.size(), p.rec->inputs.size());
    Reference ref(lib_, c.premultiplied, c.bpm, c.settings);
    EXPECT_EQ(compareWithReference(*p.rec, ref, c.changeMeaning, c.name), p.rec->inputs.size());
  }
}

// The changes really change the picture: the same stream without them
// differs from the frame of the first change on, and not before.
TEST_F(GstElementTest, APropertyChangedWhilePlayingChangesOutputFromThatBuffer) {
  const std::string line =
      "videotestsrc num-buffers=5 pattern=ball ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1 ! "
      "kelotorvane name=fx ! fakesink";
  Pipeline plain(line), changed(line);
  changed.rec->planned = {{2, "palette", "purple"}};
  for (Pipeline* p : {&plain, &changed}) {
    gst_element_set_state(p->pipeline, GST_STATE_PLAYING);
    ASSERT_EQ(p->finish(), "");
    ASSERT_EQ(p->rec->outputs.size(), 5u);
  }
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(plain.rec->outputs[i].bytes == changed.rec->outputs[i].bytes, i < 2) << "frame " << i;
}

// ---- sizes, flushes, the end --------------------------------------------------

// Frames of an appsrc whose size changes mid-stream: a gradient with every
// alpha, so the conversions meet transparent and translucent pixels.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h, int n) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 255 / w + n * 9);
      p[1] = uint8_t(y * 255 / h);
      p[2] = uint8_t((x + y) * 3 + n * 17);
      p[3] = uint8_t((x * 7 + y * 13) % 256);
    }
  return px;
}

TEST_F(GstElementTest, FollowsASizeChangeMidStreamAsAHostResizes) {
  Pipeline p("appsrc name=src format=time ! kelotorvane name=fx ! appsink name=out sync=false");
  ASSERT_NE(p.fx, nullptr);
  GstElement* src = p.byName("src");
  gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
  const std::pair<uint32_t, uint32_t> sizes[] = {{64, 36}, {64, 36}, {64, 36}, {160, 90}, {160, 90}, {72, 40}, {72, 40}};
  std::pair<uint32_t, uint32_t> current{0, 0};
  for (int n = 0; n < int(std::size(sizes)); ++n) {
    const auto [w, h] = sizes[n];
    if (sizes[n] != current) {
      GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, int(w),
                                          "height", G_TYPE_INT, int(h), "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
      gst_app_src_set_caps(GST_APP_SRC(src), caps);
      gst_caps_unref(caps);
      current = sizes[n];
    }
    std::vector<uint8_t> px = pattern(w, h, n);
    GstBuffer* buffer = gst_buffer_new_memdup(px.data(), px.size());
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(GST_SECOND, guint64(n), 30);
    GST_BUFFER_DURATION(buffer) = GST_SECOND / 30;
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buffer), GST_FLOW_OK);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  gst_object_unref(src);
  GstElement* sink = p.byName("out");
  while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard)) gst_sample_unref(s);
  gst_object_unref(sink);
  EXPECT_EQ(p.finish(), "");
  ASSERT_EQ(p.rec->outputs.size(), std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_EQ(p.rec->outputs[i].width, sizes[i].first);
    EXPECT_EQ(p.rec->outputs[i].height, sizes[i].second);
  }
  Reference ref(lib_, false, 0, {});
  EXPECT_EQ(compareWithReference(*p.rec, ref, {}, "resize"), std::size(sizes));
}

// A flushing seek back to the start: the effect's history restarts, so the
// first frame after it is the very first frame again, and every frame on
// both sides is the reference's (which makes a new instance at the flush).
// The motion reveal reads its own history, so a kept one would show.
TEST_F(GstElementTest, AFlushRestartsTheEffectsHistory) {
  Pipeline p("videotestsrc num-buffers=12 pattern=ball ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1 ! "
             "kelotorvane name=fx motion-mode=motion ! appsink name=out sync=false max-buffers=1");
  GstElement* sink = p.byName("out");
  gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
  for (int i = 0; i < 5; ++i) {
    GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard);
    ASSERT_NE(s, nullptr);
    gst_sample_unref(s);
  }
  ASSERT_TRUE(gst_element_seek_simple(p.pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0));
  while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard)) gst_sample_unref(s);
  EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
  gst_object_unref(sink);
  EXPECT_EQ(p.finish(), "");
  const Recording& rec = *p.rec;
  ASSERT_GE(rec.generation, 1);
  const Frame* firstBefore = nullptr;
  const Frame* firstAfter = nullptr;
  for (const Frame& f : rec.outputs) {
    if (f.generation == 0 && !firstBefore) firstBefore = &f;
    if (f.generation == rec.generation && !firstAfter) firstAfter = &f;
  }
  ASSERT_TRUE(firstBefore && firstAfter);
  EXPECT_EQ(firstBefore->pts, firstAfter->pts);
  EXPECT_TRUE(firstBefore->bytes == firstAfter->bytes);
  Reference ref(lib_, false, 0, {{"Motion_Mode", "Motion"}});
  EXPECT_EQ(compareWithReference(rec, ref, {}, "flush"), rec.outputs.size());
}

// ---- segments and times -------------------------------------------------------

// A clip of `frames` RGBA frames from an appsrc, each an appsrc sample: with
// `segment` set, the samples carry it and appsrc sends it (without a flush)
// when it differs from the last one.
struct Clip {
  int frames;
  bool timestamps;          // PTS and duration set, else neither
  GstClockTime segmentTime;  // the segment's start and stream time (NONE: the default segment)
};

struct SegmentCase {
  const char* name;
  const char* source;  // a pipeline up to the element, or "appsrc" for `clips`
  std::vector<Clip> clips;
  std::vector<double> seconds;  // the host time each frame must be given
  std::vector<int> restarts;    // the frames at which a new instance begins
  bool baseAfterStart;          // a segment whose base is not 0 must reach the element
};

// Caps of the appsrc clips: 64x36 RGBA at 25 frames per second.
constexpr int kClipFps = 25;

void pushClips(GstElement* src, const std::vector<Clip>& clips) {
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, 64, "height",
                                      G_TYPE_INT, 36, "framerate", GST_TYPE_FRACTION, kClipFps, 1, nullptr);
  int n = 0;
  for (const Clip& clip : clips) {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    if (GST_CLOCK_TIME_IS_VALID(clip.segmentTime)) segment.start = segment.time = segment.position = clip.segmentTime;
    for (int i = 0; i < clip.frames; ++i, ++n) {
      std::vector<uint8_t> px = pattern(64, 36, n);
      GstBuffer* buffer = gst_buffer_new_memdup(px.data(), px.size());
      if (clip.timestamps) {
        GST_BUFFER_PTS(buffer) = segment.start + gst_util_uint64_scale(GST_SECOND, guint64(i), kClipFps);
        GST_BUFFER_DURATION(buffer) = GST_SECOND / kClipFps;
      }
      GstSample* sample = gst_sample_new(buffer, caps, &segment, nullptr);
      gst_buffer_unref(buffer);
      EXPECT_EQ(gst_app_src_push_sample(GST_APP_SRC(src), sample), GST_FLOW_OK);
      gst_sample_unref(sample);
    }
  }
  gst_caps_unref(caps);
  gst_app_src_end_of_stream(GST_APP_SRC(src));
}

GstPadProbeReturn onSegment(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    static_cast<std::vector<GstClockTime>*>(data)->push_back(segment->base);
  }
  return GST_PAD_PROBE_OK;
}

// The effect keeps its history across a segment that comes without a flush
// and plays on at the buffers' stream times (stepping by the frame duration
// when buffers carry none); the reference restarts only where the case says.
// Scope on Person with the input's alpha as the mask: the mask's smoothing
// over time makes every frame depend on the ones before it.
TEST_F(GstElementTest, SegmentsWithoutAFlushKeepTheHistoryAtStreamTime) {
  const double f = 1.0 / kClipFps, v = 1.0 / 30;
  const SegmentCase cases[] = {
      {"concat of two clips (the second segment's base is not 0)",
       "concat name=c ! queue max-size-buffers=1 ", {}, {0, v, 2 * v, 0, v, 2 * v}, {0}, true},
      {"buffers without timestamps step by the frame duration", "appsrc", {{4, false, GST_CLOCK_TIME_NONE}},
       {0, f, 2 * f, 3 * f}, {0}, false},
      {"a segment without a flush jumps to a later stream time", "appsrc",
       {{3, true, GST_CLOCK_TIME_NONE}, {2, true, 10 * GST_SECOND}}, {0, f, 2 * f, 10, 10 + f}, {0}, false},
  };
  for (const SegmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool app = std::string(c.source) == "appsrc";
    const std::string clip =
        "videotestsrc num-buffers=3 pattern=ball background-color=0x60203040 ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1";
    const std::string source = app ? "appsrc name=src format=time handle-segment-change=true " : c.source;
    const std::string tail = app ? "" : " " + clip + " ! c. " + clip + " ! c.";
    Pipeline p(source + " ! kelotorvane name=fx scope=person motion-mode=motion ! appsink name=out sync=false" + tail);
    ASSERT_NE(p.fx, nullptr);
    std::vector<GstClockTime> bases;
    GstPad* pad = gst_element_get_static_pad(p.fx, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onSegment, &bases, nullptr);
    gst_object_unref(pad);
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    if (app) {
      GstElement* src = p.byName("src");
      pushClips(src, c.clips);
      gst_object_unref(src);
    }
    GstElement* sink = p.byName("out");
    while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard)) gst_sample_unref(s);
    gst_object_unref(sink);
    EXPECT_EQ(p.finish(), "");
    ASSERT_EQ(p.rec->inputs.size(), c.seconds.size());
    ASSERT_EQ(p.rec->outputs.size(), c.seconds.size());
    bool baseAfterStart = false;
    for (size_t i = 1; i < bases.size(); ++i) baseAfterStart = baseAfterStart || bases[i] > 0;
    EXPECT_EQ(baseAfterStart, c.baseAfterStart) << bases.size() << " segments";
    Reference ref(lib_, false, 0, {{"Scope", "Person"}, {"Motion_Mode", "Motion"}});
    for (size_t i = 0; i < c.seconds.size(); ++i) {
      const bool restart = std::find(c.restarts.begin(), c.restarts.end(), int(i)) != c.restarts.end();
      const std::vector<uint8_t> expected = ref.frameAt(p.rec->inputs[i], c.seconds[i], restart);
      size_t differing = 0;
      for (size_t b = 0; b < expected.size() && b < p.rec->outputs[i].bytes.size(); ++b) differing += expected[b] != p.rec->outputs[i].bytes[b];
      EXPECT_EQ(differing, 0u) << "frame " << i << " differs from the plugin's frame at " << c.seconds[i] << " s"
                               << (restart ? " on a new instance" : " on the same instance");
    }
  }
}

// ---- live ---------------------------------------------------------------------

// Steady-clock seconds at which each buffer entered and left the element.
struct Passage {
  std::mutex mutex;
  std::vector<double> in, out;
};
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
GstPadProbeReturn onEnter(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* p = static_cast<Passage*>(data);
  std::lock_guard<std::mutex> lock(p->mutex);
  p->in.push_back(steadySeconds());
  return GST_PAD_PROBE_OK;
}
GstPadProbeReturn onLeave(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* p = static_cast<Passage*>(data);
  std::lock_guard<std::mutex> lock(p->mutex);
  p->out.push_back(steadySeconds());
  return GST_PAD_PROBE_OK;
}

GstClockTime minLatency(GstPad* pad, bool peer) {
  GstQuery* query = gst_query_new_latency();
  GstClockTime min = GST_CLOCK_TIME_NONE;
  if (peer ? gst_pad_peer_query(pad, query) : gst_pad_query(pad, query)) gst_query_parse_latency(query, nullptr, &min, nullptr);
  gst_query_unref(query);
  return min;
}

// A live source: the element answers the latency query with upstream's
// latency plus its own time per frame: the `latency` property when set,
// else its measured figure, which lies within the times buffers took through
// it after the first frame (which makes the instance), and which it tells
// the pipeline about with a latency message.
TEST_F(GstElementTest, AnswersTheLatencyQueryWithItsProcessingTime) {
  struct LatencyCase {
    const char* name;
    int64_t property;  // ns; -1: measured
  };
  for (const LatencyCase& c : {LatencyCase{"measured", -1}, LatencyCase{"set by the user", 50 * GST_MSECOND}}) {
    SCOPED_TRACE(c.name);
    Pipeline p("videotestsrc is-live=true num-buffers=4 pattern=ball ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1 ! "
               "kelotorvane name=fx latency=" + std::to_string(c.property) + " ! appsink name=out sync=false");
    ASSERT_NE(p.fx, nullptr);
    Passage passage;
    GstPad* sinkPad = gst_element_get_static_pad(p.fx, "sink");
    GstPad* srcPad = gst_element_get_static_pad(p.fx, "src");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, onEnter, &passage, nullptr);
    gst_pad_add_probe(srcPad, GST_PAD_PROBE_TYPE_BUFFER, onLeave, &passage, nullptr);
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    GstElement* sink = p.byName("out");
    for (int i = 0; i < 4; ++i) {
      GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard);
      ASSERT_NE(s, nullptr);
      gst_sample_unref(s);
    }
    gst_object_unref(sink);
    const GstClockTime upstream = minLatency(sinkPad, true), answered = minLatency(srcPad, false);
    gst_object_unref(sinkPad);
    gst_object_unref(srcPad);
    // The frames are in: the messages so far, no wait for the end.
    bool told = false, failed = false;
    GstBus* bus = gst_element_get_bus(p.pipeline);
    while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_LATENCY | GST_MESSAGE_ERROR))) {
      told = told || (GST_MESSAGE_TYPE(m) == GST_MESSAGE_LATENCY && GST_MESSAGE_SRC(m) == GST_OBJECT(p.fx));
      failed = failed || GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR;
      gst_message_unref(m);
    }
    gst_object_unref(bus);
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    EXPECT_FALSE(failed) << "an error message";
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(upstream) && GST_CLOCK_TIME_IS_VALID(answered));
    const double ours = double(answered - upstream) / GST_SECOND;
    if (c.property >= 0) {
      EXPECT_EQ(answered - upstream, GstClockTime(c.property)) << "the latency property is not what the element adds";
      EXPECT_FALSE(told);
      continue;
    }
    ASSERT_EQ(passage.in.size(), 4u);
    ASSERT_EQ(passage.out.size(), 4u);
    double longest = 0;
    for (size_t i = 1; i < 4; ++i) longest = std::max(longest, passage.out[i] - passage.in[i]);
    EXPECT_GT(ours, 0.0) << "the element adds no latency of its own";
    EXPECT_LE(ours, longest) << "the element answers more than any frame took through it";
    EXPECT_TRUE(told) << "no latency message from the element";
  }
}

// Upstream's latency answer as a probe on the element's sink pad rewrites it
// on its way back: `max` ns, or GST_CLOCK_TIME_NONE for an unbounded one.
GstPadProbeReturn rewriteUpstreamLatency(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
    gboolean live = FALSE;
    GstClockTime min = 0;
    gst_query_parse_latency(query, &live, &min, nullptr);
    gst_query_set_latency(query, live, min, *static_cast<const GstClockTime*>(data));
  }
  return GST_PAD_PROBE_OK;
}

// The element's answer to a latency query adds its own time to upstream's
// minimum and to a bounded maximum; an unbounded maximum stays unbounded
// (adding to it would wrap round to a short one).
TEST_F(GstElementTest, AddsItsLatencyToABoundedMaximumOnly) {
  struct MaxCase {
    const char* name;
    GstClockTime upstreamMax, answeredMax;
  };
  const GstClockTime ours = 50 * GST_MSECOND;
  for (const MaxCase& c : {MaxCase{"a bounded maximum", 200 * GST_MSECOND, 250 * GST_MSECOND},
                           MaxCase{"a maximum of 0", 0, ours},
                           MaxCase{"an unbounded maximum", GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE}}) {
    SCOPED_TRACE(c.name);
    Pipeline p("videotestsrc is-live=true num-buffers=2 ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1 ! "
               "kelotorvane name=fx latency=" + std::to_string(ours) + " ! appsink name=out sync=false");
    ASSERT_NE(p.fx, nullptr);
    GstPad* sinkPad = gst_element_get_static_pad(p.fx, "sink");
    GstPad* srcPad = gst_element_get_static_pad(p.fx, "src");
    const GstClockTime max = c.upstreamMax;
    gst_pad_add_probe(sinkPad, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_UPSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      rewriteUpstreamLatency, const_cast<GstClockTime*>(&max), nullptr);
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    GstElement* sink = p.byName("out");
    GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard);
    ASSERT_NE(s, nullptr);
    gst_sample_unref(s);
    gst_object_unref(sink);
    GstQuery* upstream = gst_query_new_latency();
    GstQuery* answered = gst_query_new_latency();
    const bool both = gst_pad_peer_query(sinkPad, upstream) && gst_pad_query(srcPad, answered);
    GstClockTime upMin = 0, upMax = 0, min = 0, gotMax = 0;
    gst_query_parse_latency(upstream, nullptr, &upMin, &upMax);
    gst_query_parse_latency(answered, nullptr, &min, &gotMax);
    gst_query_unref(upstream);
    gst_query_unref(answered);
    gst_object_unref(sinkPad);
    gst_object_unref(srcPad);
    gst_element_set_state(p.pipeline, GST_STATE_NULL);
    ASSERT_TRUE(both) << "a latency query went unanswered";
    ASSERT_EQ(upMax, c.upstreamMax) << "the probe did not set upstream's maximum";
    EXPECT_EQ(min, upMin + ours) << "the minimum is not upstream's plus the element's";
    const auto shown = [](GstClockTime t) { return GST_CLOCK_TIME_IS_VALID(t) ? std::to_string(t) + " ns" : std::string("unbounded"); };
    EXPECT_EQ(gotMax, c.answeredMax) << "the maximum answered is " << shown(gotMax) << ", upstream's " << shown(upMax);
  }
}

// ---- errors ------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::string path;
  const char* expected;  // in the error's message
};

TEST_F(GstElementTest, AnUnusablePluginFileIsAnElementErrorNotACrash) {
  const std::string notALibrary = ::testing::TempDir() + "kelo_not_a_plugin.so";
  std::ofstream(notALibrary) << "not a shared library\n";
  const ErrorCase cases[] = {
      {"missing file", "/nonexistent/KeloTorvane.so", "Cannot load the FFGL plugin \"/nonexistent/KeloTorvane.so\""},
      {"not a library", notALibrary, "Cannot load the FFGL plugin"},
      {"a library without plugMain", GST_PLUGIN_FILE, "Cannot load the FFGL plugin"},
      {"another plugin's file (a different parameter table)", KELO_BROKEN_PLUGIN, "its parameter table differs"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline p("videotestsrc num-buffers=3 ! video/x-raw,format=RGBA,width=64,height=36 ! kelotorvane name=fx plugin-path=\"" +
               c.path + "\" ! fakesink");
    ASSERT_NE(p.fx, nullptr);
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    const std::string error = p.finish();
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_TRUE(p.rec->outputs.empty());
  }
}

// ---- the class: properties from the plugin's table -----------------------------

std::string gstName(const std::string& pluginName) {
  std::string s;
  for (char c : pluginName) s += c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(GstElementTest, ShowsEveryParameterAsAControllableProperty) {
  GstElementFactory* factory = gst_element_factory_find("kelotorvane");
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS), "Filter/Effect/Video");
  GstElement* fx = gst_element_factory_create(factory, nullptr);
  gst_object_unref(factory);
  ASSERT_NE(fx, nullptr);
  const uint32_t n = lib_.numParameters();
  ASSERT_EQ(n, 22u);
  for (uint32_t i = 0; i < n; ++i) {
    const std::string name = gstName(lib_.parameterName(i));
    SCOPED_TRACE(name);
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(fx), name.c_str());
    ASSERT_NE(property, nullptr);
    EXPECT_TRUE(property->flags & GST_PARAM_CONTROLLABLE);
    EXPECT_TRUE(property->flags & G_PARAM_WRITABLE);
    // The words kelo_render --list-params prints for it.
    const std::string words = host::parameterWords("Kelo Torvane", lib_.parameterName(i));
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(g_param_spec_get_blurb(property), words);
    const float def = lib_.parameterDefault(i);
    if (lib_.parameterType(i) == FF_TYPE_OPTION) {
      ASSERT_TRUE(G_IS_PARAM_SPEC_ENUM(property));
      GEnumClass* e = G_PARAM_SPEC_ENUM(property)->enum_class;
      ASSERT_EQ(e->n_values, lib_.numElements(i));
      for (uint32_t k = 0; k < e->n_values; ++k) EXPECT_EQ(e->values[k].value_name, lib_.elementName(i, k));
      EXPECT_EQ(lib_.elementValue(i, uint32_t(G_PARAM_SPEC_ENUM(property)->default_value)), def);
    } else {
      ASSERT_TRUE(G_IS_PARAM_SPEC_DOUBLE(property));
      float lo = 0, hi = 0;
      ASSERT_TRUE(lib_.parameterRange(i, lo, hi));
      EXPECT_EQ(G_PARAM_SPEC_DOUBLE(property)->minimum, double(lo));
      EXPECT_EQ(G_PARAM_SPEC_DOUBLE(property)->maximum, double(hi));
      EXPECT_EQ(G_PARAM_SPEC_DOUBLE(property)->default_value, double(def));
    }
  }
  gst_object_unref(fx);

  // gst-inspect-1.0, as a user looks: the element and its 22 parameters.
  FILE* pipe = popen("gst-inspect-1.0 kelotorvane 2>&1", "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  while (size_t got = fread(buf, 1, sizeof buf, pipe)) text.append(buf, got);
  EXPECT_EQ(pclose(pipe), 0) << text;
  EXPECT_NE(text.find("Filter/Effect/Video"), std::string::npos) << text;
  for (uint32_t i = 0; i < n; ++i) {
    const std::string line = "  " + gstName(lib_.parameterName(i)) + " ";
    EXPECT_NE(text.find(line), std::string::npos) << "gst-inspect-1.0 does not list" << line;
  }
  EXPECT_NE(text.find("(2): toxic"), std::string::npos) << "the palette's options with the plugin's labels";
  EXPECT_NE(text.find("Colour ramp that fills the cells"), std::string::npos) << "the palette's blurb";
}

// ---- the registry ----------------------------------------------------------------

std::string run(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string text;
  if (!pipe) return text;
  char buf[4096];
  while (size_t got = fread(buf, 1, sizeof buf, pipe)) text.append(buf, got);
  pclose(pipe);
  return text;
}

// The element alone in a fresh folder, its registry of its own and an empty
// folder named by KELO_TORVANE_PLUGIN_PATH: gst-inspect-1.0 says the plugin
// file is missing and shows no effect property; once the file is put in that
// folder, the next gst-inspect-1.0 (the same registry) rescans and shows the
// plugin's name and properties.
TEST_F(GstElementTest, TheRegistryRefreshesWhenThePluginFileAppears) {
  const std::string installed = std::string(KELO_PLUGIN_INSTALL_DIR) + "/KeloTorvane.so";
  if (std::ifstream(installed).good()) GTEST_SKIP() << installed << " is installed: the element would find it";
  const std::string root = ::testing::TempDir() + "kelo_registry_" + std::to_string(getpid());
  const std::string folder = root + "/effects";
  ASSERT_EQ(std::system(("rm -rf " + root + " && mkdir -p " + root + "/gst " + root + "/none " + folder + " && cp " +
                         GST_PLUGIN_FILE + " " + root + "/gst/").c_str()),
            0);
  const std::string inspect = "env GST_PLUGIN_PATH=" + root + "/gst GST_PLUGIN_SYSTEM_PATH_1_0=" + root +
                              "/none GST_REGISTRY=" + root + "/registry.bin KELO_TORVANE_PLUGIN_PATH=" + folder +
                              " gst-inspect-1.0 kelotorvane";
  const std::string before = run(inspect);
  EXPECT_NE(before.find("its plugin file cannot be used"), std::string::npos) << before;
  EXPECT_NE(before.find("KeloTorvane.so is in none of " + folder), std::string::npos) << before;
  EXPECT_EQ(before.find("  palette "), std::string::npos) << before;
  ASSERT_EQ(std::system(("cp " + std::string(KELO_PLUGIN) + " " + folder + "/KeloTorvane.so").c_str()), 0);
  const std::string after = run(inspect);
  EXPECT_NE(after.find("Long-name                Kelo Torvane\n"), std::string::npos) << "the registry is stale:\n" << after;
  EXPECT_EQ(after.find("cannot be used"), std::string::npos) << "the registry is stale:\n" << after;
  EXPECT_NE(after.find("  palette "), std::string::npos) << after;
  std::system(("rm -rf " + root).c_str());
}

// Where the element takes the plugin file from, first match wins: the
// folders of KELO_TORVANE_PLUGIN_PATH in their order, the folder above the
// element's own, the install folder. Each case: the element alone in a fresh
// folder with a registry of its own, copies of the plugin file in the folders
// the case names; gst-inspect-1.0 shows the file taken as plugin-path's default.
TEST_F(GstElementTest, TakesThePluginFileFromTheFirstFolderThatHoldsIt) {
  const std::string installed = std::string(KELO_PLUGIN_INSTALL_DIR) + "/KeloTorvane.so";
  if (std::ifstream(installed).good()) GTEST_SKIP() << installed << " is installed: the element would find it";
  struct SearchCase {
    const char* name;
    std::string variable;             // folders under the root, ':'-separated
    std::vector<std::string> holding;  // folders under the root with a KeloTorvane.so ("." the root)
    std::string taken;                // the folder whose file is taken
  };
  const SearchCase cases[] = {
      {"a folder of the variable before the one above the element", "a", {"a", "."}, "a"},
      {"the variable's first folder before its second", "a:b", {"a", "b", "."}, "a"},
      {"the variable's second folder when the first has none", "a:b", {"b", "."}, "b"},
      {"an empty entry passed over", ":b", {"b", "."}, "b"},
      {"the folder above the element when the variable's have none", "a:b", {"."}, "."},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = ::testing::TempDir() + "kelo_search_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf " + root + " && mkdir -p " + root + "/gst " + root + "/none " + root + "/a " + root +
                           "/b && cp " + GST_PLUGIN_FILE + " " + root + "/gst/").c_str()),
              0);
    for (const std::string& folder : c.holding)
      ASSERT_EQ(std::system(("cp " + std::string(KELO_PLUGIN) + " " + root + "/" + folder + "/KeloTorvane.so").c_str()), 0);
    std::string variable;
    for (size_t at = 0; at <= c.variable.size();) {
      const size_t colon = std::min(c.variable.find(':', at), c.variable.size());
      const std::string part = c.variable.substr(at, colon - at);
      variable += (at ? ":" : "") + (part.empty() ? "" : root + "/" + part);
      at = colon + 1;
    }
    const std::string text = run("env GST_PLUGIN_PATH=" + root + "/gst GST_PLUGIN_SYSTEM_PATH_1_0=" + root +
                                 "/none GST_REGISTRY=" + root + "/registry.bin KELO_TORVANE_PLUGIN_PATH=" + variable +
                                 " gst-inspect-1.0 kelotorvane");
    const std::string want = "Default: \"" + (c.taken == "." ? root : root + "/" + c.taken) + "/KeloTorvane.so\"";
    EXPECT_NE(text.find(want), std::string::npos) << "the plugin file is not taken from " << c.taken << " (" << want
                                                  << "):\n" << text.substr(text.find("plugin-path") == std::string::npos ? 0 : text.find("plugin-path"), 300);
    std::system(("rm -rf " + root).c_str());
  }
}

// ---- leaks ---------------------------------------------------------------------

// The GStreamer objects and mini objects the leaks tracer holds alive, as
// "type address" lines.
std::set<std::string> liveObjects(GstTracer* leaks) {
  // A streaming task's last reference goes when its pool thread returns:
  // wait for those first.
  gst_task_cleanup_all();
  std::set<std::string> live;
  GstStructure* info = nullptr;
  g_signal_emit_by_name(leaks, "get-live-objects", &info);
  EXPECT_NE(info, nullptr);
  if (!info) return live;
  const GValue* list = gst_structure_get_value(info, "live-objects-list");
  for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
    const GstStructure* s = gst_value_get_structure(gst_value_list_get_value(list, i));
    const GValue* object = gst_structure_get_value(s, "object");
    const void* address = G_VALUE_HOLDS_POINTER(object) ? g_value_get_pointer(object) : object->data[0].v_pointer;
    char text[64];
    std::snprintf(text, sizeof text, " %p", address);
    live.insert(std::string(G_VALUE_TYPE_NAME(object)) + text);
    // The list as GStreamer 1.22 hands it over holds one reference fewer
    // than freeing it drops: add it, or freeing the list would release
    // objects still in use.
    if (G_VALUE_HOLDS_OBJECT(object)) g_object_ref(g_value_get_object(object));
    else if (GST_VALUE_HOLDS_BUFFER(object) || G_TYPE_IS_BOXED(G_VALUE_TYPE(object)))
      gst_mini_object_ref(GST_MINI_OBJECT_CAST(g_value_get_boxed(object)));
  }
  gst_structure_free(info);
  return live;
}

// Run with GST_TRACERS=leaks (its own ctest entry): after a warm-up run (which
// loads the plugins and their classes for the process), another run of the
// element leaves no GStreamer object or buffer alive that was not before it.
TEST_F(GstElementTest, LeaksTracerFindsNothingAfterARun) {
  GstTracer* leaks = nullptr;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* l = tracers; l; l = l->next)
    if (std::string(G_OBJECT_TYPE_NAME(l->data)) == "GstLeaksTracer") leaks = GST_TRACER(gst_object_ref(l->data));
  g_list_free_full(tracers, gst_object_unref);
  ASSERT_NE(leaks, nullptr) << "run with GST_TRACERS=leaks";
  const std::string line =
      "videotestsrc num-buffers=4 pattern=ball ! video/x-raw,format=RGBA,width=64,height=36,framerate=30/1 ! "
      "kelotorvane name=fx palette=toxic ! fakesink";
  std::set<std::string> before;
  for (int run = 0; run < 2; ++run) {
    if (run == 1) before = liveObjects(leaks);
    Pipeline p(line);
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    ASSERT_EQ(p.finish(), "");
    ASSERT_EQ(p.rec->outputs.size(), 4u);
  }
  std::string leaked;
  for (const std::string& o : liveObjects(leaks))
    if (!before.count(o)) leaked += o + "\n";
  EXPECT_EQ(leaked, "") << "alive after the run";
  // The tracer does see what is left: an object kept alive on purpose is listed.
  GstObject* kept = GST_OBJECT(gst_object_ref_sink(gst_bin_new("kept")));
  const std::set<std::string> withKept = liveObjects(leaks);
  char text[64];
  std::snprintf(text, sizeof text, "GstBin %p", static_cast<void*>(kept));
  EXPECT_TRUE(withKept.count(text)) << text << " not among " << withKept.size() << " live objects";
  gst_object_unref(kept);
  gst_object_unref(leaks);
}

}  // namespace

int main(int argc, char** argv) {
  // The element built in this tree, ahead of any installed one, and no
  // registry but this program's own.
  setenv("GST_PLUGIN_PATH", KELO_GST_PLUGIN_DIR, 1);
  setenv("FX_DEMO_CLOCK", "1", 1);
  gst_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  gst_deinit();
  return result;
}
