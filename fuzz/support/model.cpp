// Fuzz support: the reading rules, character by character.
#include "model.h"

#include <windows.h>

#include "referencereader.h"

namespace {

using reference::BLANK;
using reference::COMMA;
using reference::CR;
using reference::LF;
using reference::QUOTE;
using reference::TAB;

// Reads delimited text from memory one character at a time, to give the expected answers for
// recognition, records, statistics and header names. A table of lead bytes, picked by code page
// and shared by both halves, decides where a character is two bytes wide. Sniffing scans one
// sample under three readings in turn, while ModelText moves a single cursor over the whole file:
// fields are built from characters, records from fields, and the request modes from skipping lines
// and reading records. Choose the code page before making a ModelText, which keeps the table in
// use at that moment.
struct LeadBytes {
  UINT codePage = 0;
  bool lead[256] = {};
  bool any = false;
  explicit LeadBytes(UINT page) : codePage(page) {
    CPINFO info;
    FUZZ_REQUIRE(GetCPInfo(codePage, &info), "no GetCPInfo for code page %u", codePage);
    // LeadByte holds inclusive pairs ended by a zero, so 0x81, 0x9F marks 31 bytes. The inner
    // counter is an int because a byte counter would wrap and never pass a range ending at 0xFF.
    for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range]; range += 2)
      for (int byte = info.LeadByte[range]; byte <= info.LeadByte[range + 1]; ++byte) lead[byte] = any = true;
  }
};

// The tables made so far, one per code page, and the one in use.
std::vector<LeadBytes>& madeTables() {
  static std::vector<LeadBytes> tables;
  return tables;
}
const LeadBytes* tableInUse = nullptr;

const LeadBytes& leadBytes() {
  if (!tableInUse) modelUseCodePage(GetACP());
  return *tableInUse;
}

int32_t signedByte(uint8_t byte) { return int32_t(int8_t(byte)); }

}  // namespace

void modelUseCodePage(uint32_t codePage) {
  std::vector<LeadBytes>& tables = madeTables();
  for (const LeadBytes& table : tables)
    if (table.codePage == codePage) {
      tableInUse = &table;
      return;
    }
  // Reserved once, so that the tables never move under a ModelText that keeps one.
  if (tables.capacity() == 0) tables.reserve(8);
  // Growing past the reserve would move the tables and leave tableInUse and each kept lead_
  // pointer dangling, so the run fails instead.
  FUZZ_REQUIRE(tables.size() < tables.capacity(), "more than %zu code pages", tables.capacity());
  tables.emplace_back(codePage);
  tableInUse = &tables.back();
}

bool modelIsLeadByte(uint8_t byte) { return leadBytes().lead[byte]; }
bool modelCodePageHasLeadBytes() { return leadBytes().any; }

int32_t modelScanSample(const uint8_t* bytes, int32_t length, int32_t delimiter, int32_t quote) {
  if (length <= 0) return 0;
  // Both bytes are taken as signed: 0x81 0x40 gives -127 * 256 + 64 = -32448. With lead bytes from
  // 0x80 up, a pair is at most -129 and can't equal a single byte, so a trail byte is never
  // mistaken for a delimiter or quote.
  auto characterAt = [&](int32_t at) {
    return modelIsLeadByte(bytes[at]) ? signedByte(bytes[at]) * 256 + signedByte(bytes[at + 1]) : signedByte(bytes[at]);
  };
  auto widthAt = [&](int32_t at) { return modelIsLeadByte(bytes[at]) ? 2 : 1; };
  bool inQuotes = false;
  int32_t inLine = 0, most = 0, lineEnds = 0;
  int32_t at = 0;
  while (at < length) {
    int32_t c = characterAt(at);
    at += widthAt(at);
    // Tested before the quote handling, so a binary byte rejects the sample inside quotes too.
    if ((c >= 0 && c <= 6) || (c >= 14 && c <= 31)) return 0;
    if (quote != 0 && c == quote) {
      if (!inQuotes) {
        inQuotes = true;
      } else if (characterAt(at) == quote) {
        at += widthAt(at);
      } else {
        inQuotes = false;
      }
      continue;
    }
    if (inQuotes) continue;
    if (delimiter != 0 && c == delimiter) ++inLine;
    // Only CR ends a line; a lone LF leaves the delimiter count running. Delimiters after the last
    // CR never reach most, so "a,b" alone doesn't fit but "a,b" with a CR does.
    if (c == CR) {
      if (characterAt(at) == LF) at += 1;
      if (inLine > most) most = inLine;
      inLine = 0;
      ++lineEnds;
    }
  }
  return most > 0 || (delimiter == 0 && lineEnds >= 1) ? 1 : 0;
}

uint32_t modelSniff(const uint8_t* bytes, size_t size) {
  const int32_t sampled = int32_t(size < 32000 ? size : 32000);
  // The last four bytes read are only looked into.
  const int32_t length = sampled - 4;
  // The first fit wins, so text that fits both comma and tab is CSV. A file of four bytes or fewer
  // gives a length of zero or less, which no reading fits.
  if (modelScanSample(bytes, length, ',', '"')) return FORMAT_CSV;
  if (modelScanSample(bytes, length, '\t', 0)) return FORMAT_TSV;
  if (modelScanSample(bytes, length, 0, 0)) return FORMAT_UNTX;
  return 0;
}

void FieldList::add(int16_t number, const uint8_t* text, size_t length) {
  // Slots beyond count_ survive clear(), and assign reuses their text storage.
  if (count_ == fields_.size()) fields_.emplace_back();
  ModelField& field = fields_[count_++];
  field.number = number;
  field.text.assign(text, text + length);
}

bool operator==(const FieldList& left, const FieldList& right) {
  if (left.size() != right.size()) return false;
  for (const ModelField *one = left.begin(), *other = right.begin(); one != left.end(); ++one, ++other)
    if (!(*one == *other)) return false;
  return true;
}

std::string describeFields(const FieldList& fields) {
  std::string out;
  for (const ModelField& field : fields) out += " " + std::to_string(field.number) + ":" + describeBytes(field.text);
  return out.empty() ? " (none)" : out;
}

ModelText::ModelText(const uint8_t* bytes, size_t size, bool comma)
    : lead_(leadBytes().lead), bytes_(bytes), size_(size), comma_(comma) {}

void ModelText::rewind() {
  cursor_ = 0;
  atEnd_ = false;
  scan_ = ScanState();
  recordNumber_ = 0;
}

// A lead byte that is the last byte of the file has no trail byte and stands alone (the module's
// choice where the rules leave it open).
bool ModelText::isDoubleByteAt(size_t at) const { return lead_[bytes_[at]] && at + 1 < size_; }

int32_t ModelText::characterAt(size_t at) const {
  if (isDoubleByteAt(at)) return signedByte(bytes_[at]) * 256 + signedByte(bytes_[at + 1]);
  return signedByte(bytes_[at]);
}

int32_t ModelText::readChar() {
  // The end is flagged only by a read that finds nothing left, not by reading the last byte. The 0
  // returned then looks like a zero byte, so callers must check atEnd_.
  if (cursor_ >= size_) atEnd_ = true;
  if (atEnd_) return 0;
  int32_t value = characterAt(cursor_);
  cursor_ += isDoubleByteAt(cursor_) ? 2 : 1;
  return value;
}

int32_t ModelText::peekChar() const { return cursor_ < size_ ? characterAt(cursor_) : 0; }

Status ModelText::skipLine() { return reference::skipLine(*this, recordNumber_); }

// The header row is the record that it is: a line end inside a quoted section is text, and a
// quotation mark opens one only as a field's first character (in the comma format after blanks).
// Past the line end that ends it one more CR or LF goes with it, as with a line; the record count
// stays, but for a header that runs to the end, which counts -1.
Status ModelText::skipHeader() {
  const int32_t delimiter = comma_ ? COMMA : TAB;
  uint32_t count = 0;
  bool fieldStart = true;
  bool inQuotes = false;
  for (;;) {
    int32_t c = readChar();
    if (atEnd_) {
      if (count == 0) return STATUS_END_OF_FILE;
      --recordNumber_;
      return STATUS_OK;
    }
    ++count;
    if (inQuotes) {
      if (c == QUOTE) {
        if (peekChar() == QUOTE) {
          readChar();
          ++count;
        } else {
          inQuotes = false;
        }
      }
      continue;
    }
    if (fieldStart) {
      if (c == QUOTE) {
        inQuotes = true;
        fieldStart = false;
        continue;
      }
      // Blanks keep fieldStart set, so a quote after them still opens a section; in the tab format
      // a blank already makes the field unquoted.
      if (comma_ && c == BLANK) continue;
      fieldStart = false;
    }
    if (c == delimiter) {
      fieldStart = true;
      continue;
    }
    if (c == CR || c == LF) break;
  }
  if (peekChar() == CR || peekChar() == LF) readChar();
  return STATUS_OK;
}

Status ModelText::readField(Bytes* text) {
  text->clear();
  // The callback must run while the cursor is just past the kept character, since it copies the
  // raw bytes from behind the cursor.
  return reference::readField(*this, scan_, comma_, [&](int32_t c) {
    if (reference::characterWidth(c) == 2) text->push_back(bytes_[cursor_ - 2]);
    text->push_back(bytes_[cursor_ - 1]);
  });
}

Status ModelText::readRecord(FieldList* fields, uint16_t* progress) {
  // Both callbacks share text_: the field must be added, and so copied, before the next read
  // clears it. Fields are appended to whatever the list already holds.
  const Status status = reference::readRecordFields(
      [&](uint32_t& length) {
        const Status read = readField(&text_);
        length = uint32_t(text_.size());
        return read;
      },
      [&](int16_t number, uint32_t length) { fields->add(number, text_.data(), length); });
  // The product is 64 bits wide, as 50,000,000 * 100 would overflow 32. The division truncates: 5
  // of 8 bytes is 62.
  if (size_ != 0) *progress = uint16_t(uint64_t(cursor_) * 100 / size_);
  ++recordNumber_;
  return status;
}

void ModelText::skipLines(int32_t count) {
  while (count != 0 && skipLine() == STATUS_OK) --count;
}

Status ModelText::readFirst(bool header, FieldList* fields, uint16_t* progress) {
  rewind();
  if (header) skipHeader();
  Status status = readRecord(fields, progress);
  // Set outright, whatever the header skip and the read did to the count.
  recordNumber_ = 1;
  return status;
}

Status ModelText::getRecord(int16_t mode, int16_t target, bool header, uint32_t recordCount, bool continuous,
                            FieldList* fields, uint16_t* progress) {
  switch (mode) {
    case 1:
      return readFirst(header, fields, progress);
    case 2: {
      if (header && recordNumber_ == 0) skipHeader();
      Status status = readRecord(fields, progress);
      if (status == STATUS_END_OF_FILE && continuous) status = readFirst(header, fields, progress);
      return status;
    }
    case 3: {
      // Taken before rewind() zeroes the count. At record 3, wanted is 2: one line is skipped and
      // the second record read. At record 1 there is no previous one, and the stream stays
      // rewound.
      int32_t wanted = recordNumber_ - 1;
      rewind();
      if (header) skipHeader();
      if (wanted - 1 < 0) return STATUS_END_OF_FILE;
      skipLines(wanted - 1);
      Status status = readRecord(fields, progress);
      recordNumber_ = wanted;
      return status;
    }
    case 4: {
      int32_t last = int32_t(recordCount) - 1;
      rewind();
      if (header) skipHeader();
      // recordCount includes the header row, which skipHeader has already passed. A count of 5
      // with a header skips 3 lines and reads record 4; without one it skips 4 and reads record 5.
      int32_t lines = header ? last - 1 : last;
      if (lines < 0) return STATUS_END_OF_FILE;
      skipLines(lines);
      Status status = readRecord(fields, progress);
      recordNumber_ = header ? last : last + 1;
      return status;
    }
    case 5: {
      // At record 2 with target 6, next is 3, so records 3 to 5 are skipped. Only a target behind
      // next rewinds and passes the header again; an equal one is read where the stream stands.
      int32_t next = recordNumber_ + 1;
      int32_t lines = 0;
      if (next < target) {
        lines = target - next;
      } else if (next > target) {
        rewind();
        if (header) skipHeader();
        lines = target - 1;
      }
      skipLines(lines);
      Status status = readRecord(fields, progress);
      recordNumber_ = target;
      return status;
    }
    default:
      return STATUS_OK;
  }
}

ModelText::Stats ModelText::fieldStats() {
  Stats stats{0, 0};
  rewind();
  Bytes text;
  for (;;) {
    int16_t count = 0;
    size_t sum = 0;
    Status status;
    while ((status = readField(&text)) == STATUS_OK) {
      sum += text.size();
      ++count;
    }
    if (status != STATUS_END_OF_RECORD) break;
    if (count > stats.maxFields) stats.maxFields = count;
    // A record whose fields are all empty isn't counted, though its fields still raise maxFields.
    if (sum != 0) ++stats.recordCount;
  }
  rewind();
  return stats;
}

// Empty names are kept, so a name's place in the list matches its column.
std::vector<Bytes> ModelText::headerNames() {
  rewind();
  std::vector<Bytes> names;
  Bytes text;
  while (readField(&text) == STATUS_OK) names.push_back(text);
  return names;
}
