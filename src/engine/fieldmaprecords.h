// Delimited text engine: the records of the field map. MapInfo and FieldDef cross the module
// boundary (their layouts are the boundary's); FieldStats stays inside the engine.
#pragma once
#include "../boundary/hostrecords.h"

struct FieldStats {
  uint32_t recordCount;
  uint32_t longestField;
  uint32_t longestRecord;
  int16_t maxFields;
  int16_t minFields;
};

// A name keeps at most this many bytes; the cut counts bytes, not characters.
constexpr size_t FIELD_NAME_LIMIT = 62;

void fillFieldDef(FieldDef* definition, int16_t number, const char* name);
extern "C" int16_t WINAPI copyFieldDef(const FieldDef* source, FieldDef* destination);
