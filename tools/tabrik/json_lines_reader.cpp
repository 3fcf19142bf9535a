// The JSON Lines reader of export. A line of the common shape is read by a shortcut that copies
// its strings sixteen bytes at a time; any other goes through RapidJSON's SAX reader, which hands
// the strings to the record as they are parsed; a line that it does not take whole as a record
// (a syntax error, a value that is no field, a character that the encoding cannot hold, a lone
// high surrogate, which RapidJSON refuses but the tool reads as a code point) is parsed again by
// the tool's own JSON parser, which decides it and says exactly what is wrong and where.
#include "json_lines_reader.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#define RAPIDJSON_SSE2
#include <rapidjson/reader.h>

#include "encoding.h"
#include "json.h"
#include "tabrik/short_fields.h"

namespace tabrik::tool {

namespace {

// Room after every line for the terminating zero and for RapidJSON's reads of whole 16-byte
// blocks.
constexpr std::size_t PADDING = 32;

// A field number as an object's key: 1 to 32767 in decimal digits; 0 for any other key.
template <typename Char>
int fieldNumberOf(const Char* key, std::size_t size) {
  if (size == 0 || size > 5 || key[0] == '0') return 0;
  int number = 0;
  for (std::size_t index = 0; index < size; ++index) {
    if (key[index] < '0' || key[index] > '9') return 0;
    number = number * 10 + int(key[index] - '0');
  }
  return number <= 32767 ? number : 0;
}

std::string describeCodePoint(char32_t codePoint) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "U+";
  for (int shift = codePoint > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) text += digits[(codePoint >> shift) & 15];
  return text;
}

std::string bytesOf(const std::u32string& text, const Encoding& encoding, const std::string& where) {
  std::string bytes;
  char32_t unwritable = 0;
  if (!encoding.encode(text, bytes, unwritable))
    throw InputError{where + ": the character " + describeCodePoint(unwritable) + " cannot be written in " +
                     encoding.name()};
  if (bytes.find('\0') != std::string::npos)
    throw InputError{where + ": a zero byte cannot be written to delimited text"};
  return bytes;
}

// One line of records as the tool's own parser reads it: an array of strings gives fields 1,
// 2, ...; an object gives the fields that its keys number.
Record recordOf(const JsonValue& value, const Encoding& encoding, const std::string& where) {
  Record record;
  if (value.kind == JsonValue::Kind::array) {
    if (value.items.size() > 32767) throw InputError{where + ": more than 32767 fields"};
    for (std::size_t index = 0; index < value.items.size(); ++index) {
      const std::string field = where + ", field " + std::to_string(index + 1);
      if (value.items[index].kind != JsonValue::Kind::string)
        throw InputError{field + ": expected a string, found " + describeKind(value.items[index].kind)};
      record.push_back(Field{int16_t(index + 1), bytesOf(value.items[index].text, encoding, field)});
    }
    return record;
  }
  if (value.kind != JsonValue::Kind::object)
    throw InputError{where + ": expected an array of strings or an object of fields, found " +
                     describeKind(value.kind)};
  for (const auto& member : value.members) {
    const int number = fieldNumberOf(member.first.data(), member.first.size());
    const std::string key = displayText(member.first);
    if (number < 1) throw InputError{where + ": the key \"" + key + "\" is not a field number from 1 to 32767"};
    const std::string field = where + ", field " + key;
    if (member.second.kind != JsonValue::Kind::string)
      throw InputError{field + ": expected a string, found " + describeKind(member.second.kind)};
    record.push_back(Field{int16_t(number), bytesOf(member.second.text, encoding, field)});
  }
  std::sort(record.begin(), record.end(), [](const Field& a, const Field& b) { return a.number < b.number; });
  for (std::size_t index = 1; index < record.size(); ++index)
    if (record[index].number == record[index - 1].number)
      throw InputError{where + ": field " + std::to_string(record[index].number) + " is given twice"};
  return record;
}

}  // namespace

// The record being read: the bytes of its fields, each followed by a zero byte, and where each
// field lies in them; its views are made once the record is whole, in the order of numbers.
struct JsonLinesReader::Parser : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Parser> {
  struct Entry {
    int16_t number;
    uint32_t size;
    std::size_t offset;
  };

  explicit Parser(const Encoding& encoding) : encoding(encoding) {}

  // Takes the line (with a zero byte after it) as the record, or gives false.
  bool parse(char* line, std::size_t size) {
    bytes.clear();
    entries.clear();
    depth = 0;
    count = 0;
    object = false;
    rapidjson::StringStream stream(line);
    const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, *this);
    // A zero byte in the line ends RapidJSON's text early: the line then is not taken whole.
    if (result.IsError() || stream.Tell() != size || depth != 0) return false;
    if (object) {
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
      for (std::size_t index = 1; index < entries.size(); ++index)
        if (entries[index].number == entries[index - 1].number) return false;
    }
    return true;
  }

  void take(const Record& record) {
    bytes.clear();
    entries.clear();
    for (const Field& field : record) {
      entries.push_back(Entry{field.number, uint32_t(field.bytes.size()), bytes.size()});
      bytes += field.bytes;
      bytes += '\0';
    }
  }

  RecordView view() {
    views.clear();
    for (const Entry& entry : entries) views.push_back(FieldView{entry.number, entry.size, bytes.data() + entry.offset});
    return RecordView{views.data(), views.size()};
  }

  // The handler of the SAX reader: a value that is no field refuses the line.
  bool Default() { return false; }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  bool StartArray() { return begin(false); }
  bool StartObject() { return begin(true); }
  bool EndArray(rapidjson::SizeType) { return --depth, true; }
  bool EndObject(rapidjson::SizeType) { return --depth, true; }
  bool Key(const char* text, rapidjson::SizeType size, bool) {
    key = fieldNumberOf(text, size);
    return key > 0;
  }
  bool String(const char* text, rapidjson::SizeType size, bool) {
    if (depth != 1) return false;
    const int number = object ? key : ++count;
    if (number > 32767) return false;
    const std::size_t offset = bytes.size();
    char32_t unwritable;
    if (!encoding.encodeUtf8(text, size, bytes, unwritable)) return false;
    const std::size_t written = bytes.size() - offset;
    if (std::memchr(bytes.data() + offset, 0, written)) return false;
    bytes += '\0';
    entries.push_back(Entry{int16_t(number), uint32_t(written), offset});
    return true;
  }

  bool begin(bool isObject) {
    if (depth++) return false;
    object = isObject;
    return true;
  }

  const Encoding& encoding;
  rapidjson::Reader reader;
  std::string bytes;
  std::vector<Entry> entries;
  std::vector<FieldView> views;
  int depth = 0;
  int count = 0;
  int key = 0;
  bool object = false;
};

// Lines of the common shape, read without a parser: an object whose keys are field numbers in
// rising order, or an array, of strings without \u escapes (in a single-byte character set, of
// ASCII alone), with no space between the tokens. Such a line is a record as the parser would
// read it, with the same bytes; any other line gives false, and the parser decides it.
struct JsonLinesReader::Shortcut {
  // Takes the line, followed by a zero byte and then by at least 16 bytes that may be read, as
  // the record, or gives false.
  bool parse(const char* line, std::size_t size, bool utf8) {
    views.clear();
    // The bytes of a field are no more than its string, and the zero byte takes the place of the
    // closing quotation mark; a 16-byte store may reach past the last.
    if (bytes.size() < size + 16) bytes.resize(std::max(2 * bytes.size(), size + 16));
    char* out = bytes.data();
    const char* at = line;
    const char* const end = line + size;
    const bool object = *at == '{';
    if (!object && *at != '[') return false;
    const char close = object ? '}' : ']';
    if (*++at == close) return ++at == end;
    int last = 0;
    for (;;) {
      int number = last + 1;
      if (object) {
        if (*at++ != '"' || *at < '1' || *at > '9') return false;
        number = 0;
        for (int digits = 0; *at >= '0' && *at <= '9'; ++digits) {
          if (digits == 5) return false;
          number = number * 10 + (*at++ - '0');
        }
        if (number <= last || at[0] != '"' || at[1] != ':') return false;
        at += 2;
      }
      if (number > 32767 || *at++ != '"') return false;
      char* const start = out;
      if (!string(at, end, out, utf8)) return false;
      *out++ = '\0';
      // Member by member, as the host's import does, not through a copy of a whole view.
      FieldView& view = views.emplace_back();
      view.number = int16_t(number);
      view.size = uint32_t(out - 1 - start);
      view.bytes = start;
      last = number;
      if (*at == close) return ++at == end;
      if (*at++ != ',') return false;
    }
  }

  // The string that begins at at, up to its closing quotation mark, which at is left after.
  static bool string(const char*& at, const char* end, char*& out, bool utf8) {
    for (;;) {
      // Sixteen bytes are copied as they stand, and the output moves on by the plain ones; the
      // zero byte after the line is not plain.
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
      const unsigned mask = jsonSpecials(block, utf8);
      if (!mask) {
        at += 16;
        out += 16;
        continue;
      }
      const unsigned run = unsigned(__builtin_ctz(mask));
      at += run;
      out += run;
      const unsigned char byte = static_cast<unsigned char>(*at);
      if (byte == '"') {
        ++at;
        return true;
      }
      if (byte == '\\') {
        const char* const escapes = "\"\"\\\\//b\bf\fn\nr\rt\t";
        const char* found = at[1] ? std::strchr(escapes, at[1]) : nullptr;
        if (!found || (found - escapes) % 2) return false;
        *out++ = found[1];
        at += 2;
        continue;
      }
      // A two-byte sequence that the end of a block split needs no more than a look at both.
      const bool pair = byte >= 0xC2 && byte <= 0xDF && (static_cast<unsigned char>(at[1]) & 0xC0) == 0x80;
      const std::size_t length = byte < 0x80 || !utf8 ? 0 : pair ? 2 : utf8Sequence(at, end);
      if (!length) return false;
      // Four bytes, the longest sequence, are copied, and the output moves on by the sequence.
      std::memcpy(out, at, 4);
      out += length;
      at += length;
    }
  }

  RecordView view() const { return RecordView{views.data(), views.size()}; }

  PageBlock bytes;
  std::vector<FieldView> views;
};

JsonLinesReader::JsonLinesReader(std::istream& in, const Encoding& encoding, std::size_t blockSize)
    : in_(in), encoding_(encoding), block_(blockSize + PADDING), parser_(std::make_unique<Parser>(encoding)),
      shortcut_(std::make_unique<Shortcut>()) {}

JsonLinesReader::~JsonLinesReader() = default;

bool JsonLinesReader::nextLine(char*& line, std::size_t& size) {
  for (;;) {
    char* start = block_.data() + begin_;
    if (char* found = static_cast<char*>(std::memchr(block_.data() + searched_, '\n', end_ - searched_))) {
      line = start;
      size = std::size_t(found - start);
      begin_ = searched_ = std::size_t(found - block_.data()) + 1;
      return true;
    }
    searched_ = end_;
    if (ended_) {
      if (begin_ == end_) return false;
      line = start;
      size = end_ - begin_;
      begin_ = searched_ = end_;
      return true;
    }
    // The unfinished line moves to the front of the block, which grows when the line fills it.
    std::memmove(block_.data(), start, end_ - begin_);
    end_ -= begin_;
    searched_ = end_;
    begin_ = 0;
    if (block_.size() - end_ <= PADDING) block_.resize(2 * block_.size());
    in_.read(block_.data() + end_, std::streamsize(block_.size() - PADDING - end_));
    const std::size_t got = std::size_t(in_.gcount());
    end_ += got;
    read_ += got;
    if (got == 0) ended_ = true;
  }
}

bool JsonLinesReader::next(RecordView& record) {
  char* line;
  std::size_t size;
  for (;;) {
    if (!nextLine(line, size)) return false;
    ++lineNumber_;
    if (size && line[size - 1] == '\r') --size;
    if (size) break;
    if (firstLine_ == lineNumber_) ++firstLine_;
  }
  namesLine_ = false;
  if (lineNumber_ == firstLine_ && namesOf(std::string(line, size))) return record = parser_->view(), true;
  const char saved = line[size];
  line[size] = '\0';
  // The shortcut passes UTF-8 through as it stands, and takes only ASCII text for any other set.
  if (shortcut_->parse(line, size, !encoding_.singleByte() && !encoding_.multiByte())) {
    line[size] = saved;
    record = shortcut_->view();
    return true;
  }
  const bool taken = isUtf8(line, size) && parser_->parse(line, size);
  line[size] = saved;
  if (!taken) diagnose(std::string(line, size), "line " + std::to_string(lineNumber_));
  record = parser_->view();
  return true;
}

bool JsonLinesReader::namesOf(const std::string& line) {
  JsonValue value;
  std::string error;
  if (line.compare(0, 1, "{") != 0 || !parseJson(line, value, error) || value.kind != JsonValue::Kind::object)
    return false;
  const JsonValue* names = nullptr;
  const JsonValue* width = nullptr;
  for (const auto& member : value.members) {
    if (member.first == U"names" && member.second.kind == JsonValue::Kind::array) names = &member.second;
    else if (member.first == U"width" && member.second.kind == JsonValue::Kind::number) width = &member.second;
    else return false;
  }
  if (!names) return false;
  const std::string where = "line " + std::to_string(lineNumber_);
  parser_->take(recordOf(*names, encoding_, where + ", names"));
  namesWidth_ = names->items.size();
  if (width) {
    const std::string digits(width->text.begin(), width->text.end());
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(digits) > 32767)
      throw InputError{where + ": the width " + digits + " is not a number of fields from 0 to 32767"};
    namesWidth_ = std::max(namesWidth_, std::size_t(std::stoul(digits)));
  }
  namesLine_ = true;
  return true;
}

void JsonLinesReader::diagnose(const std::string& line, const std::string& where) {
  JsonValue value;
  std::string error;
  if (!parseJson(line, value, error)) throw InputError{where + ": " + error};
  parser_->take(recordOf(value, encoding_, where));
}

}  // namespace tabrik::tool
