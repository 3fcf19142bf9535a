// The progress bar: "[####    ]  42%" on one line that each frame draws over.
#include "progress_bar.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace tabrik::tool {

void ProgressBar::show(unsigned percent) {
  percent = std::min(percent, 100u);
  // A percentage already on the line is not drawn again, so frequent calls are cheap.
  if (!shown_ || (drawn_ && percent == last_)) return;
  // Rounded down, so the bar is full only at 100.
  const std::size_t filled = WIDTH * percent / 100;
  terminal_ << "\r[" << std::string(filled, '#') << std::string(WIDTH - filled, ' ') << "] "
            << std::string(percent < 10 ? 2 : percent < 100 ? 1 : 0, ' ') << percent << '%' << std::flush;
  drawn_ = true;
  last_ = percent;
}

void ProgressBar::done() {
  // A frame takes WIDTH + 7 characters: two brackets, a blank, three places and the percent sign.
  if (drawn_) terminal_ << '\r' << std::string(WIDTH + 8, ' ') << '\r' << std::flush;
  drawn_ = false;
}

}  // namespace tabrik::tool
