// Delimited text engine: building and copying field definitions.
#include "fieldmaprecords.h"

#include <cstring>

void fillFieldDef(FieldDef* definition, int16_t number, const char* name) {
  std::memset(definition, 0, sizeof *definition);
  definition->fieldNumber = number;
  definition->word4 = 1;
  definition->word6 = 1;
  definition->word10 = -4;
  definition->word12 = -4;
  definition->word16 = 256;
  definition->word28 = 1;
  // The copy brings no terminator: a name shorter than FIELD_NAME_LIMIT ends in the zeros left by
  // the memset, a longer one is cut.
  size_t length = strnlen(name, FIELD_NAME_LIMIT);
  std::memcpy(definition->name, name, length);
}

extern "C" int16_t WINAPI copyFieldDef(const FieldDef* source, FieldDef* destination) {
  // Only number, name and word4 follow the source; all else gets the fixed defaults, whatever the
  // source holds.
  fillFieldDef(destination, source->fieldNumber, source->name);
  destination->word4 = source->word4;
  return 0;
}
