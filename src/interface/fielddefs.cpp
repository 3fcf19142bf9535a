// Plug-in interface: building and copying field definitions.
#include "fielddefs.h"

#include <cstring>

// Builds field definitions by laying a template over the whole record, then setting the number and
// at most 62 name bytes; no terminator is copied with the name.
void fillFieldDef(FieldDef* definition, int16_t number, const char* name) {
  std::memcpy(definition, &FIELD_DEF_TEMPLATE, sizeof *definition);
  definition->fieldNumber = number;
  size_t length = strnlen(name, FIELD_NAME_LIMIT);
  std::memcpy(definition->name, name, length);
}

extern "C" int16_t WINAPI copyFieldDef(const FieldDef* source, FieldDef* destination) {
  fillFieldDef(destination, source->fieldNumber, source->name);
  // Must follow the fill, which overwrites this word with the template's.
  destination->word4 = source->word4;
  return 0;
}
