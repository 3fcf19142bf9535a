// The catalogue through the exports: getFormatListZOV on a list handle that this program allocates
// as the host does (GlobalAlloc, moveable, a size word of 0) and reads back; getFormatDescZOV;
// getDefaultFileZOV. The process runs under the Polish ANSI code page 1250 (LC_ALL=pl_PL.UTF-8),
// so the "ś" of "Wartości" is the byte 0x9C on both builds.
#include <string>
#include <vector>

#include "entry_support.h"
#include "program_strings.h"

#ifndef _WIN32
#include <standin_control.h>
#endif

namespace entry {
namespace {

// Six 32-bit words take 24 bytes and the text fields 64, 32 and 64, which makes 184. The two
// entries of one call therefore add 368 bytes.
constexpr size_t ENTRY_SIZE = 184;

// The literal is split after \x9C because a hex escape takes in each hex digit that follows.
// Unsplit, the "c" of "ci" would become part of the number.
const char CSV_NAME[] = "Warto\x9C" "ci oddzielone przecinkami (Windows)";
const char TSV_NAME[] = "Warto\x9C" "ci oddzielone tabulatorami (Windows)";
const char CSV_DESCRIPTION[] = "Plik w formacie warto\x9C" "ci oddzielonych przecinkami (CSV) z danymi systemu Windows";
const char TSV_DESCRIPTION[] = "Plik w formacie warto\x9C" "ci oddzielonych tabulatorami (TSV) z danymi systemu Windows";

// The host's list: a moveable block whose first four bytes count the payload after them.
HGLOBAL newList(const std::vector<uint8_t>& payload) {
  // Four bytes for the size word are added to the payload, so an empty list is still a valid block
  // of four bytes whose word is 0.
  HGLOBAL list = GlobalAlloc(GMEM_MOVEABLE, 4 + payload.size());
  if (!list) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(GlobalLock(list));
  put32(block, 0, uint32_t(payload.size()));
  // The data pointer of an empty vector may be null, and memcpy must not be given one even for
  // zero bytes.
  if (!payload.empty()) std::memcpy(block + 4, payload.data(), payload.size());
  // The block must be unlocked when the module receives it, since a locked block cannot be moved
  // to make it larger.
  GlobalUnlock(list);
  return list;
}

// The payload as its size word counts it.
std::vector<uint8_t> readList(HGLOBAL list) {
  const uint8_t* block = static_cast<const uint8_t*>(GlobalLock(list));
  // A null or unlockable handle reads as an empty payload, so the size assertions in the tests
  // fail instead of a null pointer being followed.
  if (!block) return {};
  uint32_t size = get32(block, 0);
  // At least, not exactly: GlobalSize may give more than was asked for. The size word alone says
  // where the payload ends.
  EXPECT_GE(GlobalSize(list), SIZE_T(4 + size)) << "the block holds what its size word counts";
  std::vector<uint8_t> payload(block + 4, block + 4 + size);
  GlobalUnlock(list);
  return payload;
}

// CatalogueRequest: hostId at 0, resourceModule at 112; the host's other bytes are patterned.
struct CatalogueRecord : HostRecord {
  // The base class lays down 128 patterned bytes first and the two fields are written over them. A
  // module that read some other part of the record would get the pattern, not a helpful zero.
  CatalogueRecord(uint32_t hostId, HMODULE resourceModule) : HostRecord(128, 0x11) {
    put32(data(), 0, hostId);
    put32(data(), 112, addressOf(resourceModule));
  }
};

// A zero-terminated text field of a FormatEntry: the text, then zeros to the field's end.
void expectTextField(const uint8_t* entry, size_t offset, size_t width, const std::string& text) {
  // Strictly less, so that one byte is left for the terminator. A fatal assertion in a helper
  // leaves the helper only; the calling test goes on.
  ASSERT_LT(text.size(), width);
  // Built with an explicit width, so zero bytes are kept. For "CSV" in a 32-byte field the first
  // three bytes are compared with the text and the other 29 with zeros.
  std::string field(reinterpret_cast<const char*>(entry + offset), width);
  EXPECT_EQ(field.substr(0, text.size()), text) << "text at offset " << offset;
  EXPECT_EQ(field.substr(text.size()), std::string(width - text.size(), '\0'))
      << "the terminator and every byte after it at offset " << offset << " are zero";
}

// Holds what differs between the two formats. The host id comes from the request and is passed to
// expectEntry separately; the remaining words are constants.
struct ExpectedEntry {
  uint32_t formatCode;
  std::string filter, extension, name;
};

// Checks one entry that starts at byte offset at, which need not be a multiple of ENTRY_SIZE when
// the list already held something.
void expectEntry(const std::vector<uint8_t>& payload, size_t at, uint32_t hostId, const ExpectedEntry& expected) {
  // Guards the reads below, which go through a raw pointer and have no bounds check of their own.
  ASSERT_GE(payload.size(), at + ENTRY_SIZE);
  const uint8_t* entry = payload.data() + at;
  EXPECT_EQ(get32(entry, 0), 0u) << "reserved";
  EXPECT_EQ(get32(entry, 4), hostId);
  EXPECT_EQ(get32(entry, 8), TBRK);
  EXPECT_EQ(get32(entry, 12), expected.formatCode);
  EXPECT_EQ(get32(entry, 16), FLAGS);
  EXPECT_EQ(get32(entry, 20), VERSION);
  expectTextField(entry, 24, 64, expected.filter);
  expectTextField(entry, 88, 32, expected.extension);
  expectTextField(entry, 120, 64, expected.name);
}

const ExpectedEntry moduleCsv{CSV, "*.CSV;*.TXT", "CSV", CSV_NAME};
const ExpectedEntry moduleTsv{TSV, "*.TXT;*.TSV", "TXT", TSV_NAME};

class Catalogue : public EntryTest {
 protected:
  // Runs once for the suite: the strings belong to the program's module and stay the same for all
  // its tests.
  static void SetUpTestSuite() {
#ifndef _WIN32
    // What program_strings.rc gives the Windows program.
    const StandinString strings[] = {{303, PROGRAM_CSV_FILTER},
                                     {304, PROGRAM_CSV_EXTENSION},
                                     {305, PROGRAM_TSV_FILTER},
                                     {306, PROGRAM_TSV_EXTENSION}};
    standinRegisterStrings(GetModuleHandleA(nullptr), strings, 4);
#endif
  }
  static void TearDownTestSuite() {
#ifndef _WIN32
    // Registering null with a count of 0 takes the table away, so the strings array of
    // SetUpTestSuite is no longer referred to.
    standinRegisterStrings(GetModuleHandleA(nullptr), nullptr, 0);
#endif
  }

  // A module that carries no strings 303 to 306: the test host's KOLVEX.DLL has no string table.
  static HMODULE moduleWithoutStrings() { return GetModuleHandleA("KOLVEX.DLL"); }

  void TearDown() override {
    // Frees the handles as they were first allocated. This is right because growing a moveable
    // block keeps its handle, as the first test checks.
    for (HGLOBAL list : lists) GlobalFree(list);
    EntryTest::TearDown();
  }
  // Hands the same handle back so that it can wrap newList in an initialiser, and frees it even
  // when an assertion ends the test early.
  HGLOBAL keep(HGLOBAL list) {
    lists.push_back(list);
    return list;
  }
  std::vector<HGLOBAL> lists;
};

TEST_F(Catalogue, AnEmptyListComesBackWithTheTwoEntriesAsTabled) {
  CatalogueRecord request(0x12345678, moduleHandle());
  HGLOBAL list = keep(newList({}));
  ASSERT_NE(list, nullptr);
  // A copy is passed, so that the value the call writes can be compared with the original handle.
  HGLOBAL variable = list;
  // The second argument is an arbitrary number here and 0 in the other tests; the result is the
  // same.
  EXPECT_EQ(status(api.getFormatList(request.data(), 0xDEADBEEF, &variable)), OK);
  // A moveable block keeps its handle when it grows.
  EXPECT_EQ(variable, list);
  std::vector<uint8_t> payload = readList(variable);
  ASSERT_EQ(payload.size(), 368u);
  expectEntry(payload, 0, 0x12345678, moduleCsv);
  expectEntry(payload, ENTRY_SIZE, 0x12345678, moduleTsv);
  EXPECT_TRUE(reports().empty());
}

TEST_F(Catalogue, TheNamesAreTheModulesOwnCodePage1250Bytes) {
  CatalogueRecord request(1, moduleHandle());
  HGLOBAL variable = keep(newList({}));
  ASSERT_EQ(status(api.getFormatList(request.data(), 0, &variable)), OK);
  std::vector<uint8_t> payload = readList(variable);
  ASSERT_EQ(payload.size(), 368u);
  // "Wartości": the sixth byte is the ś of code page 1250.
  EXPECT_EQ(payload[120 + 5], 0x9C);
  // The second name begins at 184 + 120 = 304, and the five bytes of "Warto" put this one at 309.
  EXPECT_EQ(payload[ENTRY_SIZE + 120 + 5], 0x9C);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&payload[120])), CSV_NAME);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&payload[ENTRY_SIZE + 120])), TSV_NAME);
}

TEST_F(Catalogue, EntriesAlreadyInTheListAreKeptAndTheNewOnesFollow) {
  std::vector<uint8_t> earlier(100);
  // The values run from 0xA0 to 0xFF and wrap to 0x00 to 0x03 for the last four bytes. Neighbours
  // always differ, so shifted or overwritten bytes show.
  for (size_t index = 0; index < earlier.size(); ++index) earlier[index] = uint8_t(0xA0 + index);
  CatalogueRecord request(77, moduleHandle());
  HGLOBAL variable = keep(newList(earlier));
  ASSERT_EQ(status(api.getFormatList(request.data(), 0, &variable)), OK);
  std::vector<uint8_t> payload = readList(variable);
  ASSERT_EQ(payload.size(), 100u + 368u);
  EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 100), earlier);
  // The new entry starts right at byte 100: appending goes by the size word and does not round up
  // to an entry boundary.
  expectEntry(payload, 100, 77, moduleCsv);
  expectEntry(payload, 100 + ENTRY_SIZE, 77, moduleTsv);
}

TEST_F(Catalogue, ASecondCallAppendsTheTwoEntriesAgain) {
  // Two host ids make the entries of the two calls distinguishable; the formats alone would look
  // the same.
  CatalogueRecord first(5, moduleHandle());
  CatalogueRecord second(6, moduleHandle());
  HGLOBAL variable = keep(newList({}));
  ASSERT_EQ(status(api.getFormatList(first.data(), 0, &variable)), OK);
  ASSERT_EQ(status(api.getFormatList(second.data(), 0, &variable)), OK);
  std::vector<uint8_t> payload = readList(variable);
  ASSERT_EQ(payload.size(), 736u);
  expectEntry(payload, 0, 5, moduleCsv);
  expectEntry(payload, ENTRY_SIZE, 5, moduleTsv);
  expectEntry(payload, 2 * ENTRY_SIZE, 6, moduleCsv);
  expectEntry(payload, 3 * ENTRY_SIZE, 6, moduleTsv);
}

TEST_F(Catalogue, AResourceModuleWithoutTheStringsGivesTheFallbacksAndTheModulesOwnNames) {
  ASSERT_NE(moduleWithoutStrings(), nullptr);
  // The resource module decides the filter and extension only. The names must appear even though
  // this module has no strings for them.
  CatalogueRecord request(9, moduleWithoutStrings());
  HGLOBAL variable = keep(newList({}));
  ASSERT_EQ(status(api.getFormatList(request.data(), 0, &variable)), OK);
  std::vector<uint8_t> payload = readList(variable);
  ASSERT_EQ(payload.size(), 368u);
  expectEntry(payload, 0, 9, {CSV, "*.CSV;*.TXT", "CSV", CSV_NAME});
  expectEntry(payload, ENTRY_SIZE, 9, {TSV, "*.TXT;*.TSV", "TXT", TSV_NAME});
  EXPECT_TRUE(reports().empty()) << "a fallback is no failure";
}

TEST_F(Catalogue, FilterAndExtensionComeFromTheRequestsResourceModule) {
  // A null name gives the handle of the running program, whose strings 303 to 306 differ from the
  // module's.
  CatalogueRecord request(10, GetModuleHandleA(nullptr));
  HGLOBAL variable = keep(newList({}));
  ASSERT_EQ(status(api.getFormatList(request.data(), 0, &variable)), OK);
  std::vector<uint8_t> payload = readList(variable);
  ASSERT_EQ(payload.size(), 368u);
  // This program's own strings, yet the names still from the module's own table.
  expectEntry(payload, 0, 10, {CSV, PROGRAM_CSV_FILTER, PROGRAM_CSV_EXTENSION, CSV_NAME});
  expectEntry(payload, ENTRY_SIZE, 10, {TSV, PROGRAM_TSV_FILTER, PROGRAM_TSV_EXTENSION, TSV_NAME});
}

TEST_F(Catalogue, ANullListHandleFailsWithMemFullErrAfterOneMemoryReport) {
  CatalogueRecord request(1, moduleHandle());
  HGLOBAL variable = nullptr;
  EXPECT_EQ(status(api.getFormatList(request.data(), 0, &variable)), -108);
  EXPECT_EQ(variable, nullptr) << "*list is not written after a failure";
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, -108);
  EXPECT_EQ(got[0].kind, 2);
  EXPECT_FALSE(got[0].hasFileName);
  EXPECT_EQ(got[0].sourceModule, "DELIMZOV");
}

#ifndef _WIN32
TEST_F(Catalogue, AFailedSecondAppendKeepsTheFirstEntryAndLeavesTheVariable) {
  CatalogueRecord request(3, moduleHandle());
  // Allocated before the fault is armed, so that this allocation is not counted among the two.
  HGLOBAL list = keep(newList({}));
  HGLOBAL variable = list;
  // The first append's GlobalReAlloc succeeds, the second one's fails.
  standinFailCall(STANDIN_ALLOCATION, 2, ERROR_NOT_ENOUGH_MEMORY, 0);
  EXPECT_EQ(status(api.getFormatList(request.data(), 0, &variable)), -108);
  EXPECT_TRUE(standinFaultFired());
  EXPECT_EQ(variable, list);
  std::vector<uint8_t> payload = readList(list);
  // readList goes by the size word, so this also shows that the failed append did not raise it.
  ASSERT_EQ(payload.size(), ENTRY_SIZE) << "the entry appended before the failure stays";
  expectEntry(payload, 0, 3, moduleCsv);
  std::vector<Report> got = reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].code, -108);
  EXPECT_EQ(got[0].kind, 2);
}
#endif

TEST_F(Catalogue, DescriptionsOfTheFourCodes) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {{CSV, CSV_DESCRIPTION}, {CSVD, CSV_DESCRIPTION}, {TSV, TSV_DESCRIPTION}, {TSVD, TSV_DESCRIPTION}};
  for (const auto& entry : cases) {
    char buffer[256];
    // The filler makes a missing terminator or an unwritten buffer visible in the comparison.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(status(api.getFormatDesc(0xDEADBEEF, entry.code, buffer, sizeof buffer)), OK);
    EXPECT_EQ(std::string(buffer), entry.text) << std::hex << entry.code;
  }
}

TEST_F(Catalogue, NoDescriptionForUntxOrAnyOtherCode) {
  for (uint32_t code : {UNTX, 0u, fourCC("csv "), fourCC("TEXT")}) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    // The call may leave the buffer untouched, so a terminator is placed beforehand; without it,
    // making a string from the buffer could run past its end.
    buffer[255] = '\0';
    EXPECT_EQ(status(api.getFormatDesc(0, code, buffer, sizeof buffer)), OK) << std::hex << code;
    std::string left(buffer);
    // What the buffer holds then is the implementation's: empty, or as the host left it.
    EXPECT_TRUE(left.empty() || left == std::string(255, '#')) << std::hex << code << ": " << left;
  }
}

TEST_F(Catalogue, ADescriptionIsCutToTheBufferSize) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  // The size counts the terminator and is smaller than the real buffer, which leaves filler behind
  // it to reveal an overrun.
  EXPECT_EQ(status(api.getFormatDesc(0, CSV, buffer, 20)), OK);
  EXPECT_EQ(std::string(buffer), "Plik w formacie war") << "19 characters and the terminator";
  EXPECT_EQ(buffer[20], '#') << "nothing past the given size";
  std::memset(buffer, '#', sizeof buffer);
  // Size 23 leaves 22 bytes of text: 16 for "Plik w formacie ", 5 for "warto" and the single byte
  // 0x9C. The cut is counted in bytes of the code page.
  EXPECT_EQ(status(api.getFormatDesc(0, TSVD, buffer, 23)), OK);
  EXPECT_EQ(std::string(buffer), "Plik w formacie warto\x9C");
  std::memset(buffer, '#', sizeof buffer);
  // With room for one byte, the terminator is all that fits.
  EXPECT_EQ(status(api.getFormatDesc(0, TSV, buffer, 1)), OK);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
}

TEST_F(Catalogue, TheDefaultFileIsTwoEmptyTexts) {
  // Both texts start non-empty, so the zero at index 0 must come from the call, and the letters
  // after it show whether more was written.
  char first[16] = "first text";
  char second[16] = "second text";
  char untouched[16] = "not read";
  EXPECT_EQ(status(api.getDefaultFile(0x11111111, addressOf(untouched), first, addressOf(untouched), second,
                                      0x66666666)),
            OK);
  EXPECT_EQ(first[0], '\0');
  EXPECT_EQ(second[0], '\0');
  EXPECT_EQ(std::string(first + 1), "irst text") << "a single zero byte";
  EXPECT_EQ(std::string(second + 1), "econd text");
  EXPECT_EQ(std::string(untouched), "not read");
  EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace entry
