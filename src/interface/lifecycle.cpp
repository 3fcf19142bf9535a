// Plug-in interface: the entry points that carry one file through its life in the plug-in.
#include "../engine/fieldscanner.h"
#include "entrypoints.h"
#include "frame.h"
#include "instance.h"
#include "recognition.h"

extern "C" int32_t WINAPI initializeZOV(HostContext* context, FileDesc* fileDesc, uint32_t option,
                                        uint32_t direction) {
  return runEntryFrame([&] {
    InstanceState* instance = createInstance();
    currentInstance = context->pluginSlot = instance;
    instance->option = uint16_t(option);
    instance->direction = uint16_t(direction);
    instance->file.continuous = instance->option == OPTION_CONTINUOUS;
    instance->formatCode = instance->direction == DIRECTION_READ ? sniffFile(context, fileDesc) : fileDesc->formatCode;
    // Undelimited text is read the way the host chose for it.
    if (instance->formatCode == FORMAT_UNTX) instance->formatCode = fileDesc->formatCode;
    setCommaFlag();
    if (instance->formatCode == 0) {
      REPORT_ERROR(STATUS_UNRECOGNIZED, fileDesc->fileName);
      return STATUS_UNRECOGNIZED;
    }
    return STATUS_OK;
  });
}

extern "C" int32_t WINAPI openFileZOV(HostContext* context, FileDesc* fileDesc, uint32_t) {
  return runInstanceEntry(context, [&] {
    if (currentInstance->direction != DIRECTION_READ) return bindForWriting(fileDesc);
    Status status = bindForReading(fileDesc);
    if (status == STATUS_OK && currentInstance->file.hasHeaderRow) skipHeader(&currentInstance->file);
    return status;
  });
}

extern "C" int32_t WINAPI openFileForMapZOV(HostContext* context, FileDesc* fileDesc) {
  return runInstanceEntry(context, [&] {
    if (currentInstance->direction == DIRECTION_READ) return bindForReading(fileDesc);
    return STATUS_OK;
  });
}

extern "C" int32_t WINAPI closeFileZOV(HostContext* context, uint32_t, uint32_t) {
  return runInstanceEntry(context, [&] {
    if (currentInstance->direction == DIRECTION_WRITE && currentInstance->option == OPTION_CONTINUOUS)
      return STATUS_OK;
    return unbindFile();
  });
}

extern "C" int32_t WINAPI terminateZOV(HostContext* context) {
  // The one entry point that accepts an empty slot.
  return runEntryFrame([&] {
    currentInstance = instanceOf(context);
    // A file still bound holds output that the host put: write it and close the file before the
    // instance goes, and say so if that fails. The instance is freed either way.
    Status status = STATUS_OK;
    if (currentInstance) {
      TextStream* stream = &currentInstance->file.stream;
      if (stream->state == STREAM_READING || stream->state == STREAM_WRITING) {
        try {
          unbindFile();
        } catch (const Unwinding& unwinding) {
          status = unwinding.status;
        }
      }
      releaseFileRef(stream);
    }
    detachInstance(context);
    return status;
  });
}

extern "C" int32_t WINAPI abortZOV(HostContext* context) {
  return runInstanceEntry(context, [&] {
    unbindFile();
    detachInstance(context);
    return STATUS_OK;
  });
}
