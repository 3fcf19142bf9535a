/*
 * Lays a delimited file's stream over a string's bytes, either given content to read or
 * zero-filled room to write into, and owns the field buffer that goes with it.
 */
#include "memoryfile.h"

#include <stdexcept>

MemoryFile::MemoryFile(const std::string& bytes, bool comma, uint16_t window, const CodePageTable* codePage)
    : bytes_(bytes) {
  open(comma, window, codePage);
}

MemoryFile::MemoryFile(size_t room, bool comma, uint16_t window, const CodePageTable* codePage)
    : bytes_(room, '\0') {
  open(comma, window, codePage);
}

void MemoryFile::open(bool comma, uint16_t window, const CodePageTable* codePage) {
  file_.reset(new DelimitedFile{});
  file_->stream.codePage = codePage;
  // The block points into bytes_, so the string must not be resized while the stream is in use.
  block_.bytes = reinterpret_cast<uint8_t*>(&bytes_[0]);
  block_.size = uint32_t(bytes_.size());
  initMemoryStream(&file_->stream, &block_, window);
  growBufferCreate(&file_->fieldText, FIELD_TEXT_CAPACITY);
  if (!file_->fieldText.handle) throw std::runtime_error("no field buffer");
  file_->commaFlag = comma ? 1 : 0;
}

MemoryFile::~MemoryFile() { growBufferFree(&file_->fieldText); }

// Cuts off the room beyond the block's position.
std::string MemoryFile::written() const { return bytes_.substr(0, block_.position); }
