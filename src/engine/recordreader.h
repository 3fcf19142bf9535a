// Delimited text engine: the record reader. It positions the file's stream by one of five modes,
// reads one record with the field scanner and hands every non-empty field to the host's field
// callback. Calls the text stream and the field scanner.
#pragma once
#include "../boundary/hostrecords.h"
#include "delimitedfile.h"

// The five positioning modes; each reads the record it reaches.
Status readFirstRecord(DelimitedFile* file, RecordRequest* request);
Status readPreviousRecord(DelimitedFile* file, RecordRequest* request);
Status readLastRecord(DelimitedFile* file, RecordRequest* request);
Status readRecordAt(DelimitedFile* file, RecordRequest* request);

// Reads the record at the stream's cursor.
Status readRecord(DelimitedFile* file, RecordRequest* request);

// The record after the last one read (the header row passed over first), or with a continuous
// file the first one again after the last.
Status readNextRecord(DelimitedFile* file, RecordRequest* request);
