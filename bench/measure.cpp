// Benchmark: the clock and the failure path.
#include "measure.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
// Times runs with a steady clock, merges repeated runs into one result and ends the program on
// failure. setDataFolder stores the name below; removeDataFolder, also reached through fail,
// deletes the folder and clears the name, so a second call does nothing.
std::string dataFolder;
}

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void keepFastest(Run& kept, const Run& run, bool first, const char* label) {
  if (first) {
    // A fresh Run holds 0 seconds, which std::min would keep for good, so the first repetition is
    // copied whole.
    kept = run;
  } else if (run.tally != kept.tally) {
    fail("%s computed something else on a repetition", label);
  } else {
    kept.seconds = std::min(kept.seconds, run.seconds);
  }
}

void setDataFolder(const std::string& folder) { dataFolder = folder; }

void removeDataFolder() {
  if (dataFolder.empty()) return;
  if (DIR* folder = opendir(dataFolder.c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((dataFolder + "/" + name).c_str());
    }
    closedir(folder);
  }
  // rmdir takes only an empty folder, so the files go first.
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
