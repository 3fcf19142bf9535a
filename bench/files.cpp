// Benchmark: the files of the data folder, written and compared whole.
#include "files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "measure.h"

// Writes generated data to disk, reads back a file's size and checks two files byte for byte,
// ending the benchmark through fail() on an error instead of returning one. writeFile() repeats
// the content copies times in one file; write() may take fewer bytes than asked, so done advances
// by what was really written. None of the functions keeps state between calls.
void writeFile(const std::string& path, const std::string& content, int copies) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) fail("cannot create %s", path.c_str());
  for (int copy = 0; copy < copies; ++copy) {
    for (size_t done = 0; done < content.size();) {
      const ssize_t written = write(file, content.data() + done, content.size() - done);
      if (written <= 0) fail("cannot write %s", path.c_str());
      done += size_t(written);
    }
  }
  if (close(file) != 0) fail("cannot close %s", path.c_str());
}

uint64_t fileSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) fail("cannot open %s", path.c_str());
  return uint64_t(file.tellg());
}

void expectSameContent(const std::string& produced, const std::string& expected) {
  std::ifstream a(produced, std::ios::binary), b(expected, std::ios::binary);
  if (!a || !b) fail("cannot open %s or %s", produced.c_str(), expected.c_str());
  std::vector<char> blockA(1 << 20), blockB(1 << 20);
  for (uint64_t offset = 0;;) {
    a.read(blockA.data(), std::streamsize(blockA.size()));
    b.read(blockB.data(), std::streamsize(blockB.size()));
    // The block lengths are compared as well, so a file that is a mere beginning of the other one
    // also differs: with 5 and 3 bytes left that agree in the first 3, at stops at 3.
    if (a.gcount() != b.gcount() || std::memcmp(blockA.data(), blockB.data(), size_t(a.gcount())) != 0) {
      size_t at = 0;
      while (at < size_t(std::min(a.gcount(), b.gcount())) && blockA[at] == blockB[at]) ++at;
      fail("%s differs from %s at byte %llu", produced.c_str(), expected.c_str(), (unsigned long long)(offset + at));
    }
    if (a.gcount() == 0) return;
    offset += uint64_t(a.gcount());
  }
}
