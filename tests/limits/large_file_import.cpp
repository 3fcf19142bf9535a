// By hand, through large-files.sh: the typical import of a sparse file of a given size,
// around the 4 GiB that 32-bit file positions reach. Usage: large_file_import PATH SIZE [GROWN]
//
// The file begins with some 32 KB of comma-separated text, so that recognition has a sample to
// judge; every MiB after it a line begins with its number, and the rest of each line is a hole of
// the sparse file, read as NUL bytes (data like any other, so each such line is one field of a
// MiB of zeros). The file ends with the line "end". Every field is checked as it arrives, so
// nothing delivered is wrong, and nothing is kept.
//
// A file that 32-bit positions can cover (up to 0xFFFFFFFE bytes; 0xFFFFFFFF is the failure value
// of a position) must be imported whole, with progress rising to 100. A larger one must fail with
// a failing status and one report before any wrong byte is delivered. The one of 0xFFFFFFFF bytes
// may do either. With GROWN, the file is made that large once openFileZOV has bound it with its
// first size: the reading then runs into the 32-bit limit itself, and must stop there with a
// failing status and one report, everything delivered before it right.
#include <fcntl.h>
#include <standin_control.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/hostrecords.h"
#include "entryhost.h"
#include "portability/status.h"

namespace {

constexpr uint64_t STEP = 1u << 20;
const std::string LAST_LINE = "\r\nend\r\n";

// A field as it must arrive: its text, or a run of that many NUL bytes.
struct Expected {
  int16_t number;
  std::string text;
  uint64_t zeros;
};

struct Layout {
  std::string head;
  std::size_t headRecords = 0;
  std::vector<uint64_t> markers;  // the offsets of the "\r\n<m>," that begin each numbered line
  std::vector<std::vector<Expected>> records;
};

Layout layoutFor(uint64_t size) {
  Layout layout;
  layout.head = "id,text\r\n";
  for (int row = 1; layout.head.size() < 32000; ++row) {
    layout.head += std::to_string(row) + ",row " + std::to_string(row) + "\r\n";
    layout.records.push_back({{1, std::to_string(row), 0}, {2, "row " + std::to_string(row), 0}});
  }
  layout.headRecords = layout.records.size();
  const uint64_t end = size - LAST_LINE.size();
  // The number that begins the line being laid out (none for the hole after the head), and where
  // the line's hole begins.
  std::string number;
  uint64_t holeStart = layout.head.size();
  auto closeLine = [&](uint64_t holeEnd) {
    std::vector<Expected> record;
    if (!number.empty()) record.push_back({1, number, 0});
    record.push_back({int16_t(record.size() + 1), "", holeEnd - holeStart});
    layout.records.push_back(record);
  };
  for (uint64_t m = 1; m * STEP + 32 < end; ++m) {
    closeLine(m * STEP);
    layout.markers.push_back(m * STEP);
    number = std::to_string(m);
    holeStart = m * STEP + 2 + number.size() + 1;
  }
  closeLine(end);
  layout.records.push_back({{1, "end", 0}});
  return layout;
}

bool allZero(const char* bytes, uint64_t length) {
  static const char zeros[1 << 16] = {};
  for (uint64_t at = 0; at < length; at += sizeof zeros) {
    uint64_t chunk = length - at < sizeof zeros ? length - at : sizeof zeros;
    if (std::memcmp(bytes + at, zeros, chunk) != 0) return false;
  }
  return true;
}

bool writeSparse(const std::string& path, uint64_t size, const Layout& layout) {
  int file = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (file < 0) return false;
  bool ok = ::ftruncate(file, off_t(size)) == 0;
  ok = ok && ::pwrite(file, layout.head.data(), layout.head.size(), 0) == ssize_t(layout.head.size());
  for (std::size_t index = 0; ok && index < layout.markers.size(); ++index) {
    std::string marker = "\r\n" + std::to_string(index + 1) + ",";
    ok = ::pwrite(file, marker.data(), marker.size(), off_t(layout.markers[index])) == ssize_t(marker.size());
  }
  ok = ok && ::pwrite(file, LAST_LINE.data(), LAST_LINE.size(), off_t(size - LAST_LINE.size())) ==
                 ssize_t(LAST_LINE.size());
  return ::close(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s PATH SIZE [GROWN]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const uint64_t size = std::strtoull(argv[2], nullptr, 0);
  const uint64_t grown = argc == 4 ? std::strtoull(argv[3], nullptr, 0) : 0;
  if (LoadLibraryA("KOLVEX.DLL") == nullptr) {
    std::fprintf(stderr, "KOLVEX.DLL must lie beside the program\n");
    return 2;
  }
  Layout layout = layoutFor(size);
  if (size < 2 * STEP || (grown && grown < size + STEP) || !writeSparse(path, size, layout)) {
    std::fprintf(stderr, "cannot make a sparse file of %" PRIu64 " bytes at %s\n", size, path.c_str());
    return 2;
  }
  std::printf("file: %" PRIu64 " bytes (0x%" PRIX64 "), %zu records after the header line\n", size, size,
              layout.records.size());
  // Grown, the file goes on after its last line with a hole and another last line.
  if (grown) layout.records.insert(layout.records.end(), {{{1, "", grown - size - LAST_LINE.size()}}, {{1, "end", 0}}});

  const unsigned blocksBefore = standinLiveBlocks();
  const unsigned filesBefore = standinOpenFiles();
  entryhost::Session session(path);
  std::size_t recordIndex = 0;
  std::size_t fieldIndex = 0;
  unsigned lastCall = 0;
  uint64_t fieldsChecked = 0;
  uint64_t bytesChecked = 0;
  std::string wrong;
  session.fieldObserver = [&](const tabrik::FieldValue& value) {
    if (!wrong.empty()) return;
    // A new getRecordZOV call starts the next record.
    unsigned call = unsigned(session.progress.size());
    if (fieldsChecked > 0 && call != lastCall) {
      if (fieldIndex != layout.records[recordIndex].size()) wrong = "record " + std::to_string(recordIndex) + " cut short";
      ++recordIndex;
      fieldIndex = 0;
    }
    lastCall = call;
    if (recordIndex >= layout.records.size() || fieldIndex >= layout.records[recordIndex].size()) {
      wrong = "a field beyond the file's records";
      return;
    }
    const Expected& expected = layout.records[recordIndex][fieldIndex++];
    uint64_t length = expected.zeros ? expected.zeros : expected.text.size();
    bool same = value.fieldNumber == expected.number && value.length == length + 1;
    if (same && expected.zeros) {
      same = allZero(value.text, length);
    } else if (same) {
      same = std::memcmp(value.text, expected.text.data(), length) == 0;
    }
    if (!same)
      wrong = "record " + std::to_string(recordIndex) + " field " + std::to_string(fieldIndex) + " differs (length " +
              std::to_string(value.length) + ", expected " + std::to_string(length + 1) + ")";
    ++fieldsChecked;
    bytesChecked += length;
  };

  const auto started = std::chrono::steady_clock::now();
  int16_t failed = STATUS_OK;
  const char* failedAt = nullptr;
  auto step = [&](const char* name, int16_t status, bool endOfFileEnds = false) {
    std::printf("  %-18s %d\n", name, status);
    if (status == STATUS_OK || (endOfFileEnds && status == STATUS_END_OF_FILE)) return true;
    failed = status;
    failedAt = name;
    return false;
  };
  bool going = step("recognizeFileZOV", session.recognize()) &&
               step("initializeZOV", session.initialize(DIRECTION_READ)) &&
               step("openFileForMapZOV", session.openForMap()) && step("getMapInfoZOV", session.getMapInfo(true)) &&
               step("closeFileZOV", session.close()) && step("openFileZOV", session.open());
  if (going && grown) {
    int file = ::open(path.c_str(), O_WRONLY);
    bool made = file >= 0 && ::ftruncate(file, off_t(grown)) == 0 &&
                ::pwrite(file, LAST_LINE.data(), LAST_LINE.size(), off_t(grown - LAST_LINE.size())) ==
                    ssize_t(LAST_LINE.size());
    if (file < 0 || ::close(file) != 0 || !made) {
      std::fprintf(stderr, "cannot grow the file to %" PRIu64 " bytes\n", grown);
      return 2;
    }
    std::printf("  grown to %" PRIu64 " bytes (0x%" PRIX64 ") after openFileZOV\n", grown, grown);
  }
  if (going) {
    int16_t status = session.getRecordMarked(MODE_FIRST);
    while (status == STATUS_OK && wrong.empty()) status = session.getRecordMarked(MODE_NEXT);
    going = step("getRecordZOV ...", status, true) && step("closeFileZOV", session.close());
  }
  std::printf("  %-18s %d\n", "terminateZOV", session.terminate());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // What arrived: the map, the fields, the progress, the reports.
  bool mapRight = session.definitions.size() == 2 && session.definitions[0].name == "id" &&
                  session.definitions[1].name == "text";
  // A failed getRecordZOV leaves the progress as the host set it.
  std::vector<uint16_t> progress = session.progress;
  const bool lastUntouched = !progress.empty() && progress.back() == entryhost::PROGRESS_UNTOUCHED;
  if (lastUntouched) progress.pop_back();
  bool progressRises = !progress.empty();
  for (std::size_t index = 0; index < progress.size(); ++index)
    progressRises = progressRises && progress[index] <= 100 && (index == 0 || progress[index] >= progress[index - 1]);
  bool complete = recordIndex + 1 == layout.records.size() && fieldIndex == layout.records.back().size();
  std::printf("field map: %zu definitions%s\n", session.definitions.size(), mapRight ? " (id, text)" : "");
  std::printf("fields checked: %" PRIu64 " (%" PRIu64 " bytes), records %zu of %zu%s\n", fieldsChecked, bytesChecked,
              fieldsChecked ? recordIndex + 1 : 0, layout.records.size(), wrong.empty() ? "" : "; WRONG DATA");
  if (!wrong.empty()) std::printf("wrong data: %s\n", wrong.c_str());
  if (!progress.empty()) {
    // The head's small records come first; the rest of the file is the numbered lines, so the
    // progress after every eighth of them should step by about 12.
    std::printf("progress: %zu values, first %u; through the numbered lines:", progress.size(), progress.front());
    const std::size_t numbered = layout.records.size() - layout.headRecords;
    for (std::size_t eighth = 1; eighth <= 8; ++eighth) {
      std::size_t call = layout.headRecords + numbered * eighth / 8 - 1;
      if (call < progress.size()) std::printf(" %u", progress[call]);
    }
    std::printf("; last %u, %s%s\n", progress.back(),
                progressRises ? "never falling, never above 100" : "NOT RISING WITHIN 0..100",
                lastUntouched ? "; the failed call left it untouched" : "");
  }
  std::vector<entryhost::Report> reports = entryhost::reports();
  for (const entryhost::Report& report : reports)
    std::printf("report: kind %d code %d osError %u file %s line %d\n", report.words.kind, report.words.code,
                report.words.osError, report.fileName.c_str(), report.words.sourceLine);
  std::printf("left: %u blocks, %u open files; %.1f s\n", standinLiveBlocks(), standinOpenFiles(), seconds);

  const bool imported = going && complete && wrong.empty() && mapRight && progressRises &&
                        progress.back() == 100 && !lastUntouched && reports.empty();
  const bool refused = !going && failed < 0 && wrong.empty() && (progress.empty() || progressRises) &&
                       reports.size() == 1 && reports[0].words.code == failed;
  const bool clean = standinLiveBlocks() == blocksBefore && standinOpenFiles() == filesBefore;
  const char* verdict;
  bool passed;
  if (grown) {
    // The records before the limit arrived whole, and the reading stopped at it.
    verdict = "must be read up to the 32-bit limit and then refused with a failing status and one report";
    passed = refused && std::string(failedAt) == "getRecordZOV ..." && recordIndex + 3 >= layout.records.size();
  } else if (size < 0xFFFFFFFFu) {
    verdict = "must be imported whole";
    passed = imported;
  } else if (size > 0xFFFFFFFFu) {
    verdict = "must be refused with a failing status and one report";
    passed = refused;
  } else {
    verdict = "may be imported whole or refused";
    passed = imported || refused;
  }
  passed = passed && clean;
  std::printf("%s: %s at %s; the file %s\n", passed ? "PASS" : "FAIL",
              imported ? "imported whole" : refused ? "refused" : "neither imported whole nor cleanly refused",
              failedAt ? failedAt : "-", verdict);
  return passed ? 0 : 1;
}
