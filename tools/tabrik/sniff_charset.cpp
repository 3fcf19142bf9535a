// The guess of a character set: marks, UTF-8, then uchardet with the ANSI code page preferred.
#include "sniff_charset.h"

#include <uchardet/uchardet.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "prepare_charset.h"

namespace tabrik::tool {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether the sample reads as text in the set named, every byte a character of it; its text.
bool readsAs(std::string_view sample, bool whole, const std::string& name, std::string* text = nullptr) {
  std::string error;
  std::unique_ptr<TextCharset> charset = TextCharset::named(name, error);
  if (!charset) return false;
  std::string decoded;
  std::size_t consumed = 0, bad = 0;
  if (!charset->toUtf8(sample.data(), sample.size(), whole, decoded, consumed, bad)) return false;
  if (text) *text = std::move(decoded);
  return true;
}

// How many characters and words of the text are unlikely in what people write, as the text of
// a wrong set is: a symbol or a sign beside a letter, a capital letter right after a small one,
// a word that mixes Latin letters with those of another script, a word of four letters or more
// that is mostly accented Latin letters.
std::size_t implausible(const std::string& text) {
  std::size_t count = 0;
  std::size_t ascii = 0, accented = 0, other = 0;
  auto endWord = [&] {
    const std::size_t letters = ascii + accented + other;
    if (ascii && other) ++count;
    if (letters >= 4 && accented * 4 >= letters * 3) ++count;
    ascii = accented = other = 0;
  };
  bool letterBefore = false, oddBefore = false;
  utf8proc_category_t before = UTF8PROC_CATEGORY_CN;
  const auto* at = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(text.size());
  while (left > 0) {
    utf8proc_int32_t codePoint = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(at, left, &codePoint);
    if (length <= 0) break;
    at += length;
    left -= length;
    const utf8proc_category_t category = utf8proc_category(codePoint);
    const bool letter = category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
    bool odd = false;
    if (codePoint >= 0x80 && !letter) {
      switch (category) {
        case UTF8PROC_CATEGORY_PS: case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_ZS: case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_ND:
          break;
        default:
          odd = true;
      }
    }
    if ((odd && letterBefore) || (letter && oddBefore)) ++count;
    if (!letter) endWord();
    else if (codePoint < 0x80) ++ascii;
    else if (codePoint < 0x250) ++accented;
    else ++other;
    if (category == UTF8PROC_CATEGORY_LU && before == UTF8PROC_CATEGORY_LL) ++count;
    letterBefore = letter;
    oddBefore = odd;
    before = category;
  }
  endWord();
  return count;
}

// The sets that uchardet tells apart and that a program would write for one script, with the
// name by which the tool opens each; the Windows code page of the script comes first.
struct Family {
  const char* names[6];
};
const Family FAMILIES[] = {
    {{"WINDOWS-1250", "ISO-8859-2", "IBM852", "MAC-CENTRALEUROPE", "ISO-8859-16"}},
    {{"WINDOWS-1251", "KOI8-R", "ISO-8859-5", "IBM866", "IBM855", "MAC-CYRILLIC"}},
    {{"WINDOWS-1252", "ISO-8859-1", "ISO-8859-15"}},
    {{"WINDOWS-1253", "ISO-8859-7"}},
    {{"WINDOWS-1254", "ISO-8859-9"}},
    {{"WINDOWS-1255", "ISO-8859-8"}},
    {{"WINDOWS-1256", "ISO-8859-6"}},
    {{"WINDOWS-1257", "ISO-8859-13", "ISO-8859-4"}},
    {{"WINDOWS-874", "TIS-620", "ISO-8859-11"}},
    {{"CP932", "SHIFT_JIS", "EUC-JP"}},
    {{"GBK", "CP936", "GB18030", "EUC-CN"}},
    {{"CP949", "EUC-KR", "UHC"}},
    {{"BIG5", "CP950", "EUC-TW"}},
};

const Family* familyOf(const std::string& name) {
  const std::string key = upper(name);
  for (const Family& family : FAMILIES)
    for (const char* member : family.names)
      if (member && key == member) return &family;
  return nullptr;
}

// The name by which the tool opens uchardet's set: the double-byte sets by the Windows code
// page that holds them.
std::string openable(const std::string& detected) {
  const std::string key = upper(detected);
  if (key == "SHIFT_JIS") return "cp932";
  if (key == "EUC-KR" || key == "UHC") return "cp949";
  if (key == "GB18030" || key == "EUC-CN" || key == "GB2312") return "gbk";
  if (key == "BIG5") return "big5";
  if (key == "IBM866") return "cp866";
  if (key == "IBM852") return "cp852";
  if (key == "IBM855") return "cp855";
  return detected;
}

std::string uchardetGuess(std::string_view sample) {
  uchardet_t detector = uchardet_new();
  if (!detector) return "";
  std::string name;
  if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
    uchardet_data_end(detector);
    const char* found = uchardet_get_charset(detector);
    if (found) name = found;
  }
  uchardet_delete(detector);
  return name;
}

}  // namespace

CharsetGuess sniffCharset(std::string_view sample, bool whole, const std::string& ansiName) {
  const struct {
    std::string_view mark;
    const char* name;
  } marks[] = {{"\xFF\xFE\0\0", "utf-32le"}, {"\0\0\xFE\xFF", "utf-32be"}, {"\xEF\xBB\xBF", "utf-8"},
               {"\xFF\xFE", "utf-16le"},     {"\xFE\xFF", "utf-16be"}};
  for (const auto& mark : marks) {
    std::string_view bytes(mark.mark.data(), mark.name[4] == '3' ? 4 : mark.name[4] == '8' ? 3 : 2);
    if (sample.substr(0, bytes.size()) == bytes) return {mark.name, bytes.size(), "byte order mark"};
  }
  // UTF-16 without a mark: every other byte zero in text that is mostly ASCII.
  std::size_t zeros[2] = {0, 0};
  const std::size_t looked = std::min<std::size_t>(sample.size() & ~std::size_t(1), 4096);
  for (std::size_t at = 0; at < looked; ++at)
    if (sample[at] == '\0') ++zeros[at & 1];
  if (looked >= 4) {
    if (zeros[1] * 10 >= looked * 4 && zeros[0] * 20 < looked) return {"utf-16le", 0, "zero bytes between ASCII"};
    if (zeros[0] * 10 >= looked * 4 && zeros[1] * 20 < looked) return {"utf-16be", 0, "zero bytes between ASCII"};
  }
  if (readsAs(sample, whole, "utf-8")) return {"utf-8", 0, "valid UTF-8"};

  // uchardet's guess, the Windows code page of its script and the machine's ANSI code page,
  // each if it reads the sample: the one whose text looks most like writing, the ANSI code page
  // where they look alike.
  const std::string detected = uchardetGuess(sample);
  const Family* family = detected.empty() ? nullptr : familyOf(detected);
  struct Candidate {
    std::string name;
    const char* how;
  };
  std::vector<Candidate> candidates = {{ansiName, "the ANSI code page"}};
  if (!detected.empty()) candidates.push_back({openable(detected), "guessed"});
  // uchardet often names a sister set of the script (windows-1250 for ISO-8859-2, a Greek set for
  // a short KOI8-R text): every set of its family and of the ANSI code page's is tried.
  for (const Family* of : {family, familyOf(ansiName)}) {
    if (!of) continue;
    for (const char* member : of->names) {
      if (!member) break;
      const std::string name = openable(member);
      const auto same = [&](const Candidate& candidate) { return upper(candidate.name) == upper(name); };
      if (std::none_of(candidates.begin(), candidates.end(), same)) candidates.push_back({name, "guessed"});
    }
  }
  const Candidate* best = nullptr;
  std::size_t fewest = 0;
  for (const Candidate& candidate : candidates) {
    std::string text;
    if (!readsAs(sample, whole, candidate.name, &text)) continue;
    const std::size_t odd = implausible(text);
    if (!best || odd < fewest) {
      best = &candidate;
      fewest = odd;
    }
  }
  if (best) return {best->name, 0, best->how};
  return {"", 0, detected.empty() ? "no guess" : "guessed " + detected + ", which does not read it"};
}

}  // namespace tabrik::tool
