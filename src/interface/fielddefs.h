// Plug-in interface: the host's field definitions, built from a name and copied for the host.
// Calls nothing.
#pragma once
#include "../boundary/hostrecords.h"

// A name keeps at most this many bytes; the cut counts bytes, not characters.
constexpr size_t FIELD_NAME_LIMIT = 62;

void fillFieldDef(FieldDef* definition, int16_t number, const char* name);
extern "C" int16_t WINAPI copyFieldDef(const FieldDef* source, FieldDef* destination);
