// Plug-in interface: the catalogue entry points. They need no instance.
#include "catalogue.h"

#include <cstring>

#include "../portability/text.h"
#include "entrypoints.h"
#include "frame.h"
#include "instance.h"

namespace {

// Answers the host's catalogue questions from a fixed table of two formats, CSV and TSV. The list
// call turns each row into a FormatEntry and appends it to the host's handle, taking filter and
// extension from the request's module and the name from this one. The other two calls give a
// format's description and empty default file names. Each runs in the entry frame, so a failed
// check becomes the returned status.
struct CatalogueFormat {
  uint32_t formatCode;
  UINT filterId;
  const char* filterFallback;
  UINT extensionId;
  const char* extensionFallback;
  UINT nameId;
};

const CatalogueFormat catalogueFormats[] = {
    {FORMAT_CSV, STRING_CSV_FILTER, "*.CSV;*.TXT", STRING_CSV_EXTENSION, "CSV", STRING_CSV_NAME},
    {FORMAT_TSV, STRING_TSV_FILTER, "*.TXT;*.TSV", STRING_TSV_EXTENSION, "TXT", STRING_TSV_NAME},
};

// The fallback is copied without a size, so it must fit the buffer with its terminating zero.
void loadOrFallback(HINSTANCE module, UINT id, char* buffer, int size, const char* fallback) {
  if (loadModuleString(module, id, buffer, size) == 0) copyText(buffer, fallback);
}

}  // namespace

extern "C" int32_t WINAPI getFormatListZOV(CatalogueRequest* request, uint32_t, SizedHandle* list) {
  return runEntryFrame([&] {
    SizedHandle handle = *list;
    for (const CatalogueFormat& format : catalogueFormats) {
      FormatEntry entry;
      // The entry is appended as raw bytes, so whatever is not set below reaches the host as zero.
      std::memset(&entry, 0, sizeof entry);
      entry.hostId = request->hostId;
      entry.engineSignature = ENGINE_SIGNATURE;
      entry.formatCode = format.formatCode;
      entry.flags = FORMAT_FLAGS;
      entry.version = FORMAT_VERSION;
      loadOrFallback(request->resourceModule, format.filterId, entry.filter, sizeof entry.filter,
                     format.filterFallback);
      loadOrFallback(request->resourceModule, format.extensionId, entry.extension, sizeof entry.extension,
                     format.extensionFallback);
      // Starts empty because the load's result is not looked at; the larger buffer lets
      // copyTextCut do the shortening to the entry's field.
      char name[256] = "";
      loadModuleString(ownModuleHandle, format.nameId, name, sizeof name);
      copyTextCut(entry.formatName, name, sizeof entry.formatName);
      handle = appendToSizedHandle(&entry, handle, sizeof entry);
      CHECK_MEMORY(handle);
    }
    *list = handle;
    return STATUS_OK;
  });
}

extern "C" int32_t WINAPI getFormatDescZOV(uint32_t, uint32_t formatCode, char* buffer, int32_t size) {
  return runEntryFrame([&] {
    // An unknown code leaves the id at 0, and the call still returns STATUS_OK.
    UINT id = 0;
    if (formatCode == FORMAT_CSV || formatCode == FORMAT_CSVD) id = STRING_CSV_DESCRIPTION;
    if (formatCode == FORMAT_TSV || formatCode == FORMAT_TSVD) id = STRING_TSV_DESCRIPTION;
    // A size of 0 would make the string load store a pointer into the buffer instead of text.
    if (size > 0) loadModuleString(ownModuleHandle, id, buffer, size);
    return STATUS_OK;
  });
}

extern "C" int32_t WINAPI getDefaultFileZOV(uint32_t, uint32_t, char* first, uint32_t, char* second, uint32_t) {
  return runEntryFrame([&] {
    // Both buffers need room for one byte, as the zeros are written unconditionally.
    first[0] = '\0';
    second[0] = '\0';
    return STATUS_OK;
  });
}
