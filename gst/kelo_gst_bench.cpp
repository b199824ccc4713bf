// Frames per second through the kelotorvane element against the host
// library's loop on the same frames (kelo_render's loop: convert, upload,
// process, read back, convert; no file reading or writing), and the
// plugin's frame alone (input uploaded once, process, finish), so that the
// element's own work per frame (upload, read-back, conversions, the hand-over
// to its GL thread) shows as a ratio to the plugin's frame.
//
//   kelo_gst_bench [--size 1280x720] [--frames 24] [--warmup 8] [--runs 3] [--set name=value]...
//   kelo_gst_bench --live SECONDS [--size WxH] [--qos 0] [--deadline MS] [--queue-after 0] [--set name=value]...
//
// --live runs a live 30 fps source through a leaky queue, the element and a
// second queue (the README's camera pipeline; --queue-after 0 leaves it out,
// so the sink's wait for each buffer's time holds the element's thread) into
// a synchronising sink for that long and prints the frames the sink rendered
// and dropped, the latency the pipeline settled on (with the sink's
// processing-deadline, --deadline, 20 ms by default; it drops a buffer later
// than 20 ms, as video sinks do), and how late buffers
// reached the sink (the lateness of the last second against the worst).
//
// Times: process CPU time and wall clock per frame, min and median over the
// runs, from frame --warmup + 1 (8 by default) to the last, so that every row
// times the same program: a new instance draws its first frames with the
// general main program while the variant for its parameters compiles (about
// 100 ms more a frame at 1280x720), and the plugin's frame alone is timed on
// an instance long past that. The element's warm-up frames (the second up to
// --warmup) are printed on a row of their own.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gst/pixels.h"
#include "host/gl.h"
#include "host/gl_context.h"
#include "host/host_gl_objects.h"
#include "host/host_session.h"
#include "host/loaded_plugin.h"
#include "host/plugin_library.h"

namespace {

struct Clocks {
  double wall = 0, cpu = 0;
};
Clocks now() {
  timespec w{}, c{};
  clock_gettime(CLOCK_MONOTONIC, &w);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
  return {double(w.tv_sec) + double(w.tv_nsec) * 1e-9, double(c.tv_sec) + double(c.tv_nsec) * 1e-9};
}

struct Options {
  int width = 1280, height = 720, frames = 24, runs = 3;
  int warmup = 8;  // frames rendered before the timing starts
  double live = 0;  // seconds of the live run; 0: the frame timing
  double deadline = 20;  // the sink's processing-deadline, ms
  bool qos = true;
  bool queueAfter = true;  // --live: a queue between the element and the sink
  std::vector<std::string> sets;  // name=value, as on a gst-launch line
};

std::string sourceLine(const Options& o) {
  return "videotestsrc num-buffers=" + std::to_string(o.frames) + " pattern=ball ! video/x-raw,format=RGBA,width=" +
         std::to_string(o.width) + ",height=" + std::to_string(o.height) + ",framerate=30/1";
}

// Runs a pipeline to its end; false on an error message.
bool runToEnd(GstElement* pipeline) {
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg && !ok) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    std::fprintf(stderr, "kelo_gst_bench: %s\n", err->message);
    g_error_free(err);
  }
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return ok;
}

// The element: clocks read at each buffer leaving it.
struct ElementRun {
  std::vector<Clocks> marks;
};
GstPadProbeReturn markBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  static_cast<ElementRun*>(data)->marks.push_back(now());
  return GST_PAD_PROBE_OK;
}

// Per frame between two buffers' marks.
Clocks between(const std::vector<Clocks>& marks, size_t from, size_t to) {
  const double n = double(to - from);
  return {(marks[to].wall - marks[from].wall) / n, (marks[to].cpu - marks[from].cpu) / n};
}

// With `element` false the source alone, into the same sink (what the
// source and the sink cost, to take away from the element's figure).
// `warming`, when given, gets the frames before the timed ones (from the
// second).
bool elementFrame(const Options& o, Clocks& perFrame, bool element = true, Clocks* warming = nullptr) {
  std::string line = sourceLine(o) + (element ? " ! kelotorvane name=fx" : " ! identity name=fx");
  for (const std::string& s : o.sets)
    if (element) line += " " + s;
  line += " ! fakesink sync=false";
  GError* err = nullptr;
  GstElement* pipeline = gst_parse_launch(line.c_str(), &err);
  if (!pipeline) {
    std::fprintf(stderr, "kelo_gst_bench: %s\n", err ? err->message : "no pipeline");
    if (err) g_error_free(err);
    return false;
  }
  ElementRun run;
  GstElement* fx = gst_bin_get_by_name(GST_BIN(pipeline), "fx");
  GstPad* src = gst_element_get_static_pad(fx, "src");
  gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, markBuffer, &run, nullptr);
  gst_object_unref(src);
  gst_object_unref(fx);
  const bool ok = runToEnd(pipeline);
  gst_object_unref(pipeline);
  const size_t warm = size_t(o.warmup);
  if (!ok || run.marks.size() < warm + 2) return false;
  perFrame = between(run.marks, warm, run.marks.size() - 1);
  if (warming && warm >= 2) *warming = between(run.marks, 0, warm);
  return true;
}

// The same frames as the element receives, straight RGBA, top row first.
std::vector<std::vector<uint8_t>> sourceFrames(const Options& o) {
  std::vector<std::vector<uint8_t>> frames;
  GstElement* pipeline = gst_parse_launch((sourceLine(o) + " ! appsink name=out sync=false").c_str(), nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    frames.emplace_back(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return frames;
}

// kelo_render's loop on the host library, and the plugin's frame alone.
bool hostFrames(const Options& o, const std::vector<std::vector<uint8_t>>& frames, const host::PluginLibrary& plugin,
                Clocks& loopFrame, Clocks& pluginFrame) {
  host::HostSession session(plugin);
  if (!session.open(uint32_t(o.width), uint32_t(o.height))) return false;
  for (const std::string& s : o.sets) {
    const size_t eq = s.find('=');
    const int index = plugin.findParameter(s.substr(0, eq));
    if (index >= 0 && eq != std::string::npos) plugin.setParameter(session.instance(), uint32_t(index), std::strtof(s.c_str() + eq + 1, nullptr));
  }
  kgst::StreamLayout layout{uint32_t(o.width), uint32_t(o.height), size_t(o.width) * 4};
  host::InputTexture input;
  std::vector<uint8_t> pixels, out(frames.front().size());
  Clocks first{};
  for (size_t i = 0; i < frames.size(); ++i) {
    kgst::toPlugin(frames[i].data(), layout, pixels);
    input.upload(layout.width, layout.height, pixels);
    if (session.process(&input, double(i) / 30.0) != FF_SUCCESS) return false;
    kgst::fromPlugin(session.output().read(), layout, out.data());
    if (i == size_t(o.warmup)) first = now();
  }
  Clocks last = now();
  const double n = double(frames.size() - 1 - size_t(o.warmup));
  loopFrame = {(last.wall - first.wall) / n, (last.cpu - first.cpu) / n};
  first = now();
  for (size_t i = 0; i < frames.size(); ++i) {
    if (session.process(&input, double(frames.size() + i) / 30.0) != FF_SUCCESS) return false;
    glFinish();
  }
  last = now();
  pluginFrame = {(last.wall - first.wall) / double(frames.size()), (last.cpu - first.cpu) / double(frames.size())};
  return true;
}

// How late buffers reach the sink: its clock's running time on arrival
// against the buffer's running time plus the pipeline's latency.
struct Lateness {
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
  double worst = -1e9;
  std::vector<std::pair<double, double>> seen;  // (running time, lateness), seconds
};
GstPadProbeReturn onArrival(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* l = static_cast<Lateness*>(data);
  GstClock* clock = gst_element_get_clock(l->pipeline);
  if (!clock) return GST_PAD_PROBE_OK;
  const double now = double(gst_clock_get_time(clock) - gst_element_get_base_time(l->pipeline)) / GST_SECOND;
  gst_object_unref(clock);
  GstClockTime latency = 0, deadline = 0;
  g_object_get(l->sink, "processing-deadline", &deadline, nullptr);
  GstQuery* query = gst_query_new_latency();
  if (gst_element_query(l->sink, query)) gst_query_parse_latency(query, nullptr, &latency, nullptr);
  gst_query_unref(query);
  const double due = double(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)) + latency + deadline) / GST_SECOND;
  l->worst = std::max(l->worst, now - due);
  l->seen.emplace_back(now, now - due);
  return GST_PAD_PROBE_OK;
}

int liveRun(const Options& o) {
  std::string line = "videotestsrc is-live=true pattern=ball ! video/x-raw,format=RGBA,width=" + std::to_string(o.width) +
                     ",height=" + std::to_string(o.height) +
                     ",framerate=30/1 ! queue leaky=downstream max-size-buffers=1 ! kelotorvane name=fx";
  for (const std::string& s : o.sets) line += " " + s;
  if (o.queueAfter) line += " ! queue";
  line += std::string(" ! fakesink name=sink sync=true max-lateness=20000000 qos=") + (o.qos ? "true" : "false") +
          " processing-deadline=" + std::to_string(int64_t(o.deadline * 1e6));
  GstElement* pipeline = gst_parse_launch(line.c_str(), nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  Lateness lateness;
  lateness.pipeline = pipeline;
  lateness.sink = sink;
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onArrival, &lateness, nullptr);
  gst_object_unref(pad);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  const Clocks start = now();
  while (now().wall - start.wall < o.live) {
    if (GstMessage* m = gst_bus_timed_pop(bus, GST_SECOND / 10)) {
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_LATENCY) gst_bin_recalculate_latency(GST_BIN(pipeline));
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
        std::fprintf(stderr, "kelo_gst_bench: an error while live\n");
        return 1;
      }
      gst_message_unref(m);
    }
  }
  GstStructure* stats = nullptr;
  g_object_get(sink, "stats", &stats, nullptr);
  guint64 rendered = 0, dropped = 0;
  gst_structure_get_uint64(stats, "rendered", &rendered);
  gst_structure_get_uint64(stats, "dropped", &dropped);
  gst_structure_free(stats);
  GstQuery* query = gst_query_new_latency();
  GstClockTime min = 0;
  if (gst_element_query(pipeline, query)) gst_query_parse_latency(query, nullptr, &min, nullptr);
  gst_query_unref(query);
  const double latency = double(min) / GST_SECOND;
  const double elapsed = now().wall - start.wall;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  double lastSecond = -1e9;
  for (const auto& [at, late] : lateness.seen)
    if (at > lateness.seen.back().first - 1) lastSecond = std::max(lastSecond, late);
  std::printf("live %dx%d for %.1f s (qos %s, %s queue after the element): sink rendered %llu, dropped %llu (%.1f fps rendered); latency %.0f ms; "
              "lateness at the sink: last second %.0f ms, worst %.0f ms\n",
              o.width, o.height, elapsed, o.qos ? "on" : "off", o.queueAfter ? "a" : "no", (unsigned long long)rendered, (unsigned long long)dropped,
              double(rendered) / elapsed, latency * 1e3, lastSecond * 1e3, lateness.worst * 1e3);
  gst_object_unref(bus);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printRow(const char* what, const std::vector<Clocks>& runs) {
  std::vector<double> wall, cpu;
  for (const Clocks& c : runs) wall.push_back(c.wall * 1e3), cpu.push_back(c.cpu * 1e3);
  std::printf("%-34s wall %8.2f ms min %8.2f ms median (%6.2f fps at the median)   cpu %8.2f ms min %8.2f ms median\n",
              what, *std::min_element(wall.begin(), wall.end()), median(wall), 1e3 / median(wall),
              *std::min_element(cpu.begin(), cpu.end()), median(cpu));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &o.width, &o.height);
    else if (a == "--frames" && i + 1 < argc) o.frames = std::max(3, std::atoi(argv[++i]));
    else if (a == "--warmup" && i + 1 < argc) o.warmup = std::max(0, std::atoi(argv[++i]));
    else if (a == "--runs" && i + 1 < argc) o.runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--set" && i + 1 < argc) o.sets.push_back(argv[++i]);
    else if (a == "--live" && i + 1 < argc) o.live = std::atof(argv[++i]);
    else if (a == "--qos" && i + 1 < argc) o.qos = std::atoi(argv[++i]) != 0;
    else if (a == "--queue-after" && i + 1 < argc) o.queueAfter = std::atoi(argv[++i]) != 0;
    else if (a == "--deadline" && i + 1 < argc) o.deadline = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "usage: kelo_gst_bench [--size WxH] [--frames N] [--warmup N] [--runs N] [--set name=value]...\n"
                           "       kelo_gst_bench --live SECONDS [--size WxH] [--qos 0] [--deadline MS] [--queue-after 0] "
                           "[--set name=value]...\n");
      return 2;
    }
  }
  // The element built beside this program, ahead of any installed one.
  const char* old = std::getenv("GST_PLUGIN_PATH");
  setenv("GST_PLUGIN_PATH", (std::string(KELO_GST_PLUGIN_DIR) + (old ? std::string(":") + old : std::string())).c_str(), 1);
  gst_init(&argc, &argv);
  if (o.live > 0) return liveRun(o);
  if (o.frames < o.warmup + 2) {
    std::fprintf(stderr, "kelo_gst_bench: --frames must be at least --warmup + 2 (%d)\n", o.warmup + 2);
    return 2;
  }
  std::printf("kelo_gst_bench: %dx%d, %d frames a run, %d runs, %d..%d timed\n", o.width, o.height, o.frames, o.runs,
              o.warmup + 2, o.frames);

  std::vector<Clocks> element, warming, source, loop, alone;
  for (int r = 0; r < o.runs; ++r) {
    Clocks c, w, s;
    if (!elementFrame(o, c, true, &w) || !elementFrame(o, s, false)) return 1;
    element.push_back(c);
    warming.push_back(w);
    source.push_back(s);
  }
  const auto frames = sourceFrames(o);
  host::GLContext context;
  // Taken as the element takes it (the host kit: checked, initialised, the demo clock set).
  host::LoadedPlugin plugin;
  if (!context.create() || !plugin.open(KELO_PLUGIN_FILE, "the build tree's")) {
    std::fprintf(stderr, "kelo_gst_bench: no context or plugin: %s %s\n", context.error().c_str(), plugin.error().c_str());
    return 1;
  }
  for (int r = 0; r < o.runs; ++r) {
    Clocks a, b;
    if (!hostFrames(o, frames, plugin.library(), a, b)) return 1;
    loop.push_back(a);
    alone.push_back(b);
  }
  printRow("element (videotestsrc ! fx ! fakesink)", element);
  if (o.warmup >= 2) printRow(("element, its frames 2.." + std::to_string(o.warmup + 1)).c_str(), warming);
  printRow("source and sink alone", source);
  printRow("kelo_render's loop, host library", loop);
  printRow("plugin frame alone", alone);
  std::vector<double> ew, ec, sw, sc, pw, pc;
  for (const Clocks& c : element) ew.push_back(c.wall), ec.push_back(c.cpu);
  for (const Clocks& c : source) sw.push_back(c.wall), sc.push_back(c.cpu);
  for (const Clocks& c : alone) pw.push_back(c.wall), pc.push_back(c.cpu);
  std::printf("element overhead per frame (median element - median plugin frame): wall %.2f ms = %.3f of the plugin's frame, "
              "cpu %.2f ms = %.3f\n",
              (median(ew) - median(pw)) * 1e3, (median(ew) - median(pw)) / median(pw), (median(ec) - median(pc)) * 1e3,
              (median(ec) - median(pc)) / median(pc));
  const double ownWall = median(ew) - median(sw) - median(pw), ownCpu = median(ec) - median(sc) - median(pc);
  std::printf("the element's own work (median element - median source and sink - median plugin frame): wall %.2f ms = %.3f "
              "of the plugin's frame, cpu %.2f ms = %.3f\n",
              ownWall * 1e3, ownWall / median(pw), ownCpu * 1e3, ownCpu / median(pc));
  context.destroy();
  gst_deinit();
  return 0;
}
