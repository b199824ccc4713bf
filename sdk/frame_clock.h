// The clock behind the standard uniforms `time`, `deltaTime` and `frame`.
// Wall clock by default; with FX_DEMO_CLOCK in the environment it follows the
// host's time, so a recording driven by the host repeats the same animation.
#pragma once
#include <cstdint>

namespace ffglqs {

class FrameClock {
 public:
  FrameClock();  // takes the start time

  // Advances one frame. hostTime is the host's last set-time value.
  void Update(double hostTime);

  float time() const { return time_; }
  float deltaTime() const { return deltaTime_; }
  uint32_t frame() const { return frame_; }

  // The pure steps, for the wall and the demo clock.
  struct Step {
    float time, deltaTime;
  };
  static Step WallStep(int64_t elapsedNanos, float previousTime);
  static Step DemoStep(double hostTime, float previousTime);
  // Whether FX_DEMO_CLOCK exists; read once per process.
  static bool DemoClockOn();

 private:
  int64_t startNanos_;
  uint32_t frame_ = 0;
  float time_ = 0.0f, deltaTime_ = 0.0f, previousTime_ = 0.0f;
};

}  // namespace ffglqs
