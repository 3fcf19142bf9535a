// Plug-in interface: the format catalogue, and the ids of the module's string table.
#pragma once
#include "../boundary/hostrecords.h"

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
