// The module's progress, drawn on a terminal and wiped when reading ends, before any message.
#pragma once
#include <cstddef>
#include <iosfwd>

namespace tabrik::tool {

class ProgressBar {
 public:
  ProgressBar(std::ostream& terminal, bool shown) : terminal_(terminal), shown_(shown) {}
  ~ProgressBar() { done(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Draws the bar at percent (up to 100) unless it shows that already.
  void show(unsigned percent);
  // Wipes the bar.
  void done();

 private:
  static constexpr std::size_t WIDTH = 40;
  std::ostream& terminal_;
  bool shown_;
  bool drawn_ = false;
  unsigned last_ = 0;
};

}  // namespace tabrik::tool
