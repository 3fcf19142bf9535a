// Benchmark: the clock and the failure path.
#include "measure.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
// Times runs, keeps the fastest of those that computed the same, and cleans up on failure. The
// folder name is shared state: setDataFolder stores it, and removeDataFolder, also called by
// fail(), deletes the folder and clears the name.
std::string dataFolder;
}

// A steady clock, so setting the system time cannot distort a difference.
double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

__attribute__((noinline)) Run atStackDepth(int round, const std::function<Run()>& measurement) {
  // 848 bytes (53 steps of 16, which keeps the alignment) between rounds: five rounds lie spread
  // over a page, and the next five between them.
  const size_t depth = 16 + size_t(round) * 848 % 4096;
  volatile char* pad = static_cast<volatile char*>(__builtin_alloca(depth));
  // The volatile write keeps the allocation from being optimized away.
  pad[0] = 0;
  return measurement();
}

void keepFastest(Run& kept, const Run& run, bool first, const char* label) {
  if (first) {
    kept = run;
  } else if (run.tally != kept.tally) {
    fail("%s computed something else on a repetition", label);
  } else {
    kept.seconds = std::min(kept.seconds, run.seconds);
  }
}

void setDataFolder(const std::string& folder) { dataFolder = folder; }

void removeDataFolder() {
  // Makes a second call harmless.
  if (dataFolder.empty()) return;
  if (DIR* folder = opendir(dataFolder.c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      // Deletes files only; rmdir needs an empty folder.
      if (name != "." && name != "..") unlink((dataFolder + "/" + name).c_str());
    }
    closedir(folder);
  }
  rmdir(dataFolder.c_str());
  dataFolder.clear();
}

void fail(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("tabrik_bench: FAILED: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  removeDataFolder();
  std::exit(1);
}
