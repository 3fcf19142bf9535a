// Benchmark data: deterministic records of six columns, held in memory, and their encoding as a
// CSV or TSV file (CR LF line ends, CP1250 text).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int COLUMNS = 6;

struct Records {
  std::vector<char> text;         // every field's text followed by a zero byte, record by record
  std::vector<uint32_t> lengths;  // COLUMNS per record, without the zero byte
  uint32_t count = 0;
  uint32_t quotedFields = 0;  // fields that hold a comma and quotation marks
  uint64_t fileBytes = 0;     // the encoded size, the same in both formats

  // What a host's field callback adds up over the records: length plus 1 for every field.
  uint64_t lengthSum() const;
  uint64_t recordLengthSum(uint32_t record) const;
};

// The same seed every time, so a smaller file holds the first records of a larger one.
Records generateRecords(uint64_t fileBytes);

// A field is quoted when it holds a delimiter of either format, a quotation mark or a line end:
// the rule by which the module writes TSV, so the module's TSV export reproduces this file.
std::string encodeRecords(const Records& records, char delimiter);

void writeFile(const std::string& path, const std::string& content, int copies);
