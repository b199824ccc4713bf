// glkelotorvane, the element for frames in GL memory, against kelotorvane on
// system memory: the same source through glupload ! glkelotorvane !
// gldownload must give the system-memory element's bytes exactly, frame for
// frame, at sizes odd and even, with partly transparent pixels in and out (the
// premultiplication and its inverse on the GPU) and rows that must come out
// the right way up. Headless: EGL on a device, the pipeline's own OpenGL 4.1+
// core context (the ctest entries set the environment).
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr GstClockTime kHangGuard = 300 * GST_SECOND;

struct Played {
  std::vector<std::vector<uint8_t>> frames;  // tight RGBA rows, top first
  std::string error;
};

// Takes the timestamps off every buffer on its way into the pad.
GstPadProbeReturn stripTimestamps(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  return GST_PAD_PROBE_OK;
}

// Plays `line` (its last element an appsink named "out") to its end; with
// `untimed`, the buffers reach the element named "fx" without timestamps.
Played play(const std::string& line, bool untimed = false) {
  Played run;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
  if (error) {
    run.error = error->message;
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return run;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  if (untimed) {
    GstElement* fx = gst_bin_get_by_name(GST_BIN(pipeline), "fx");
    GstPad* pad = fx ? gst_element_get_static_pad(fx, "sink") : nullptr;
    if (pad) gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stripTimestamps, nullptr, nullptr);
    if (pad) gst_object_unref(pad);
    if (fx) gst_object_unref(fx);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard)) {
    GstVideoInfo info;
    gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
      const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
      const size_t stride = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)), row = size_t(info.width) * 4;
      std::vector<uint8_t> bytes;
      for (int y = 0; y < info.height; ++y) bytes.insert(bytes.end(), data + size_t(y) * stride, data + size_t(y) * stride + row);
      run.frames.push_back(std::move(bytes));
      gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  if (GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* e = nullptr;
    gst_message_parse_error(msg, &e, nullptr);
    run.error = e->message;
    g_error_free(e);
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return run;
}

// A ball on a background, both partly transparent: antialiased edges give
// many alpha values, and the ball moves, so the plugin's history matters.
std::string source(int w, int h, int frames) {
  char text[256];
  std::snprintf(text, sizeof text,
                "videotestsrc num-buffers=%d pattern=ball background-color=0x60203040 foreground-color=0xc0ff8020 ! "
                "video/x-raw,format=RGBA,width=%d,height=%d,framerate=30/1",
                frames, w, h);
  return text;
}

struct SizeCase {
  int width, height;
  const char* settings;  // the same on both elements
};

TEST(GstGLElementTest, GLMemoryGivesTheSystemMemoryElementsBytes) {
  for (const SizeCase& c : {SizeCase{64, 36, "palette=toxic"}, SizeCase{641, 359, ""},
                            SizeCase{320, 180, "alpha=premultiplied"}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.settings);
    const int frames = 3;
    const Played system = play(source(c.width, c.height, frames) + " ! kelotorvane " + c.settings + " ! appsink name=out");
    const Played gl = play(source(c.width, c.height, frames) + " ! glupload ! glkelotorvane " + c.settings +
                        " ! gldownload ! video/x-raw,format=RGBA ! appsink name=out");
    ASSERT_EQ(system.error, "");
    ASSERT_EQ(gl.error, "");
    ASSERT_EQ(system.frames.size(), size_t(frames));
    ASSERT_EQ(gl.frames.size(), size_t(frames));
    for (int f = 0; f < frames; ++f) {
      const std::vector<uint8_t>& a = system.frames[size_t(f)];
      const std::vector<uint8_t>& b = gl.frames[size_t(f)];
      ASSERT_EQ(a.size(), b.size());
      size_t differing = 0, first = a.size(), partial = 0;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && differing++ == 0) first = i;
      for (size_t i = 3; i < a.size(); i += 4) partial += a[i] > 0 && a[i] < 255;
      // The output must hold partly transparent pixels, or the conversions
      // on the way out would go untested.
      EXPECT_GT(partial, a.size() / 400) << "frame " << f << ": too few partly transparent pixels to test alpha";
      const size_t pixel = first / 4;
      EXPECT_EQ(differing, 0u) << "frame " << f << ": " << differing << " bytes differ, the first at x "
                               << pixel % size_t(c.width) << ", y " << pixel / size_t(c.width) << " (from the top), channel "
                               << first % 4 << ": system memory " << int(a[first]) << ", GL memory " << int(b[first]);
    }
  }
}

// Buffers without timestamps: the GL element takes the first at 0 s and each
// next one a frame later, as the system-memory element does, so the frames
// are that element's bytes.
TEST(GstGLElementTest, BuffersWithoutTimestampsGiveTheSystemMemoryElementsBytes) {
  const int frames = 4;
  const Played system = play(source(64, 36, frames) + " ! kelotorvane name=fx ! appsink name=out", true);
  const Played gl = play(source(64, 36, frames) + " ! glupload ! glkelotorvane name=fx ! gldownload ! "
                         "video/x-raw,format=RGBA ! appsink name=out", true);
  ASSERT_EQ(system.error, "");
  ASSERT_EQ(gl.error, "");
  ASSERT_EQ(system.frames.size(), size_t(frames));
  ASSERT_EQ(gl.frames.size(), size_t(frames));
  for (int f = 0; f < frames; ++f) {
    size_t differing = 0;
    for (size_t i = 0; i < system.frames[size_t(f)].size(); ++i) differing += system.frames[size_t(f)][i] != gl.frames[size_t(f)][i];
    EXPECT_EQ(differing, 0u) << "frame " << f << " without a timestamp: " << differing
                             << " bytes differ from the system-memory element's (another host time?)";
  }
}

// One RGBA sample's tight rows, top first, and its timestamp.
struct Pulled {
  GstClockTime pts = GST_CLOCK_TIME_NONE;
  std::vector<uint8_t> bytes;
};

bool pull(GstElement* sink, Pulled& out) {
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard);
  if (!sample) return false;
  GstVideoInfo info;
  gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
  GstVideoFrame frame;
  out.pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
  out.bytes.clear();
  if (gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const size_t stride = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)), row = size_t(info.width) * 4;
    for (int y = 0; y < info.height; ++y) out.bytes.insert(out.bytes.end(), data + size_t(y) * stride, data + size_t(y) * stride + row);
    gst_video_frame_unmap(&frame);
  }
  gst_sample_unref(sample);
  return true;
}

// A flushing seek back to the start restarts the effect once: after each of
// two flushes the GL element's frames are the system-memory element's frames
// of one uninterrupted run at the same times, the first the very first frame
// and the next ones with the history of the frames since the flush (a new
// instance on every frame after a flush would lose it). The motion reveal
// reads its own history, so a lost one shows.
TEST(GstGLElementTest, AFlushRestartsTheEffectOnceAndItsHistoryGrowsAgain) {
  const int frames = 8;
  const Played system =
      play(source(64, 36, frames) + " ! kelotorvane motion-mode=motion ! appsink name=out");
  ASSERT_EQ(system.error, "");
  ASSERT_EQ(system.frames.size(), size_t(frames));
  GError* error = nullptr;
  // The source counts every buffer it made, before a seek too: plenty of them.
  GstElement* pipeline = gst_parse_launch((source(64, 36, 10 * frames) + " ! glupload ! glkelotorvane motion-mode=motion ! "
                                           "gldownload ! video/x-raw,format=RGBA ! appsink name=out sync=false max-buffers=1")
                                              .c_str(),
                                          &error);
  ASSERT_EQ(error, nullptr) << error->message;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const GstClockTime frame = GST_SECOND / 30;
  // Frames 0..3, a flush, 0..3 again, a second flush, then 0..7.
  const int runs[] = {4, 4, frames};
  for (int run = 0; run < 3; ++run) {
    if (run > 0) {
      ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0));
    }
    for (int i = 0; i < runs[run]; ++i) {
      Pulled got;
      ASSERT_TRUE(pull(sink, got)) << "after flush " << run << ": frame " << i << " never came";
      const size_t index = size_t((got.pts + frame / 2) / frame);
      ASSERT_EQ(index, size_t(i)) << "after flush " << run << ": a frame at " << double(got.pts) / GST_SECOND << " s";
      const std::vector<uint8_t>& want = system.frames[index];
      ASSERT_EQ(got.bytes.size(), want.size());
      size_t differing = 0;
      for (size_t k = 0; k < want.size(); ++k) differing += got.bytes[k] != want[k];
      EXPECT_EQ(differing, 0u) << "after flush " << run << ", frame " << i << ": " << differing
                               << " bytes differ from the uninterrupted run's (a restart on this frame?)";
    }
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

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
    // GStreamer 1.22 hands the list over with one reference fewer than
    // freeing it drops (see gst_element_test).
    if (G_VALUE_HOLDS_OBJECT(object)) g_object_ref(g_value_get_object(object));
    else if (GST_VALUE_HOLDS_BUFFER(object) || G_TYPE_IS_BOXED(G_VALUE_TYPE(object)))
      gst_mini_object_ref(GST_MINI_OBJECT_CAST(g_value_get_boxed(object)));
  }
  gst_structure_free(info);
  return live;
}

// Run with GST_TRACERS=leaks (its own ctest entry): after a warm-up run,
// another run of the GL path leaves no GStreamer object, buffer or GL memory
// alive that was not before it.
TEST(GstGLElementTest, LeaksTracerFindsNothingAfterAGLRun) {
  GstTracer* leaks = nullptr;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* l = tracers; l; l = l->next)
    if (std::string(G_OBJECT_TYPE_NAME(l->data)) == "GstLeaksTracer") leaks = GST_TRACER(gst_object_ref(l->data));
  g_list_free_full(tracers, gst_object_unref);
  ASSERT_NE(leaks, nullptr) << "run with GST_TRACERS=leaks";
  const std::string line = source(64, 36, 4) + " ! glupload ! glkelotorvane palette=toxic ! gldownload ! appsink name=out";
  std::set<std::string> before;
  for (int run = 0; run < 2; ++run) {
    if (run == 1) before = liveObjects(leaks);
    const Played r = play(line);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.frames.size(), 4u);
  }
  std::string leaked;
  for (const std::string& o : liveObjects(leaks))
    if (!before.count(o)) leaked += o + "\n";
  EXPECT_EQ(leaked, "") << "alive after the run";
  gst_object_unref(leaks);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("GST_PLUGIN_PATH", KELO_GST_PLUGIN_DIR, 1);
  setenv("FX_DEMO_CLOCK", "1", 1);
  gst_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  gst_deinit();
  return result;
}
