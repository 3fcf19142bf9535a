// Delimited text engine: the field scanner, the module's only reader of fields. Each call reads
// one field of the file's stream into its fieldText buffer, or reports the end of a record or of
// the data. Its rules are those of the plain reader (readFieldByCharacters), which goes one
// character at a time and keeps its place in a field as a state (fieldscanner.cpp); the fast tiers
// (fastfields.h) take the common fields straight from the window with the same result. Calls the
// text stream, the growable buffer and the memory check.
#pragma once
#include "../portability/status.h"
#include "delimitedfile.h"

// 0 with a field (its length in bytes), 502 once after each record, 501 after the last.
Status readField(DelimitedFile* file, uint32_t* length);

// The plain reader: the field at the stream's cursor one character at a time, after the check for
// the end of the data; readField as it would be without the fast tiers, but for the end of a record,
// which the caller reports first (FieldReader::next).
Status readFieldByCharacters(DelimitedFile* file, uint32_t* length);

// Passes over the header row, the record that it is: its line ends inside quotes are text, as the
// field scanner reads them. Past the line end that ends it, one more CR or LF goes with it, as a
// line takes it (skipLine). The stream's count of records stays: 0 or 501 as skipLine gives them,
// and a header that runs to the end of the data counts -1.
Status skipHeader(DelimitedFile* file);
