// The countdown of the file calls' seam, common to both platforms.
#include "file_calls.h"

#include <atomic>

namespace tabrik::tool {

namespace {

std::atomic<unsigned> made{0};
unsigned failingAt = 0;
int failingError = 0;
bool failingSticky = false;

}  // namespace

void failFileCall(unsigned nth, int error, bool sticky) {
  made = 0;
  failingAt = nth;
  failingError = error;
  failingSticky = sticky;
}

unsigned fileCallsMade() { return made; }

bool fileCallFails(int& error) {
  const unsigned call = ++made;
  if (!failingAt || call < failingAt || (call > failingAt && !failingSticky)) return false;
  error = failingError;
  return true;
}

}  // namespace tabrik::tool
