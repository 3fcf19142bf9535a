// Plug-in interface: the fourteen exported entry points. Each runs in the entry frame and
// returns its status in the low 16 bits of its 32-bit result.
#pragma once
#include "../boundary/hostrecords.h"
#include "../portability/sizedhandle.h"

extern "C" {
int32_t WINAPI getFormatListZOV(CatalogueRequest* request, uint32_t unused, SizedHandle* list);
int32_t WINAPI getFormatDescZOV(uint32_t unused, uint32_t formatCode, char* buffer, int32_t size);
int32_t WINAPI getDefaultFileZOV(uint32_t unused1, uint32_t unused2, char* first, uint32_t unused4, char* second,
                                 uint32_t unused6);
int32_t WINAPI recognizeFileZOV(HostContext* context, RecognizeRequest* request);
// Puts a new instance in the context's slot, which the open, close and abort calls require. The
// instance stays there even when the format is unrecognized, so terminateZOV must still follow.
int32_t WINAPI initializeZOV(HostContext* context, FileDesc* fileDesc, uint32_t option, uint32_t direction);
// When writing, an existing file is deleted and created anew.
int32_t WINAPI openFileZOV(HostContext* context, FileDesc* fileDesc, uint32_t unused);
// Binds the file only when reading, and skips no header row.
int32_t WINAPI openFileForMapZOV(HostContext* context, FileDesc* fileDesc);
// A continuous write stays bound here; terminateZOV then flushes and closes it.
int32_t WINAPI closeFileZOV(HostContext* context, uint32_t unused1, uint32_t unused2);
int32_t WINAPI terminateZOV(HostContext* context);
// Pending output is still written before the instance is freed.
int32_t WINAPI abortZOV(HostContext* context);
int32_t WINAPI getRecordZOV(HostContext* context, RecordRequest* request);
int32_t WINAPI putRecordZOV(HostContext* context, FieldSource fieldSource);
int32_t WINAPI getMapInfoZOV(HostContext* context, FieldDefSink sink, MapInfo* map);
int32_t WINAPI putMapInfoZOV(HostContext* context, HeaderNameSource source, MapInfo* map);
}
