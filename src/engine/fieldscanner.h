// Delimited text engine: the field scanner, the module's only reader of fields. Each call reads
// one field of the current instance's stream into its fieldText buffer, or reports the end of a
// record or of the data. Calls the text stream, the growable buffer and the memory check.
#pragma once
#include "../portability/status.h"

// 0 with a field (its length in bytes), 502 once after each record, 501 after the last.
Status readField(uint32_t* length);
