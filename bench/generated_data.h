// Benchmark data: deterministic records of six columns in one of two shapes, held in memory, and
// their encoding as a CSV or TSV file (CR LF line ends, CP1250 text). Portable: the Windows runner
// generates the same records as the Linux benchmark.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int COLUMNS = 6;

enum class Shape {
  Short,   // ids, integers, short codes, dates, empty fields: about 7 bytes a field
  Longer,  // numbers, names, places, dates, amounts and remarks of several words
};

const char* shapeName(Shape shape);

struct Records {
  std::vector<char> text;         // every field's text followed by a zero byte, record by record
  std::vector<uint32_t> lengths;  // COLUMNS per record, without the zero byte
  uint32_t count = 0;
  uint32_t quotedFields = 0;  // fields that hold a comma and quotation marks
  uint32_t emptyFields = 0;
  uint64_t fileBytes = 0;     // the encoded size, the same in both formats

  // What a host's field callback adds up over the records when reading: length plus 1 for every
  // field that is not empty (an empty field reaches no callback).
  uint64_t lengthSum() const;
  uint64_t recordLengthSum(uint32_t record) const;
};

// The same seed every time, so a smaller file holds the first records of a larger one.
Records generateRecords(Shape shape, uint64_t fileBytes);

// A field is quoted when it holds a delimiter of either format, a quotation mark or a line end:
// the rule by which the module writes TSV, so the module's TSV export reproduces this file.
std::string encodeRecords(const Records& records, char delimiter);
