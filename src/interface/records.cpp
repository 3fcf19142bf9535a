// Plug-in interface: the entry points that move records and exchange the field map, each with its
// switch on the instance's direction and the request's mode; the engine does the work on the
// instance's file through the adapters of the host's records.
#include <cstring>

#include "../portability/text.h"
#include "catalogue.h"
#include "entrypoints.h"
#include "exchange.h"
#include "frame.h"
#include "instance.h"

extern "C" int32_t WINAPI getRecordZOV(HostContext* context, RecordRequest* request) {
  return runInstanceEntry(context, [&] {
    if (currentInstance->direction == DIRECTION_WRITE) return STATUS_OK;
    DelimitedFile* file = &currentInstance->file;
    // A host reading a file asks for the next record each time: that mode goes without the table.
    if (request->mode == MODE_NEXT) return readNextRecord(file, request);
    switch (request->mode) {
      case MODE_FIRST: return readFirstRecord(file, request);
      case MODE_PREVIOUS: return readPreviousRecord(file, request);
      case MODE_LAST: return readLastRecord(file, request);
      case MODE_GO_TO: return readRecordAt(file, request);
      default: return STATUS_OK;
    }
  });
}

extern "C" int32_t WINAPI putRecordZOV(HostContext* context, FieldSource fieldSource) {
  return runInstanceEntry(context, [&] { return writeRecord(&currentInstance->file, fieldSource); });
}

extern "C" int32_t WINAPI getMapInfoZOV(HostContext* context, FieldDefSink sink, MapInfo* map) {
  return runInstanceEntry(context, [&] {
    fillMapInfo(map);
    if (currentInstance->direction == DIRECTION_READ) {
      DelimitedFile* file = &currentInstance->file;
      int16_t start = 0;
      if (map->hasHeaderRow != 0) start = readHeaderNames(file, sink);
      char stem[FIELD_STEM_SIZE];
      if (loadModuleString(ownModuleHandle, STRING_FIELD_STEM, stem, sizeof stem) == 0) copyText(stem, "Field");
      generateFieldNames(file, sink, start, stem);
    }
    keepMapInfo(map);
    return STATUS_OK;
  });
}

extern "C" int32_t WINAPI putMapInfoZOV(HostContext* context, HeaderNameSource source, MapInfo* map) {
  return runInstanceEntry(context, [&] {
    keepMapInfo(map);
    if (currentInstance->direction == DIRECTION_WRITE && map->hasHeaderRow != 0)
      return writeHeaderRow(&currentInstance->file, source);
    return STATUS_OK;
  });
}
