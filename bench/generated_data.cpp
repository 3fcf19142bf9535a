// Benchmark data: a fixed pseudo-random sequence of people, places, dates, amounts and remarks,
// or of ids, numbers, codes and dates.
#include "generated_data.h"

#include <cstdio>

#include "measure.h"

namespace {

// splitmix64: fast, and the same sequence on every machine.
class Random {
 public:
  // Maps a 64-bit draw to 0..bound - 1. The bound must not be zero, because it is the divisor.
  uint32_t below(uint32_t bound) { return uint32_t(next() % bound); }

 private:
  uint64_t next() {
    // The state moves on by a fixed step and only the copy z is mixed, so the n-th output depends
    // on nothing but the starting state and n. An added or removed draw shifts all values after
    // it.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state = 7;
};

// The Polish letters of the word lists below, from their UTF-8 spelling in this source to CP1250.
struct PolishLetter {
  // For example 0x0142 in the source text becomes the single byte 0xB3.
  uint16_t codePoint;
  unsigned char cp1250;
};
// toCp1250() searches this table from start to end. A new word with a letter that is not listed
// here ends the benchmark when its list is first used.
const PolishLetter polishLetters[] = {
    {0x0104, 0xA5}, {0x0105, 0xB9}, {0x0106, 0xC6}, {0x0107, 0xE6}, {0x0118, 0xCA}, {0x0119, 0xEA},
    {0x0141, 0xA3}, {0x0142, 0xB3}, {0x0143, 0xD1}, {0x0144, 0xF1}, {0x00D3, 0xD3}, {0x00F3, 0xF3},
    {0x015A, 0x8C}, {0x015B, 0x9C}, {0x0179, 0x8F}, {0x017A, 0x9F}, {0x017B, 0xAF}, {0x017C, 0xBF},
};

// Copies ASCII bytes as they are and turns each two-byte UTF-8 sequence into one byte through
// polishLetters. Longer sequences are not decoded, so the word lists must keep to ASCII and
// letters up to U+07FF.
std::string toCp1250(const char* utf8) {
  std::string converted;
  // The bytes are read as unsigned because plain char may be signed: a byte above 0x7F would then
  // be negative and pass for ASCII in the test below.
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(utf8); *byte; ++byte) {
    if (*byte < 0x80) {
      converted += char(*byte);
      continue;
    }
    // The lead byte gives the upper 5 bits and the next byte the lower 6. For the bytes C5 82:
    // 0x05 << 6 is 0x140, and with 0x02 it makes 0x0142.
    const uint16_t codePoint = uint16_t(((byte[0] & 0x1F) << 6) | (byte[1] & 0x3F));
    // Steps over the second byte of the pair; the loop itself steps over the first.
    ++byte;
    bool found = false;
    for (const PolishLetter& letter : polishLetters) {
      if (letter.codePoint == codePoint) {
        converted += char(letter.cp1250);
        found = true;
      }
    }
    if (!found) fail("no CP1250 byte for U+%04X in the word lists", codePoint);
  }
  return converted;
}

std::vector<std::string> wordList(std::initializer_list<const char*> words) {
  std::vector<std::string> list;
  for (const char* word : words) list.push_back(toCp1250(word));
  return list;
}

const std::vector<std::string>& surnames() {
  // The static list is converted once, on the first call, and lives until the program ends, so
  // references that pick() returns into it stay valid.
  static const std::vector<std::string> list = wordList(
      {"Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski", "Zieliński",
       "Szymański", "Woźniak", "Dąbrowski", "Kozłowski", "Jankowski", "Mazur", "Kwiatkowski", "Krawczyk",
       "Kaczmarek", "Piotrowski", "Grabowski", "Żak", "Łukasik", "Pawłowski", "Michalski", "Król"});
  return list;
}

const std::vector<std::string>& firstNames() {
  static const std::vector<std::string> list =
      wordList({"Jan", "Anna", "Małgorzata", "Łukasz", "Paweł", "Agnieszka", "Krzysztof", "Katarzyna", "Michał",
                "Joanna", "Tomasz", "Zofia", "Grzegorz", "Elżbieta", "Jerzy", "Bożena", "Wojciech", "Rafał"});
  return list;
}

const std::vector<std::string>& cities() {
  static const std::vector<std::string> list =
      wordList({"Warszawa", "Kraków", "Łódź", "Wrocław", "Poznań", "Gdańsk", "Szczecin", "Bydgoszcz", "Lublin",
                "Białystok", "Katowice", "Częstochowa", "Toruń", "Kielce", "Rzeszów", "Gliwice", "Olsztyn",
                "Bielsko-Biała", "Zielona Góra", "Opole", "Gorzów Wielkopolski", "Elbląg"});
  return list;
}

const std::vector<std::string>& remarks() {
  static const std::vector<std::string> list = wordList(
      {"zażółć", "gęślą", "jaźń", "przesyłka", "dostarczona", "zamówienie", "faktura", "oczekuje", "płatność",
       "zwrot", "reklamacja", "klient", "towar", "magazyn", "dostawa", "ważne", "pilne", "termin", "umowa",
       "rabat", "cena", "ilość", "uwagi", "brak", "gotowe", "sprawdzić", "źródło", "ściana", "żółty"});
  return list;
}

// Takes exactly one draw and returns a reference into the list, which must not be empty.
const std::string& pick(Random& random, const std::vector<std::string>& list) {
  return list[random.below(uint32_t(list.size()))];
}

// One draw per statement: the order in which operands and arguments are evaluated is unspecified.
std::string longerText(Random& random, int column, uint32_t recordNumber) {
  char number[32];
  switch (column) {
    case 0: std::snprintf(number, sizeof number, "%u", recordNumber); return number;
    case 1: {
      const std::string& surname = pick(random, surnames());
      return surname + " " + pick(random, firstNames());
    }
    case 2: return pick(random, cities());
    case 3: {
      const uint32_t year = 2000 + random.below(25);
      const uint32_t month = 1 + random.below(12);
      // Days stop at 28, so that every month and year drawn gives a real date.
      const uint32_t day = 1 + random.below(28);
      std::snprintf(number, sizeof number, "%04u-%02u-%02u", year, month, day);
      return number;
    }
    case 4: {
      const uint32_t whole = random.below(100000);
      const uint32_t hundredths = random.below(100);
      std::snprintf(number, sizeof number, "%u.%02u", whole, hundredths);
      return number;
    }
    default: {
      std::string text = pick(random, remarks());
      // Adds 2 to 8 words to the first one, so a remark has 3 to 9 words. The count is drawn once,
      // before the loop, and each pass then takes one draw.
      for (uint32_t words = 2 + random.below(7); words > 0; --words) text += " " + pick(random, remarks());
      return text;
    }
  }
}

const std::vector<std::string>& codes() {
  static const std::vector<std::string> list = wordList(
      {"PLN", "EUR", "USD", "SZT", "KG", "M2", "M3", "OPK", "L", "T", "KPL", "ZW", "A1", "B2", "C", "X7", "NP"});
  return list;
}

// A record of the short shape: an id, an integer, an article code, a date, an amount that is often
// missing, and a status code that is sometimes missing. The caller quotes a fifth of the last.
std::string shortText(Random& random, int column, uint32_t recordNumber) {
  char number[32];
  switch (column) {
    case 0: std::snprintf(number, sizeof number, "%u", recordNumber); return number;
    case 1: std::snprintf(number, sizeof number, "%u", random.below(10000000)); return number;
    case 2: {
      // One draw gives both letters: 0 is AA, 27 is BB (27 / 26 = 1, 27 % 26 = 1) and 675 is ZZ.
      const uint32_t letters = random.below(26 * 26);
      std::snprintf(number, sizeof number, "%c%c%05u", 'A' + int(letters / 26), 'A' + int(letters % 26),
                    random.below(100000));
      return number;
    }
    case 3: {
      const uint32_t year = 2000 + random.below(25);
      const uint32_t month = 1 + random.below(12);
      const uint32_t day = 1 + random.below(28);
      std::snprintf(number, sizeof number, "%04u-%02u-%02u", year, month, day);
      return number;
    }
    case 4: {
      // Three amounts in ten are empty. They return before the two draws below, so the number of
      // draws a record takes varies with its values.
      if (random.below(10) < 3) return std::string();
      const uint32_t whole = random.below(1000000);
      const uint32_t hundredths = random.below(100);
      std::snprintf(number, sizeof number, "%u.%02u", whole, hundredths);
      return number;
    }
    default: return random.below(5) == 0 ? std::string() : pick(random, codes());
  }
}

// Tests for comma and tab whatever the delimiter of the file. That makes the quoting, and with it
// the encoded size, the same for CSV and TSV.
bool needsQuoting(const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == ',' || c == '\t' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

uint32_t quotationMarks(const char* text, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < length; ++i) count += text[i] == '"';
  return count;
}

}  // namespace

// Lengths of 3, 0 and 5 give 4 + 0 + 6 = 10.
uint64_t Records::lengthSum() const {
  uint64_t sum = 0;
  for (uint32_t length : lengths) sum += length != 0 ? length + 1 : 0;
  return sum;
}

// The record index counts from zero and must be below count, although the ids in the first column
// start at 1.
uint64_t Records::recordLengthSum(uint32_t record) const {
  uint64_t sum = 0;
  for (int column = 0; column < COLUMNS; ++column) {
    const uint32_t length = lengths[size_t(record) * COLUMNS + column];
    sum += length != 0 ? length + 1 : 0;
  }
  return sum;
}

const char* shapeName(Shape shape) { return shape == Shape::Short ? "short fields" : "longer fields"; }

Records generateRecords(Shape shape, uint64_t fileBytes) {
  Records records;
  // Both reservations are estimates that save reallocation; the vectors still grow when the last
  // record passes the requested size or the fields are shorter than assumed.
  records.text.reserve(size_t(fileBytes));
  records.lengths.reserve(size_t(fileBytes / 6));
  Random random;
  // The size is tested between records, so the last record is complete and the result overshoots
  // the requested size by less than one record.
  while (records.fileBytes < fileBytes) {
    for (int column = 0; column < COLUMNS; ++column) {
      const uint32_t recordNumber = records.count + 1;
      std::string text =
          shape == Shape::Short ? shortText(random, column, recordNumber) : longerText(random, column, recordNumber);
      // A fifth of the last column holds a comma and a quoted word, so that both formats quote it.
      if (column == COLUMNS - 1 && random.below(5) == 0) {
        const std::string& word = pick(random, shape == Shape::Short ? codes() : remarks());
        // An empty status code becomes non-empty here, for example ', "KG"'. Empty fields are
        // therefore counted after this step.
        text += ", \"" + word + "\"";
        ++records.quotedFields;
      }
      const uint32_t length = uint32_t(text.size());
      records.emptyFields += length == 0;
      records.text.insert(records.text.end(), text.begin(), text.end());
      records.text.push_back('\0');
      records.lengths.push_back(length);
      const bool quoted = needsQuoting(text.data(), length);
      // Counts what encodeRecords() will write: the text, two enclosing marks, one more for each
      // doubled mark, and one byte for the delimiter. KG, "PLN" has 9 characters and takes 9 + 2 +
      // 2 + 1 = 14 bytes.
      records.fileBytes += length + (quoted ? 2 + quotationMarks(text.data(), length) : 0) + 1;
    }
    records.fileBytes += 1;  // the five delimiters and the CR LF: one byte more than one per field
    ++records.count;
  }
  return records;
}

// Walks the text block and the lengths side by side. The delimiter has to be a comma or a tab, the
// two that needsQuoting() knows; another one could stand unquoted inside a field.
std::string encodeRecords(const Records& records, char delimiter) {
  std::string file;
  file.reserve(size_t(records.fileBytes));
  const char* text = records.text.data();
  for (size_t field = 0; field < records.lengths.size(); ++field) {
    const uint32_t length = records.lengths[field];
    // Five delimiters and the two bytes of CR LF make 7 bytes a record, which is the one per field
    // and one per record that generateRecords() counted.
    if (field % COLUMNS != 0) file += delimiter;
    if (needsQuoting(text, length)) {
      file += '"';
      for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '"') file += '"';
        file += text[i];
      }
      file += '"';
    } else {
      file.append(text, length);
    }
    if (field % COLUMNS == COLUMNS - 1) file += "\r\n";
    // Skips the zero byte too. An empty field has one as well, so the pointer moves by 1 even for
    // length 0.
    text += length + 1;
  }
  // The size was counted without encoding anything, so this comparison ends the run if the quoting
  // rules here and in generateRecords() ever drift apart.
  if (file.size() != records.fileBytes) {
    fail("encoded %llu bytes, counted %llu", (unsigned long long)file.size(), (unsigned long long)records.fileBytes);
  }
  return file;
}
