// Plug-in interface: the format catalogue and the host records that it fills.
#pragma once
#include "../portability/sizedhandle.h"

#pragma pack(push, 1)
struct CatalogueRequest {
  uint32_t hostId;
  uint8_t hostBytes4[108];
  HINSTANCE resourceModule;
};

struct FormatEntry {
  uint32_t reserved;
  uint32_t hostId;
  uint32_t engineSignature;
  uint32_t formatCode;
  uint32_t flags;
  uint32_t version;
  char filter[64];
  char extension[32];
  char formatName[64];
};
#pragma pack(pop)
static_assert(offsetof(CatalogueRequest, resourceModule) == 112, "CatalogueRequest layout");
static_assert(sizeof(FormatEntry) == 184, "FormatEntry crosses the module boundary");
static_assert(offsetof(FormatEntry, filter) == 24 && offsetof(FormatEntry, extension) == 88, "FormatEntry layout");
static_assert(offsetof(FormatEntry, formatName) == 120, "FormatEntry layout");

// The module's string table.
enum : UINT {
  STRING_CSV_NAME = 301,
  STRING_TSV_NAME = 302,
  STRING_CSV_FILTER = 303,
  STRING_CSV_EXTENSION = 304,
  STRING_TSV_FILTER = 305,
  STRING_TSV_EXTENSION = 306,
  STRING_CSV_DESCRIPTION = 311,
  STRING_TSV_DESCRIPTION = 312,
  STRING_FIELD_STEM = 320,
  STRING_VERSION = 10001,
};
