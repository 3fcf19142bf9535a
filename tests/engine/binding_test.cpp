// The instance and the binding of its stream to a file: opening, replacing, the failures, and
// unbinding, which writes what was put and closes the file.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "enginetest.h"

namespace {

using Binding = EngineTest;

// The pattern repeats every 23 bytes, which does not divide 32000: a lost or repeated block of
// 32000 bytes shifts what follows by 32000 % 23 = 7 letters, so a comparison finds it.
std::string patternText(size_t size) {
  std::string text(size, '\0');
  for (size_t index = 0; index < size; ++index) text[index] = char('a' + index % 23);
  return text;
}

// Takes away the write permissions and keeps the others, so a test can still read the file back
// after a refused write.
void makeReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Goes byte by byte, so padding inside a struct counts as well; a size of zero gives true.
bool allZero(const void* bytes, size_t size) {
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  return std::all_of(at, at + size, [](uint8_t byte) { return byte == 0; });
}

TEST_F(Binding, ANewInstanceIsZeroedAndUnbound) {
  TestInstance instance;
  InstanceState* state = instance.instance();
  EXPECT_EQ(state->formatCode, 0u);
  EXPECT_EQ(state->file.commaFlag, 0);
  EXPECT_EQ(state->option, 0);
  EXPECT_EQ(state->direction, 0);
  EXPECT_TRUE(allZero(&state->mapInfo, sizeof state->mapInfo)) << "the header-row flag must be clear";
  EXPECT_TRUE(allZero(&state->file.fieldStats, sizeof state->file.fieldStats));
  EXPECT_EQ(state->file.stream.state, STREAM_UNBOUND_NEVER);
  EXPECT_EQ(state->file.stream.fileRef, nullptr);
  // The field text buffer must exist before any bind, with its starting capacity already in place.
  EXPECT_NE(state->file.fieldText.handle, nullptr);
  EXPECT_EQ(state->file.fieldText.capacity, 32000u);
}

TEST_F(Binding, CommaFlagIsSetForTheCommaFormatsOnly) {
  // The last two rows show that the code must match exactly: neither zero nor the lower-case
  // spelling sets the flag.
  const struct {
    uint32_t formatCode;
    uint16_t commaFlag;
  } rows[] = {{FORMAT_CSV, 1}, {FORMAT_CSVD, 1}, {FORMAT_TSV, 0}, {FORMAT_TSVD, 0}, {FORMAT_UNTX, 0}, {0, 0},
              {fourCharCode("csv "), 0}};
  TestInstance instance;
  for (const auto& row : rows) {
    instance.instance()->formatCode = row.formatCode;
    // 7 is neither of the two outcomes, so a row expecting 0 passes only if setCommaFlag really
    // clears the flag and does not merely leave it alone.
    instance.instance()->file.commaFlag = 7;
    instance.run([] {
      setCommaFlag();
      return STATUS_OK;
    });
    EXPECT_EQ(instance.instance()->file.commaFlag, row.commaFlag) << std::hex << row.formatCode;
  }
}

TEST_F(Binding, MissingFileGivesFnfErrAndLeavesStateZeroHoldingTheFileRef) {
  TestInstance instance;
  EXPECT_EQ(instance.bindForReading(folder.path("missing.txt")), fnfErr);
  EXPECT_EQ(instance.stream()->state, STREAM_UNBOUND_NEVER);
  EXPECT_NE(instance.stream()->fileRef, nullptr);
  // The FileRef never opened, so closing it fails with the invalid-handle error and it stays.
  EXPECT_EQ(instance.unbind(), Status(ERROR_INVALID_HANDLE));
  // A failed unbind must not advance the state to STREAM_UNBOUND, which is what a successful one
  // gives even on a stream never bound.
  EXPECT_EQ(instance.stream()->state, STREAM_UNBOUND_NEVER);
  EXPECT_NE(instance.stream()->fileRef, nullptr);
}

TEST_F(Binding, ReadingOpensWithoutSharingSoASecondOpenGivesFLckdErr) {
  std::string path = folder.write("data.txt", "a,b\r\n");
  TestInstance first, second;
  ASSERT_EQ(first.bindForReading(path), STATUS_OK);
  EXPECT_EQ(first.stream()->state, STREAM_READING);
  // The size is known right after the bind, before any read: a, comma, b, CR and LF make 5.
  EXPECT_EQ(first.stream()->fileSize, 5u);
  EXPECT_EQ(second.bindForReading(path), fLckdErr);
  EXPECT_EQ(second.stream()->state, STREAM_UNBOUND_NEVER);
  ASSERT_EQ(first.unbind(), STATUS_OK);
  // The instance refused above is used again, so a failed bind must leave it able to bind later.
  EXPECT_EQ(second.bindForReading(path), STATUS_OK) << "the file must be free once unbound";
}

TEST_F(Binding, WritingCreatesAMissingFile) {
  std::string path = folder.path("new.txt");
  TestInstance instance;
  ASSERT_EQ(instance.bindForWriting(path, FORMAT_CSV), STATUS_OK);
  EXPECT_EQ(instance.stream()->state, STREAM_WRITING);
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(readBytes(path), "");
}

TEST_F(Binding, WritingOverAnExistingFileLeavesItEmptyAndOpen) {
  std::string path = folder.write("old.txt", "old content\r\n");
  TestInstance writer;
  ASSERT_EQ(writer.bindForWriting(path, FORMAT_TSV), STATUS_OK);
  // The 13 old bytes must be gone as soon as the bind returns, before anything is put or unbound.
  EXPECT_EQ(readBytes(path), "");
  EXPECT_EQ(writer.stream()->state, STREAM_WRITING);
  EXPECT_EQ(writer.instance()->formatCode, FORMAT_TSV);
  EXPECT_EQ(writer.instance()->file.commaFlag, 0);
  TestInstance reader;
  EXPECT_EQ(reader.bindForReading(path), fLckdErr) << "the written file must be open";
}

TEST_F(Binding, ReadOnlyFileFailsAtTheDeleteAndIsLeftAsItWas) {
  std::string path = folder.write("locked.txt", "keep");
  makeReadOnly(path);
  TestInstance instance;
  EXPECT_EQ(instance.bindForWriting(path, FORMAT_CSV), permErr);
  // The refusal has to come before the content is touched; emptying the file first would lose
  // these four bytes.
  EXPECT_EQ(readBytes(path), "keep");
  EXPECT_EQ(instance.stream()->state, STREAM_UNBOUND_NEVER);
  EXPECT_NE(instance.stream()->fileRef, nullptr);
}

TEST_F(Binding, UnbindingAfterWritingWritesEveryBytePutAndClosesTheFile) {
  std::string path = folder.path("out.txt");
  std::string text = patternText(70001);
  TestInstance writer;
  ASSERT_EQ(writer.bindForWriting(path, FORMAT_CSV), STATUS_OK);
  ASSERT_EQ(writer.run([&] {
    for (char byte : text) putChar(writer.stream(), uint8_t(byte));
    // Each of the two quotes is doubled and z is put as it is, so 3 bytes become 5. No enclosing
    // quotes are added; those would be separate puts.
    putQuotedText(writer.stream(), reinterpret_cast<const uint8_t*>("\"z\""), 3);
    return STATUS_OK;
  }), STATUS_OK);
  EXPECT_EQ(writer.unbind(), STATUS_OK);
  EXPECT_EQ(writer.stream()->state, STREAM_UNBOUND);
  EXPECT_EQ(writer.stream()->fileRef, nullptr);
  std::string written = readBytes(path);
  // 70001 pattern bytes and the 5 quoted ones make 70006.
  EXPECT_EQ(written.size(), text.size() + 5);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of 70006 bytes on a
  // failure.
  EXPECT_TRUE(written == text + "\"\"z\"\"") << "the file differs from the bytes put";

  // The first unbind cleared fileRef, so this one must neither fail nor write again: the checks
  // below would show bytes appended or the file emptied.
  EXPECT_EQ(writer.unbind(), STATUS_OK) << "a second unbind has nothing to do";
  EXPECT_EQ(writer.stream()->state, STREAM_UNBOUND);
  EXPECT_TRUE(readBytes(path) == written);
  TestInstance reader;
  EXPECT_EQ(reader.bindForReading(path), STATUS_OK) << "the file must be closed";
}

TEST_F(Binding, UnbindingAStreamNeverBoundIsOk) {
  TestInstance instance;
  EXPECT_EQ(instance.unbind(), STATUS_OK);
  // With no FileRef there is nothing to close, so the unbind succeeds and still moves the state on
  // from STREAM_UNBOUND_NEVER.
  EXPECT_EQ(instance.stream()->state, STREAM_UNBOUND);
  EXPECT_EQ(instance.stream()->fileRef, nullptr);
}

// A bind that replaces an open file closes it and frees its FileRef: nothing of it lingers, so
// the file can be opened exclusively at once (the Linux build also counts handles and blocks).
TEST_F(Binding, BindingAgainClosesAndFreesTheReplacedFile) {
  enum Direction { READ, WRITE };
  const Direction directions[] = {READ, WRITE};
  for (Direction first : directions) {
    for (Direction second : directions) {
      SCOPED_TRACE(std::string(first == READ ? "read" : "write") + " then " + (second == READ ? "read" : "write"));
      // Both files are written afresh in each of the four rounds, because a round that binds for
      // writing leaves its file empty.
      std::string replaced = folder.write("replaced.txt", "first\r\n");
      std::string replacing = folder.write("replacing.txt", "second\r\n");
      TestInstance instance;
      auto bind = [&](Direction direction, const std::string& path) {
        return direction == READ ? instance.bindForReading(path) : instance.bindForWriting(path, FORMAT_CSV);
      };
      ASSERT_EQ(bind(first, replaced), STATUS_OK);
#ifndef _WIN32
      // Counted with the first file open. One file is open after the second bind too, so an equal
      // count means the first was closed, and equal blocks mean its FileRef was freed.
      unsigned openWithFirst = standinOpenFiles();
      unsigned blocksWithFirst = standinLiveBlocks();
#endif
      ASSERT_EQ(bind(second, replacing), STATUS_OK);
#ifndef _WIN32
      EXPECT_EQ(standinOpenFiles(), openWithFirst);
      EXPECT_EQ(standinLiveBlocks(), blocksWithFirst);
#endif
      // Binding needs exclusive access, so this open would give fLckdErr if the replaced file were
      // still held.
      TestInstance other;
      EXPECT_EQ(other.bindForReading(replaced), STATUS_OK);
    }
  }
}

TEST_F(Binding, DetachInstanceFreesTheCurrentInstanceAndClearsTheSlot) {
  HostContext context{};
  ASSERT_EQ(runEntryFrame([&] {
    // The global and the slot get the same pointer, so detachInstance must clear both and free the
    // instance only once; TearDown's block count shows a leak.
    currentInstance = context.pluginSlot = createInstance();
    return STATUS_OK;
  }), STATUS_OK);
  detachInstance(&context);
  EXPECT_EQ(currentInstance, nullptr);
  EXPECT_EQ(context.pluginSlot, nullptr);

  // With no current instance, the slot holds an address that is no instance at all. Detaching must
  // clear it without following or freeing it: what is freed is currentInstance, not the slot's
  // content.
  context.pluginSlot = reinterpret_cast<InstanceState*>(uintptr_t(0x1234));
  detachInstance(&context);
  EXPECT_EQ(context.pluginSlot, nullptr);
}

}  // namespace
