// Fuzz target: recognition of a file by its first bytes.
//
// Input: one byte of layout, then the sample. Layout bit 0 clear: the file is the sample. Set:
// the sample follows a run of 'a' bytes so that it ends between offsets 31980 and 32011, where
// the 32000-byte read and its four bytes that are only looked into cut it. Layout bit 6: the
// sample is read in code page 932, else 1250 (fuzz_codepages.h); recognizeFileZOV, whose instance
// is the module's own, reads in the process's ANSI code page.
// Checks: each of the three readings of scanSample gives 0 or 1, as the rules read character by
// character give it (support/model.h), and never reads outside the bytes read; sniffFile gives
// the code of the first reading that fits, or 0, and leaves the stream closed; recognizeFileZOV
// returns 0 with the host's records filled, or 405 with them untouched; nothing is left behind.
#include <cstring>

#include "fuzz_codepages.h"
#include "fuzzsupport.h"
#include "interface/entrypoints.h"
#include "interface/recognition.h"
#include "model.h"
#include "portability/codepage.h"

namespace {

Bytes fileFor(const uint8_t* data, size_t size) {
  Bytes file;
  const size_t sampleSize = size - 1;
  const size_t end = 31980 + (data[0] >> 1) % 32;
  if ((data[0] & 1) && end > sampleSize) file.assign(end - sampleSize, 'a');
  file.insert(file.end(), data + 1, data + size);
  return file;
}

// The module's readings of the sample as sniffFile takes it: the first 32000 bytes, of which the
// last four are only looked into. The copy holds exactly the bytes read, so a look past them is
// an error that AddressSanitizer reports.
uint32_t firstFittingReading(const CodePageTable* codePage, const Bytes& file) {
  const size_t sampled = file.size() < SAMPLE_SIZE ? file.size() : SAMPLE_SIZE;
  const Bytes sample(file.begin(), file.begin() + sampled);
  const int32_t length = int32_t(sampled) - SAMPLE_TAIL;
  uint32_t first = 0;
  for (const SampleReading& reading : sampleReadings) {
    int32_t fits = scanSample(codePage, sample.data(), length, reading.delimiter, reading.quote);
    int32_t expected = modelScanSample(sample.data(), length, reading.delimiter, reading.quote);
    FUZZ_REQUIRE(fits == 0 || fits == 1, "scanSample gave %d", int(fits));
    FUZZ_REQUIRE(fits == expected, "the reading with delimiter %d and quote %d gives %d where the rules give %d",
                 int(reading.delimiter), int(reading.quote), int(fits), int(expected));
    if (fits && first == 0) first = reading.formatCode;
  }
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Bytes file = fileFor(data, size);
  const std::string path = scratchPath("sample.txt");
  writeScratchFile(path, file.data(), file.size());
  ResourceCount resources;

  const CodePageTable* const codePage = readInCodePage(data[0] & 64);
  const uint32_t expected = firstFittingReading(codePage, file);
  FUZZ_REQUIRE(expected == modelSniff(file.data(), file.size()), "the readings disagree with the rules");

  FileDesc fileDesc{};
  fileDesc.fileName = path.c_str();
  uint32_t code = 0xFFFFFFFF;
  int32_t state = -1;
  InstanceState* instance = nullptr;
  int32_t status = runEntryFrame([&] {
    instance = currentInstance = createInstance();
    instance->file.stream.codePage = codePage;
    code = sniffFile(nullptr, &fileDesc);
    state = instance->file.stream.state;
    return STATUS_OK;
  });
  FUZZ_REQUIRE(status == STATUS_OK, "sniffFile unwound with %d", int(status));
  FUZZ_REQUIRE(code == expected, "sniffFile gave 0x%08X where the first fitting reading is 0x%08X", code, expected);
  FUZZ_REQUIRE(state == STREAM_UNBOUND && instance->file.stream.fileRef == nullptr, "sniffFile left the stream in state %d",
               int(state));
  freeInstance(instance);
  currentInstance = nullptr;

  // The entry point reads in the module's code page.
  modelUseCodePage(ansiCodePage());
  const uint32_t recognized = modelSniff(file.data(), file.size());
  // The host's records, with bytes of its own where the plug-in writes nothing.
  HostContext context;
  std::memset(&context, 0xA5, sizeof context);
  std::memset(&fileDesc, 0x5A, sizeof fileDesc);
  fileDesc.fileName = path.c_str();
  RecognizeRequest request;
  std::memset(&request, 0xC3, sizeof request);
  request.fileDesc = &fileDesc;
  const HostContext contextBefore = context;
  const FileDesc fileDescBefore = fileDesc;
  const RecognizeRequest requestBefore = request;
  status = recognizeFileZOV(&context, &request);
  FUZZ_REQUIRE(std::memcmp(&context, &contextBefore, sizeof context) == 0, "recognizeFileZOV wrote the context");
  if (recognized == 0) {
    FUZZ_REQUIRE(status == STATUS_UNRECOGNIZED, "recognizeFileZOV returned %d for no format", int(status));
    FUZZ_REQUIRE(std::memcmp(&fileDesc, &fileDescBefore, sizeof fileDesc) == 0 &&
                     std::memcmp(&request, &requestBefore, sizeof request) == 0,
                 "recognizeFileZOV wrote the host's records for no format");
  } else {
    const uint32_t reported = recognized == FORMAT_UNTX ? FORMAT_TSV : recognized;
    FUZZ_REQUIRE(status == STATUS_OK, "recognizeFileZOV returned %d for 0x%08X", int(status), recognized);
    FileDesc filled = fileDescBefore;
    filled.hostId = context.hostId;
    filled.engineSignature = ENGINE_SIGNATURE;
    filled.formatCode = reported;
    filled.flags = FORMAT_FLAGS;
    filled.version = FORMAT_VERSION;
    FUZZ_REQUIRE(std::memcmp(&fileDesc, &filled, sizeof fileDesc) == 0, "recognizeFileZOV filled the FileDesc wrongly");
    FUZZ_REQUIRE(request.fileDesc == &fileDesc && request.formatCode == reported && request.version == FORMAT_VERSION,
                 "recognizeFileZOV filled the request wrongly: 0x%08X, 0x%08X", request.formatCode, request.version);
  }
  FUZZ_REQUIRE(currentInstance == nullptr, "recognizeFileZOV left a current instance");
  resources.requireUnchanged("recognition");
  return 0;
}
