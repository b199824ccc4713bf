/*
 * Draws a progress line that overwrites itself in place. update measures the average speed since
 * construction and limits how often it draws, progressLine builds the text for a known total, and
 * finish wipes the line if one was drawn.
 */
#include "tools/kelo_render/progress.h"

#include <algorithm>
#include <cmath>

namespace render {

std::string progressLine(int done, int total, double fps, int width) {
  // The clamps avoid a division by zero and keep the filled part within the width. For 50 of 200
  // at 10 fps and width 30, 8 cells are filled and "0:15 left" is shown.
  total = std::max(total, 1);
  done = std::clamp(done, 0, total);
  const int filled = int(std::lround(double(width) * done / total));
  std::string line = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "]";
  char tail[96];
  const int left = fps > 0.0 ? int(std::lround((total - done) / fps)) : -1;
  if (left >= 0)
    std::snprintf(tail, sizeof tail, " %*d/%d %3d%%  %.1f fps  %d:%02d left", int(std::to_string(total).size()), done,
                  total, int(100.0 * done / total), fps, left / 60, left % 60);
  else
    std::snprintf(tail, sizeof tail, " %*d/%d %3d%%", int(std::to_string(total).size()), done, total,
                  int(100.0 * done / total));
  return line + tail;
}

ProgressBar::ProgressBar(FILE* out, int total, bool enabled)
    : out_(out), total_(total), enabled_(enabled), start_(Clock::now()), last_(start_) {}

void ProgressBar::update(int done) {
  if (!enabled_) return;
  const auto now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const bool last = total_ > 0 && done >= total_;
  // Nothing appears in the first half second; after that draws are at least 0.1 s apart, except
  // for the final frame.
  if (elapsed < 0.5 || (!last && std::chrono::duration<double>(now - last_).count() < 0.1)) return;
  last_ = now;
  const double fps = elapsed > 0.0 ? done / elapsed : 0.0;
  if (total_ > 0)
    std::fprintf(out_, "\r%s\033[K", progressLine(done, total_, fps, 30).c_str());
  else  // a video of unknown length: no bar
    std::fprintf(out_, "\r%d frames  %.1f fps\033[K", done, fps);
  std::fflush(out_);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (drawn_) {
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
  }
  drawn_ = false;
}

}  // namespace render
