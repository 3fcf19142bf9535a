// Plug-in interface: the content test and the recognition entry point.
#include "recognition.h"

#include "entrypoints.h"
#include "frame.h"

namespace {

// The readings, in the order in which they are tried.
struct Reading {
  int32_t delimiter;
  int32_t quote;
  uint32_t formatCode;
};
const Reading readings[] = {
    {',', '"', FORMAT_CSV},
    {'\t', 0, FORMAT_TSV},
    {0, 0, FORMAT_UNTX},
};

// Bytes 0-6 and 14-31: BEL, BS, TAB, LF, VT, FF and CR are text, DEL too.
bool isRejectedControl(int32_t character) {
  return (character >= 0 && character <= 6) || (character >= 14 && character <= 31);
}

struct SampleCursor {
  const CodePageTable* codePage;
  const uint8_t* at;
  const uint8_t* end;    // the end of the scanned part
  const uint8_t* bytes;  // the end of the bytes read: look-ahead may reach into the tail

  int32_t take() {
    int32_t value = characterValue(codePage, at, bytes);
    at += characterWidth(codePage, at, bytes);
    return value;
  }
  int32_t peek() const { return characterValue(codePage, at, bytes); }
};

}  // namespace

int32_t scanSample(const CodePageTable* codePage, const uint8_t* bytes, int32_t length, int32_t delimiter,
                   int32_t quote) {
  if (length <= 0) return 0;
  SampleCursor cursor{codePage, bytes, bytes + length, bytes + length + SAMPLE_TAIL};
  bool inQuotes = false;
  int32_t delimitersInLine = 0;
  int32_t mostDelimiters = 0;
  int32_t lineEnds = 0;
  while (cursor.at < cursor.end) {
    int32_t c = cursor.take();
    if (isRejectedControl(c)) return 0;
    if (quote && c == quote) {
      if (!inQuotes) {
        inQuotes = true;
        continue;
      }
      if (cursor.peek() == quote) {
        cursor.take();
        continue;
      }
      inQuotes = false;
      continue;
    }
    if (inQuotes) continue;
    if (delimiter && c == delimiter) ++delimitersInLine;
    if (c == '\r') {
      if (cursor.peek() == '\n') cursor.take();
      if (delimitersInLine > mostDelimiters) mostDelimiters = delimitersInLine;
      delimitersInLine = 0;
      ++lineEnds;
    }
  }
  return mostDelimiters > 0 || (!delimiter && lineEnds >= 1) ? 1 : 0;
}

uint32_t sniffFile(const HostContext*, const FileDesc* fileDesc) {
  if (bindForReading(fileDesc) != STATUS_OK) return 0;
  TextStream* stream = &currentInstance->file.stream;
  // Larger than the scanned part by its tail, so look-ahead stays inside it.
  uint8_t sampleBuffer[SAMPLE_SIZE + SAMPLE_TAIL];
  uint32_t wanted = stream->fileSize < SAMPLE_SIZE ? stream->fileSize : SAMPLE_SIZE;
  int32_t length = 0;
  if (wanted > 0) {
    int16_t count = fileRead(stream->fileRef, sampleBuffer, uint16_t(wanted));
    CHECK_FILE(stream->fileRef);
    length = int32_t(uint16_t(count)) - SAMPLE_TAIL;
    // Bytes past what was read are no part of the file: the look-ahead sees zeros there.
    for (int32_t index = count > 0 ? count : 0; index < int32_t(wanted) + SAMPLE_TAIL; ++index)
      sampleBuffer[index] = 0;
  }
  unbindFile();
  if (length == 0) return 0;
  for (const Reading& reading : readings)
    if (scanSample(stream->codePage, sampleBuffer, length, reading.delimiter, reading.quote)) return reading.formatCode;
  return 0;
}

extern "C" int32_t WINAPI recognizeFileZOV(HostContext* context, RecognizeRequest* request) {
  InstanceState* temporary = nullptr;
  int32_t result = runEntryFrame([&] {
    temporary = currentInstance = createInstance();
    FileDesc* fileDesc = request->fileDesc;
    uint32_t code = sniffFile(context, fileDesc);
    if (code == FORMAT_UNTX) code = FORMAT_TSV;
    if (code == 0) {
      REPORT_ERROR(STATUS_UNRECOGNIZED, fileDesc->fileName);
      return STATUS_UNRECOGNIZED;
    }
    fileDesc->hostId = context->hostId;
    fileDesc->engineSignature = ENGINE_SIGNATURE;
    fileDesc->formatCode = code;
    fileDesc->flags = FORMAT_FLAGS;
    fileDesc->version = FORMAT_VERSION;
    request->formatCode = code;
    request->version = fileDesc->version;
    return STATUS_OK;
  });
  if (temporary) {
    // After an unwinding the sample's file may still be open without sharing: close it, or every
    // later open of the file in this process would fail.
    releaseFileRef(&temporary->file.stream);
    freeInstance(temporary);
  }
  currentInstance = nullptr;
  return result;
}
