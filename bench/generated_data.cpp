// Benchmark data: a fixed pseudo-random sequence of people, places, dates, amounts and remarks.
#include "generated_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "measure.h"

namespace {

// splitmix64: fast, and the same sequence on every machine.
class Random {
 public:
  uint32_t below(uint32_t bound) { return uint32_t(next() % bound); }

 private:
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state = 7;
};

// The Polish letters of the word lists below, from their UTF-8 spelling in this source to CP1250.
struct PolishLetter {
  uint16_t codePoint;
  unsigned char cp1250;
};
const PolishLetter polishLetters[] = {
    {0x0104, 0xA5}, {0x0105, 0xB9}, {0x0106, 0xC6}, {0x0107, 0xE6}, {0x0118, 0xCA}, {0x0119, 0xEA},
    {0x0141, 0xA3}, {0x0142, 0xB3}, {0x0143, 0xD1}, {0x0144, 0xF1}, {0x00D3, 0xD3}, {0x00F3, 0xF3},
    {0x015A, 0x8C}, {0x015B, 0x9C}, {0x0179, 0x8F}, {0x017A, 0x9F}, {0x017B, 0xAF}, {0x017C, 0xBF},
};

std::string toCp1250(const char* utf8) {
  std::string converted;
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(utf8); *byte; ++byte) {
    if (*byte < 0x80) {
      converted += char(*byte);
      continue;
    }
    const uint16_t codePoint = uint16_t(((byte[0] & 0x1F) << 6) | (byte[1] & 0x3F));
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

const std::string& pick(Random& random, const std::vector<std::string>& list) {
  return list[random.below(uint32_t(list.size()))];
}

// One draw per statement: the order in which operands and arguments are evaluated is unspecified.
std::string columnText(Random& random, int column, uint32_t recordNumber) {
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
      for (uint32_t words = 2 + random.below(7); words > 0; --words) text += " " + pick(random, remarks());
      return text;
    }
  }
}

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

uint64_t Records::lengthSum() const {
  uint64_t sum = 0;
  for (uint32_t length : lengths) sum += length + 1;
  return sum;
}

uint64_t Records::recordLengthSum(uint32_t record) const {
  uint64_t sum = 0;
  for (int column = 0; column < COLUMNS; ++column) sum += lengths[size_t(record) * COLUMNS + column] + 1;
  return sum;
}

Records generateRecords(uint64_t fileBytes) {
  Records records;
  records.text.reserve(size_t(fileBytes));
  records.lengths.reserve(size_t(fileBytes / 16));
  Random random;
  while (records.fileBytes < fileBytes) {
    for (int column = 0; column < COLUMNS; ++column) {
      std::string text = columnText(random, column, records.count + 1);
      // About a fifth of the fields hold a comma and a quoted word, so both formats quote them.
      if (random.below(5) == 0) {
        text += ", \"" + pick(random, remarks()) + "\"";
        ++records.quotedFields;
      }
      const uint32_t length = uint32_t(text.size());
      records.text.insert(records.text.end(), text.begin(), text.end());
      records.text.push_back('\0');
      records.lengths.push_back(length);
      const bool quoted = needsQuoting(text.data(), length);
      records.fileBytes += length + (quoted ? 2 + quotationMarks(text.data(), length) : 0) + 1;
    }
    records.fileBytes += 1;  // the five delimiters and the CR LF: one byte more than one per field
    ++records.count;
  }
  return records;
}

std::string encodeRecords(const Records& records, char delimiter) {
  std::string file;
  file.reserve(size_t(records.fileBytes));
  const char* text = records.text.data();
  for (size_t field = 0; field < records.lengths.size(); ++field) {
    const uint32_t length = records.lengths[field];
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
    text += length + 1;
  }
  if (file.size() != records.fileBytes) {
    fail("encoded %zu bytes, counted %llu", file.size(), (unsigned long long)records.fileBytes);
  }
  return file;
}

void writeFile(const std::string& path, const std::string& content, int copies) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) fail("cannot create %s", path.c_str());
  for (int copy = 0; copy < copies; ++copy) {
    for (size_t done = 0; done < content.size();) {
      const ssize_t written = write(file, content.data() + done, content.size() - done);
      if (written <= 0) fail("cannot write %s", path.c_str());
      done += size_t(written);
    }
  }
  if (close(file) != 0) fail("cannot close %s", path.c_str());
}
