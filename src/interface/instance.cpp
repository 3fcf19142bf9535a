// Plug-in interface: creating and freeing instances, and binding their stream to a file.
#include "instance.h"

#include <cstring>

#include "frame.h"

namespace {

// The host's FileRef, with its creation values. Without one no file operation could report a
// failure, so a refused allocation is a memory failure here, not a file that will not open.
SizedHandle makeHostFileRef(const FileDesc* fileDesc) {
  SizedHandle fileRef = makeFileRef(fileDesc->fileName, 0, 0, 0, 1001);
  CHECK_MEMORY(fileRef);
  return fileRef;
}

}  // namespace

void releaseFileRef(TextStream* stream) {
  if (!stream->fileRef) return;
  FileRef* ref = reinterpret_cast<FileRef*>(lockSizedHandle(stream->fileRef));
  bool open = ref && ref->osHandle != 0;
  if (ref) unlockSizedHandle(stream->fileRef);
  if (open) fileClose(stream->fileRef);
  freeFileRef(stream->fileRef);
  stream->fileRef = nullptr;
}

InstanceState* createInstance() {
  SizedHandle handle = newSizedHandle(sizeof(InstanceState));
  CHECK_MEMORY(handle);
  InstanceState* instance = reinterpret_cast<InstanceState*>(lockSizedHandle(handle));
  std::memset(instance, 0, sizeof *instance);
  instance->selfHandle = handle;
  instance->file.stream.codePage = &moduleCodePage;
  growBufferCreate(&instance->file.fieldText, FIELD_TEXT_CAPACITY);
  if (!instance->file.fieldText.handle) {
    // Nothing holds the instance yet: release it before the check reports and unwinds.
    releaseBeforeReport(handle);
    CHECK_MEMORY(nullptr);
  }
  CHECK_MEMORY(instance->file.fieldText.handle);
  return instance;
}

void freeInstance(InstanceState* instance) {
  if (!instance) return;
  growBufferFree(&instance->file.fieldText);
  freeSizedHandle(instance->selfHandle);
}

void setCommaFlag() {
  uint32_t code = currentInstance->formatCode;
  currentInstance->file.commaFlag = code == FORMAT_CSV || code == FORMAT_CSVD;
}

void keepMapInfo(const MapInfo* map) {
  std::memcpy(&currentInstance->mapInfo, map, sizeof *map);
  currentInstance->file.hasHeaderRow = map->hasHeaderRow != 0;
}

Status bindForReading(const FileDesc* fileDesc) {
  TextStream* stream = &currentInstance->file.stream;
  releaseFileRef(stream);
  initStream(stream);
  stream->fileRef = makeHostFileRef(fileDesc);
  Status status = fileOpen(stream->fileRef, PERMISSION_READ);
  CHECK_FILE(stream->fileRef);
  // A size that could not be found would read as an empty file: that is a failure to report.
  stream->fileSize = fileGetSize(stream->fileRef);
  CHECK_FILE(stream->fileRef);
  stream->state = STREAM_READING;
  return status;
}

Status bindForWriting(const FileDesc* fileDesc) {
  TextStream* stream = &currentInstance->file.stream;
  releaseFileRef(stream);
  initStream(stream);
  stream->fileRef = makeHostFileRef(fileDesc);
  if (fileDelete(stream->fileRef) != fnfErr) CHECK_FILE(stream->fileRef);
  fileCreate(stream->fileRef);
  CHECK_FILE(stream->fileRef);
  Status status = fileOpen(stream->fileRef, PERMISSION_SHARED_READ_WRITE);
  CHECK_FILE(stream->fileRef);
  stream->state = STREAM_WRITING;
  currentInstance->formatCode = fileDesc->formatCode;
  setCommaFlag();
  return status;
}

Status unbindFile() {
  TextStream* stream = &currentInstance->file.stream;
  if (currentInstance->direction == DIRECTION_WRITE) flushOutput(stream);
  if (stream->fileRef && stream->state != STREAM_UNBOUND) {
    fileClose(stream->fileRef);
    CHECK_FILE(stream->fileRef);
    freeFileRef(stream->fileRef);
  }
  stream->fileRef = nullptr;
  stream->state = STREAM_UNBOUND;
  return STATUS_OK;
}

void detachInstance(HostContext* context) {
  freeInstance(currentInstance);
  currentInstance = nullptr;
  context->pluginSlot = nullptr;
}
