/*
 * Turns elapsed wall time or the host's time into each frame's time and delta. The source is
 * chosen once per process, and the last time is carried from one Update to the next.
 */
#include "sdk/frame_clock.h"

#include <cmath>

#include "platform/platform.h"

namespace ffglqs {

FrameClock::FrameClock() : startNanos_(platform::realTimeNanos()) {}

bool FrameClock::DemoClockOn() {
  static const bool on = platform::envExists("FX_DEMO_CLOCK");
  return on;
}

FrameClock::Step FrameClock::WallStep(int64_t elapsedNanos, float previousTime) {
  float t = float(elapsedNanos);
  t = t / 1000000.0f;
  t = t / 1000.0f;
  return Step{t, t - previousTime};
}

FrameClock::Step FrameClock::DemoStep(double hostTime, float previousTime) {
  const float t = float(std::fmod(hostTime, 4096.0));  // remainder takes the sign of hostTime
  const float d = t - previousTime;
  // Keeps the delta within 0 to 0.25: a wrap from 4095.9 to 0.1 gives 0, and a first frame at time
  // 10 gives 0.25.
  const float dt = d > 0.25f ? 0.25f : (d > 0.0f ? d : 0.0f);
  return Step{t, dt};
}

void FrameClock::Update(double hostTime) {
  ++frame_;
  const Step s = DemoClockOn() ? DemoStep(hostTime, previousTime_)
                               : WallStep(platform::realTimeNanos() - startNanos_, previousTime_);
  time_ = s.time;
  deltaTime_ = s.deltaTime;
  previousTime_ = s.time;
}

}  // namespace ffglqs
