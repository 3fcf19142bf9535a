// Benchmark: what every measured run gives back, the clock, the best of repeated runs, and the one
// way out on a failure. Portable: the Windows runner measures with it too.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// What a run computed, compared across runs and between the module and libcsv so that no work can
// be skipped unseen.
struct Tally {
  uint64_t lengthSum = 0;  // field lengths plus 1 for each non-empty field, as FieldValue counts them
  uint64_t records = 0;
  bool operator==(const Tally& other) const { return lengthSum == other.lengthSum && records == other.records; }
  bool operator!=(const Tally& other) const { return !(*this == other); }
};

struct Run {
  double seconds = 0;  // of the timed part only
  Tally tally;
};

double secondsNow();

// The folder of generated files, removed by fail() as well as at the normal end.
void setDataFolder(const std::string& folder);
void removeDataFolder();

[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keeps the fastest of the repetitions of one measurement in kept, which the first one sets; every
// repetition must compute the same.
void keepFastest(Run& kept, const Run& run, bool first, const char* label);

// Runs a measurement with the stack a round's depth further down. Where a reader's stack falls
// against its buffers in the low 12 bits of the address can change its speed by a third (a load
// from the stack that matches a store 4096 bytes away waits for that store), and a process keeps
// one placement for all its rounds, chosen by the length of its environment and by chance. So each
// round runs at another depth, the depths spread over a page, and the best of the rounds is the
// best of as many placements rather than the luck of one.
Run atStackDepth(int round, const std::function<Run()>& measurement);

// Runs a measurement repeat times, from round first on, and keeps the fastest.
template <class Measurement>
Run best(int repeat, int first, const char* label, Measurement measurement) {
  Run kept;
  for (int i = 0; i < repeat; ++i) {
    std::fprintf(stderr, "  %s\n", label);
    keepFastest(kept, atStackDepth(first + i, measurement), i == 0, label);
  }
  return kept;
}
