// Benchmark: the clock and the failure path.
#include "measure.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
std::string dataFolder;
}

double secondsNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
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
