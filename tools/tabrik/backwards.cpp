// The lines of a temporary file read back from its end, a block at a time.
#include "backwards.h"

#include <ostream>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "file_names.h"
#endif

namespace tabrik::tool {

namespace {

constexpr std::size_t BLOCK = 1 << 20;

bool seekTo(std::FILE* file, long long offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

long long sizeOf(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return (long long)ftello(file);
#endif
}

std::FILE* temporaryFile() {
#ifdef _WIN32
  // The C library's tmpfile() makes its files in the root of the drive, which a user may not
  // write: the user's temporary folder instead, removed when closed (D).
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"tbk", 0, name)) return nullptr;
  return _wfopen(name, L"w+bD");
#else
  return std::tmpfile();
#endif
}

}  // namespace

BackwardLines::BackwardLines() : file_(temporaryFile()), good_(file_ != nullptr) {}

BackwardLines::~BackwardLines() {
  if (file_) std::fclose(file_);
}

void BackwardLines::add(const std::string& lines) {
  if (good_ && std::fwrite(lines.data(), 1, lines.size(), file_) != lines.size()) good_ = false;
}

bool BackwardLines::writeBackwards(std::ostream& out) {
  if (!good_ || std::fflush(file_) != 0) return good_ = false;
  long long position = sizeOf(file_);
  if (position < 0) return good_ = false;
  std::vector<char> block(BLOCK);
  // The bytes read but not yet written: the start of the file's last line not yet written, cut
  // by the block before, and the lines after it.
  std::string pending;
  while (position > 0) {
    const std::size_t count = std::size_t(position < (long long)BLOCK ? position : (long long)BLOCK);
    position -= (long long)count;
    if (!seekTo(file_, position) || std::fread(block.data(), 1, count, file_) != count) return good_ = false;
    pending.insert(0, block.data(), count);
    // Each line whose start is now known goes out, from the last.
    std::size_t end = pending.size();
    for (std::size_t lineFeed; end > 1 && (lineFeed = pending.rfind('\n', end - 2)) != std::string::npos;
         end = lineFeed + 1)
      out.write(pending.data() + lineFeed + 1, std::streamsize(end - lineFeed - 1));
    pending.resize(end);
  }
  out.write(pending.data(), std::streamsize(pending.size()));
  return bool(out);
}

}  // namespace tabrik::tool
