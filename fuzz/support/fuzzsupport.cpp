// Fuzz support: failing a run, scratch files, the stand-in's resource counts, and the file and
// the instance that the process keeps over memory.
#include "fuzzsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <standin_control.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/fieldscanner.h"
#include "interface/recognition.h"

// Prints the place and the formatted message to stderr, then aborts, so code after a FUZZ_REQUIRE
// can rely on its condition.
void failRun(const char* file, int line, const char* format, ...) {
  std::fprintf(stderr, "\n==== fuzz requirement failed at %s:%d: ", file, line);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  // abort runs no atexit handlers, so removeScratchFolder is not called and the scratch files of a
  // failed run stay on disk.
  std::abort();
}

std::string describeBytes(const uint8_t* bytes, size_t size) {
  std::string out = "\"";
  for (size_t index = 0; index < size; ++index) {
    // Checked before each byte, and a byte adds at most four characters, so the quoted part stops
    // at 404 at most; the suffix gives the full size.
    if (out.size() > 400) {
      out += "\"... (" + std::to_string(size) + " bytes)";
      return out;
    }
    uint8_t byte = bytes[index];
    // A backslash or quotation mark in the data goes out as hex too, so neither can be taken for
    // an escape or for the closing quote.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      out += char(byte);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    }
  }
  return out + "\"";
}

// Fills length bytes with copies of the pattern, the last one cut short where needed. With size 3
// and length 10, filled goes 3, 6, 10, the last step copying 4 bytes. size must not be zero unless
// length is, as the doubling grows from filled = size.
Bytes repeatedBytes(const uint8_t* bytes, size_t size, size_t length) {
  Bytes out(length);
  std::memcpy(out.data(), bytes, size < length ? size : length);
  // What is filled is whole copies; copying all of it doubles them.
  for (size_t filled = size; filled < length;) {
    const size_t count = filled < length - filled ? filled : length - filled;
    std::memcpy(out.data() + filled, out.data(), count);
    filled += count;
  }
  return out;
}

namespace {

// FNV-1a, of which the top bits depend on every bit of every byte (the low ones only on the low
// bits of the bytes).
uint32_t inputHash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t index = 0; index < size; ++index) hash = (hash ^ data[index]) * 16777619u;
  return hash;
}

}  // namespace

bool throughFileByHash(const uint8_t* data, size_t size, uint32_t share) {
  // The top byte has 256 values, so a share of 4 picks 64 of them. The choice hangs on the input
  // alone, so a saved input takes the same path when run again; share must not be zero.
  return (inputHash(data, size) >> 24) % share == 0;
}

uint16_t memoryWindowByHash(const uint8_t* data, size_t size, uint32_t fullShare) {
  const uint32_t hash = inputHash(data, size);
  if ((hash >> 16) % fullShare == 0) return STREAM_WINDOW_SIZE;
  // The + 1 makes both ends of the range possible lengths.
  return uint16_t(STREAM_SHORTEST_WINDOW + (hash >> 8) % (MEMORY_WINDOW_LONGEST_SHORT - STREAM_SHORTEST_WINDOW + 1));
}

namespace {

// Empty until the first scratchPath call, which makes the folder; inputs that need no file never
// touch the disk.
std::string scratchFolder;

void removeScratchFolder() {
  if (scratchFolder.empty()) return;
  if (DIR* folder = opendir(scratchFolder.c_str())) {
    while (dirent* entry = readdir(folder)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // Removes plain files only; a subfolder would stay, and rmdir would then leave the scratch
      // folder in place.
      unlink((scratchFolder + "/" + entry->d_name).c_str());
    }
    closedir(folder);
  }
  rmdir(scratchFolder.c_str());
}

void makeScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  struct stat status;
  if (!base || !*base) base = stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/tabrik-fuzz-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a null.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  FUZZ_REQUIRE(mkdtemp(name.data()) != nullptr, "cannot make a scratch folder under %s", base);
  scratchFolder = name.data();
  // Registered after scratchFolder was constructed, so at exit the handler runs before the string
  // is destroyed.
  std::atexit(removeScratchFolder);
}

}  // namespace

std::string scratchPath(const char* name) {
  if (scratchFolder.empty()) makeScratchFolder();
  return scratchFolder + "/" + name;
}

void writeScratchFile(const std::string& path, const uint8_t* bytes, size_t size) {
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FUZZ_REQUIRE(descriptor >= 0, "cannot write %s", path.c_str());
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. An empty
  // input skips it and leaves an empty file.
  while (done < size) {
    ssize_t written = write(descriptor, bytes + done, size - done);
    FUZZ_REQUIRE(written > 0, "cannot write %s", path.c_str());
    done += size_t(written);
  }
  close(descriptor);
}

Bytes readScratchFile(const std::string& path) {
  int descriptor = open(path.c_str(), O_RDONLY);
  FUZZ_REQUIRE(descriptor >= 0, "cannot read %s", path.c_str());
  Bytes bytes;
  uint8_t block[65536];
  for (;;) {
    ssize_t count = read(descriptor, block, sizeof block);
    FUZZ_REQUIRE(count >= 0, "cannot read %s", path.c_str());
    if (count == 0) break;
    bytes.insert(bytes.end(), block, block + count);
  }
  close(descriptor);
  return bytes;
}

namespace {

DelimitedFile memoryFile;  // its window is too large for a frame of the sanitizers' stacks
InstanceState* memoryInstance;

// The first size that the module gives a field buffer, and how much of it the block holds.
uint32_t freshFieldTextCapacity;

void makeFieldText(GrowBuffer* fieldText) {
  growBufferCreate(fieldText, FIELD_TEXT_CAPACITY);
  FUZZ_REQUIRE(fieldText->handle != nullptr, "no field buffer");
}

// Made once, before any count of the blocks that an input leaves behind.
void makeKeptResources() {
  // memoryInstance is set last, so it also tells that the field buffer and its capacity are in
  // place.
  if (memoryInstance) return;
  makeFieldText(&memoryFile.fieldText);
  // Read back from the buffer, as renewFieldText compares later capacities with what was really
  // given.
  freshFieldTextCapacity = memoryFile.fieldText.capacity;
  const int32_t status = runEntryFrame([&] {
    memoryInstance = createInstance();
    return STATUS_OK;
  });
  FUZZ_REQUIRE(status == STATUS_OK && memoryInstance, "no instance for memory: status %d", int(status));
}

}  // namespace

ResourceCount::ResourceCount() {
  // Must come before the counts: otherwise the blocks kept for the whole process would look like a
  // leak of the first input that made them.
  makeKeptResources();
  liveBlocks_ = standinLiveBlocks();
  openFiles_ = standinOpenFiles();
}

void ResourceCount::requireUnchanged(const char* after) const {
  unsigned liveBlocks = standinLiveBlocks();
  unsigned openFiles = standinOpenFiles();
  // Compared for equality, so a block freed once too often fails as well as one left behind.
  FUZZ_REQUIRE(liveBlocks == liveBlocks_, "%s: %u memory blocks live, %u before", after, liveBlocks, liveBlocks_);
  FUZZ_REQUIRE(openFiles == openFiles_, "%s: %u files open, %u before", after, openFiles, openFiles_);
}

int32_t initializeWithFormat(HostContext* context, uint32_t formatCode, uint16_t option) {
  return runEntryFrame([&] {
    InstanceState* instance = createInstance();
    currentInstance = context->pluginSlot = instance;
    instance->option = option;
    instance->file.continuous = option == OPTION_CONTINUOUS;
    instance->direction = DIRECTION_READ;
    instance->formatCode = formatCode;
    // Comes last, once the instance is current and its format code is stored, since the call
    // itself is handed neither.
    setCommaFlag();
    return STATUS_OK;
  });
}

// Tried in this order by sniffMemory, where the first reading that scanSample accepts decides the
// format.
const SampleReading sampleReadings[3] = {{',', '"', FORMAT_CSV}, {'\t', 0, FORMAT_TSV}, {0, 0, FORMAT_UNTX}};

uint32_t sniffMemory(const CodePageTable* codePage, const uint8_t* bytes, size_t size) {
  static uint8_t sample[SAMPLE_SIZE + SAMPLE_TAIL];
  const size_t wanted = size < SAMPLE_SIZE ? size : SAMPLE_SIZE;
  if (wanted == 0) return 0;
  std::memcpy(sample, bytes, wanted);
  // The buffer is static, so without this the tail could hold bytes of an earlier, longer input.
  std::memset(sample + wanted, 0, SAMPLE_TAIL);
  // The last SAMPLE_TAIL bytes copied are left out of the length, so an input of exactly that size
  // leaves nothing to judge and gives 0.
  const int32_t length = int32_t(wanted) - SAMPLE_TAIL;
  if (length == 0) return 0;
  for (const SampleReading& reading : sampleReadings)
    if (scanSample(codePage, sample, length, reading.delimiter, reading.quote)) return reading.formatCode;
  return 0;
}

DelimitedFile* keptMemoryFile() {
  makeKeptResources();
  return &memoryFile;
}

void renewFieldText(GrowBuffer* fieldText) {
  // A buffer that an earlier input made grow is replaced, so that every input starts from the same
  // capacity and its result does not depend on those before it.
  if (fieldText->capacity == freshFieldTextCapacity) return;
  growBufferFree(fieldText);
  makeFieldText(fieldText);
}

void MemoryInstance::begin(HostContext* context, uint16_t direction, uint32_t formatCode, uint16_t option) {
  makeKeptResources();
  InstanceState* instance = memoryInstance;
  const SizedHandle selfHandle = instance->selfHandle;
  // The handle and the buffer are carried over the memset in local copies; cleared in place, their
  // blocks would be lost. renewFieldText works on the copy, which may hold a new block by the time
  // it is written back.
  GrowBuffer fieldText = instance->file.fieldText;
  renewFieldText(&fieldText);
  // All zero, as createInstance leaves it, around the blocks kept.
  std::memset(instance, 0, sizeof *instance);
  instance->selfHandle = selfHandle;
  instance->file.fieldText = fieldText;
  instance->option = option;
  instance->direction = direction;
  instance->file.continuous = option == OPTION_CONTINUOUS;
  instance->formatCode = formatCode;
  instance->file.commaFlag = formatCode == FORMAT_CSV || formatCode == FORMAT_CSVD;
  context->pluginSlot = instance;
}

// Call after begin, which sets the direction read here. begin also zeroes hasHeaderRow, so a
// caller that wants the header line passed must set it between the two calls.
void MemoryInstance::bind(MemoryBlock* block, uint16_t window, bool forRecords) {
  InstanceState* instance = memoryInstance;
  TextStream* stream = &instance->file.stream;
  initMemoryStream(stream, block, window);
  const bool reading = instance->direction == DIRECTION_READ;
  stream->state = reading ? STREAM_READING : STREAM_WRITING;
  if (!(reading && forRecords && instance->file.hasHeaderRow)) return;
  const int32_t status = runEntryFrame([&] { return skipHeader(&instance->file); });
  // The end of the file is accepted too, since an input may run out within its header line.
  FUZZ_REQUIRE(status == STATUS_OK || status == STATUS_END_OF_FILE, "passing the header line gave %d", int(status));
}
