// Fuzz support: the reading rules of the module written out plainly over bytes in memory, with
// no window, no refill and no fast paths: character by character, as the rules are stated (the
// scanner, the line skipping and the numbering of a record's fields are the reference reader of
// tests/support/referencereader.h, which the fast paths' tests hold the engine to as well). The
// targets compare the module with it. It calls nothing of the module; the lead bytes come straight
// from the stand-in's GetCPInfo.
#pragma once
#include <cstdint>
#include <vector>

#include "fuzzsupport.h"

// The code page whose lead bytes the rules read by from now on (the ANSI code page of the process
// until told otherwise); a ModelText keeps the one of its making.
void modelUseCodePage(uint32_t codePage);
// Lead bytes of that code page.
bool modelIsLeadByte(uint8_t byte);
bool modelCodePageHasLeadBytes();

// One recognition reading of a sample (delimiter and quote 0 when the reading has none); the
// bytes past length up to the end of the buffer are only looked into.
int32_t modelScanSample(const uint8_t* bytes, int32_t length, int32_t delimiter, int32_t quote);

// The content test over a whole file: the code of the first reading that fits its first 32000
// bytes ('CSV ', 'TSV ' or 'UNTX'), or 0.
uint32_t modelSniff(const uint8_t* bytes, size_t size);

struct ModelField {
  int16_t number;
  Bytes text;
};

inline bool operator==(const ModelField& left, const ModelField& right) {
  return left.number == right.number && left.text == right.text;
}

// Fields in a list that keeps its storage from one use to the next: filled again, it allocates
// nothing once it has held as many fields as long, which a file of many short fields needs.
class FieldList {
 public:
  void clear() { count_ = 0; }
  void add(int16_t number, const uint8_t* text, size_t length);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const ModelField* begin() const { return fields_.data(); }
  const ModelField* end() const { return fields_.data() + count_; }
  const ModelField& back() const { return end()[-1]; }

 private:
  std::vector<ModelField> fields_;
  size_t count_ = 0;
};

bool operator==(const FieldList& left, const FieldList& right);

// The fields as " number:text" each, for the messages of failed requirements.
std::string describeFields(const FieldList& fields);

// The text stream, field scanner and record reader of one instance over the bytes of a file.
class ModelText {
 public:
  ModelText(const uint8_t* bytes, size_t size, bool comma);

  // The stream as a bind or a rewind leaves it.
  void rewind();
  int32_t readChar();
  int32_t peekChar() const;
  bool atEnd() const { return atEnd_; }
  uint32_t position() const { return uint32_t(cursor_); }
  Status skipLine();
  Status skipHeader();
  // The scanner: 0 with the field's text, 502 after each record, 501 after the last.
  Status readField(Bytes* text);
  int32_t recordNumber() const { return recordNumber_; }

  // A record at the stream's place, its non-empty fields numbered; 0 or 501. Sets progress as
  // the reader does (left alone for an empty file).
  Status readRecord(FieldList* fields, uint16_t* progress);

  // getRecordZOV: the mode and target of the request, the header flag and the record count of
  // the statistics, and whether the host reads continuously.
  Status getRecord(int16_t mode, int16_t target, bool header, uint32_t recordCount, bool continuous,
                   FieldList* fields, uint16_t* progress);

  // The statistics pass of the field map, which leaves the stream rewound.
  struct Stats {
    uint32_t recordCount;
    int16_t maxFields;
  };
  Stats fieldStats();
  // The names of the first line, as the field map reads them, leaving the stream where it ends.
  std::vector<Bytes> headerNames();

 private:
  bool isDoubleByteAt(size_t at) const;
  int32_t characterAt(size_t at) const;
  void skipLines(int32_t count);
  Status readFirst(bool header, FieldList* fields, uint16_t* progress);
  Bytes text_;  // the field that the record reader reads

  const bool* lead_;
  const uint8_t* bytes_;
  size_t size_;
  bool comma_;
  size_t cursor_ = 0;
  bool atEnd_ = false;
  // What the scanner carries from one field to the next.
  struct ScanState {
    Status lastStatus = 0;
    int32_t lastTerminator = 0;
  };
  ScanState scan_;
  int32_t recordNumber_ = 0;
};
