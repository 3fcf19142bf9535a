// Benchmark: the yardsticks that the module is measured against, each doing its work through the
// module's block size of 32000 bytes: a memchr pass and a plain write() (the machine's ceilings for
// reading and writing) and libcsv.
#pragma once
#include <string>

#include "generated_data.h"
#include "measure.h"

constexpr size_t BLOCK_SIZE = 32000;

// Counts the LF bytes of the file: records counts them, lengthSum stays 0.
Run memchrLines(const std::string& path);

// Writes bytes bytes of a block filled beforehand to a new file, as the exports create theirs:
// lengthSum is the count written.
Run writeCeiling(const std::string& path, uint64_t bytes);

Run libcsvParse(const std::string& path, char delimiter);

// The least that a reader of this interface does, for the generated data only (no quoted line
// ends, every record whole in a block after its predecessors): the same 32000-byte reads, each
// field's end found by 16-byte SSE2 scans (delimiter, CR, LF; inside quotes the quotation mark),
// with the ends of the last 32 bytes scanned kept for the fields that end in them; its text copied
// with a terminator, doubled quotation marks made one, and a 40-byte FieldValue handed to a
// stdcall callback that adds up the lengths. Nothing kept across reads but the unfinished line.
Run interfaceFloor(const std::string& path, char delimiter);

// The interface floor's reading one record a call, as the interface reads: a stdcall entry
// called through a pointer that the compiler cannot see through, its reading kept between the
// calls, with the progress figure (worked out again only when the position leaves the last
// figure's range) and the record number set at each; nothing else.
Run interfaceFloorPerCall(const std::string& path, char delimiter);

// The least that a writer of this interface does: every field pulled from the module runs' field
// source through a pointer that the compiler cannot see through, until its 502; written into
// 32000-byte blocks with write(), its quotation marks doubled by 16-byte scans that never read a
// page that the text does not reach, quoted always with commas and with tabs only when the text
// asks for it (a tab, comma, line end or quotation mark, a blank at either end); CR LF after each
// record. What it writes is the module's export byte for byte.
Run interfaceWriteFloor(const Records& records, const std::string& path, char delimiter);

// The write floor's calls of the field source alone, nothing written: what the calls that this
// interface makes for each field and each record's end take by themselves.
Run fieldSourceAlone(const Records& records);

// Writes every field quoted, as csv_write always does, with CR LF line ends.
Run libcsvWrite(const Records& records, const std::string& path, char delimiter);
