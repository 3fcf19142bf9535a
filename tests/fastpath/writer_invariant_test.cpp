// The writer takes the common field straight into the output block, reading its text in blocks of
// 16. This keeps it honest: on random records, whose texts hold every byte that matters to quoting
// and some of which end at the last byte of a page, the file must be exactly what the quoting rule
// (needsQuotes) and the doubling of quotation marks give, across many output blocks. Every case
// runs in each format and in each test code page, the writer and the rule in the same one.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "engine/recordreader.h"
#include "engine/recordwriter.h"
#include "fastpathcases.h"
#include "interface/entrypoints.h"
#include "instancefixture.h"
#include "testfiles.h"

namespace {

std::vector<FieldValue>* servedFields;
size_t nextServed;

int16_t WINAPI serveField(FieldValue** field, int32_t, int32_t, int32_t) {
  if (nextServed == servedFields->size()) return STATUS_END_OF_RECORD;
  *field = &(*servedFields)[nextServed++];
  return STATUS_OK;
}

// Texts placed in every other page of memory of their own, the pages between them closed to any
// access: an eighth of the texts end with their terminator on the last byte before a closed page,
// so a read of a block past it would fault.
class TextArena {
 public:
  explicit TextArena(size_t pages) : pages_(pages) {
#ifdef _WIN32
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * pages * PAGE, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old;
    for (size_t page = 0; base_ && page < pages; ++page) VirtualProtect(base_ + (2 * page + 1) * PAGE, PAGE, PAGE_NOACCESS, &old);
#else
    void* memory = mmap(nullptr, 2 * pages * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
    for (size_t page = 0; base_ && page < pages; ++page) mprotect(base_ + (2 * page + 1) * PAGE, PAGE, PROT_NONE);
#endif
  }
  ~TextArena() {
#ifdef _WIN32
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_) munmap(base_, 2 * pages_ * PAGE);
#endif
  }
  bool ready() const { return base_ != nullptr; }
  void reset() {
    page_ = 0;
    used_ = 0;
  }
  // A text of less than a page, or null once the pages are used up.
  const char* place(const std::string& text, bool atPageEnd) {
    const size_t size = text.size() + 1;
    if (used_ + size > PAGE || atPageEnd) {
      if (atPageEnd && used_ + size <= PAGE) {
        used_ = PAGE - size;
      } else {
        ++page_;
        used_ = atPageEnd ? PAGE - size : 0;
      }
    }
    if (page_ >= pages_) return nullptr;
    char* at = base_ + 2 * page_ * PAGE + used_;
    std::memcpy(at, text.c_str(), size);
    used_ += size;
    return at;
  }

 private:
  static constexpr size_t PAGE = 4096;
  size_t pages_;
  char* base_;
  size_t page_ = 0;
  size_t used_ = 0;
};

std::string randomText(std::mt19937& random) {
  // With the control bytes beside tab, LF and CR, which the tab format's scan first takes for them.
  static const char alphabet[] = {'"', '\t', ',', '\r', '\n', ' ', 'a', 'b', 'q', 'z',
                                  '\x81', '\xE9', '1', '\x01', '\x0B', '\x0C', '\x0E'};
  const int lengths[] = {0, 1, 2, 15, 16, 17, 31, 32, 33};
  const size_t length = random() % 4 == 0 ? size_t(lengths[random() % std::size(lengths)]) : random() % 70;
  const bool plain = random() % 2 == 0;  // most real fields hold nothing that matters to quoting
  std::string text;
  for (size_t i = 0; i < length; ++i)
    text += plain && random() % 16 != 0 ? char('a' + random() % 26) : alphabet[random() % std::size(alphabet)];
  return text;
}

// Whether the quoting rule in codePage quotes the field in the tab format.
bool tabFieldQuoted(const CodePageTable* codePage, const FieldValue& field) {
  return field.valueType == VALUE_TYPE_TEXT && field.length != 0 &&
         needsQuotes(codePage, field.text, field.length) == 1;
}

std::string expectedField(const CodePageTable* codePage, const FieldValue& field, bool comma) {
  const bool quoted = comma || tabFieldQuoted(codePage, field);
  std::string out = quoted ? "\"" : "";
  for (const char* at = field.text; *at; ++at) {
    out += *at;
    if (*at == '"') out += '"';
  }
  return quoted ? out + "\"" : out;
}

class WriterFastPath : public FormatAndCodePageTest {};

TEST_P(WriterFastPath, WritesExactlyWhatTheQuotingRuleGives) {
  const uint32_t format = formatCode();
  const bool comma = format == fourCharCode("CSV ");
  ScratchFolder folder;
  std::mt19937 random(format ^ 1222u);
  TextArena arena(4000);
  ASSERT_TRUE(arena.ready());
  // Tab fields whose quoting a lead byte decides, its trail a tab, a quotation mark, a line end or
  // the last blank: the double-byte code page's cases must meet them, the other's cannot.
  size_t quotingByLeadBytes = 0;
  for (int round = 0; round < 4; ++round) {
    arena.reset();
    const std::string path = folder.path("out.txt");
    TestInstance test(table());
    ASSERT_EQ(test.run([&] {
      currentInstance->formatCode = format;
      setCommaFlag();
      return STATUS_OK;
    }), STATUS_OK);
    ASSERT_EQ(test.bindForWriting(path, format), STATUS_OK);
    ASSERT_EQ(test.stream()->codePage, table()) << "the stream writes in the code page of its case";
    HostContext context{};
    context.pluginSlot = test.instance();
    std::string expected;
    for (int record = 0; record < 3000; ++record) {
      std::vector<FieldValue> fields(1 + random() % 8);
      for (size_t i = 0; i < fields.size(); ++i) {
        FieldValue& field = fields[i];
        std::memset(&field, 0, sizeof field);
        const std::string text = randomText(random);
        field.fieldNumber = int16_t(i + 1);
        field.valueType = random() % 10 == 0 ? 2 : VALUE_TYPE_TEXT;
        // Hosts count the terminator; some give no length, or one short of the text.
        const uint32_t kinds[] = {uint32_t(text.size() + 1), 0, uint32_t(text.size() / 2)};
        field.length = kinds[random() % 8 == 0 ? 1 + random() % 2 : 0];
        field.text = arena.place(text, random() % 8 == 0);
        ASSERT_NE(field.text, nullptr);
        if (i > 0) expected += comma ? ',' : '\t';
        expected += expectedField(table(), field, comma);
        if (!comma && tabFieldQuoted(table(), field) != tabFieldQuoted(testCodePage(1250), field))
          ++quotingByLeadBytes;
      }
      expected += "\r\n";
      servedFields = &fields;
      nextServed = 0;
      ASSERT_EQ(putRecordZOV(&context, serveField) & 0xFFFF, STATUS_OK) << "record " << record;
    }
    ASSERT_EQ(test.unbind(), STATUS_OK);
    const std::string written = readBytes(path);
    ASSERT_GT(written.size(), 3 * 32000u) << "the records cross many output blocks";
    ASSERT_EQ(written.size(), expected.size()) << "round " << round;
    for (size_t at = 0; at < expected.size(); ++at)
      ASSERT_EQ(written[at], expected[at]) << "round " << round << ", byte " << at << " of " << expected.size();
  }
  if (!comma && codePageNumber() == 932)
    EXPECT_GT(quotingByLeadBytes, 0u) << "no field whose quoting a lead byte decides";
  else
    EXPECT_EQ(quotingByLeadBytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(EachFormatAndCodePage, WriterFastPath, everyFormatAndCodePage(), formatAndCodePageName);

}  // namespace
