// The built DLL entered on a stack of every 4-byte alignment, as a 32-bit Windows host may call
// it: the calls that read, map and write a file, each made through a thunk that sets the stack
// 0, 4, 8 or 12 bytes off the 16-byte boundary. The module's code is built to take the stack as
// aligned and must need no alignment of it (module_aligned_operands checks every instruction).
#include <gtest/gtest.h>
#include <tabrik/host.h>
#include <tabrik/module.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testfiles.h"

// callWithStackAt(function, arguments, count, offset): pushes count 32-bit arguments, the first
// one last, so that the stack pointer at the call instruction is offset bytes past a multiple of
// 16, and calls the standard-call function; gives back what it returns in eax.
extern "C" uint32_t callWithStackAt(const void* function, const uint32_t* arguments, uint32_t count, uint32_t offset);
asm(".text\n"
    ".globl _callWithStackAt\n"
    "_callWithStackAt:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "  andl $-16, %esp\n"
    "  subl $64, %esp\n"
    "  leal (,%ecx,4), %eax\n"
    "  addl 20(%ebp), %eax\n"
    "  negl %eax\n"
    "  andl $15, %eax\n"
    "  subl %eax, %esp\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%esi,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  leal -4(%ebp), %esp\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

template <class Function, class... Arguments>
int16_t callAt(uint32_t offset, Function* function, Arguments... arguments) {
  const uint32_t words[] = {uint32_t(uintptr_t(arguments))...};
  return int16_t(callWithStackAt(reinterpret_cast<const void*>(function), words, sizeof...(arguments), offset));
}

// The stack pointer on entry to a standard call, to show that the thunk sets what it says.
uintptr_t WINAPI stackOnEntry(uint32_t) { return uintptr_t(__builtin_frame_address(0)) + 4; }

const tabrik::EntryPoints& entry() {
  static tabrik::Result<tabrik::Module, tabrik::LoadError> module = tabrik::Module::load();
  EXPECT_TRUE(module) << tabrik::defaultModulePath();
  return module.value().entry();
}

std::vector<std::string> delivered;
int32_t WINAPI keepField(const tabrik::FieldValue* field) {
  delivered.emplace_back(field->text, field->length ? field->length - 1 : 0);
  return tabrik::STATUS_OK;
}

std::vector<tabrik::FieldDef> definitions;
int32_t WINAPI keepDefinition(const tabrik::FieldDef* definition) {
  definitions.push_back(*definition);
  return tabrik::STATUS_OK;
}

std::vector<tabrik::FieldValue> served;
size_t nextServed = 0;
int32_t WINAPI serveField(const tabrik::FieldValue** field, int32_t, int32_t, int32_t) {
  if (nextServed == served.size()) return tabrik::STATUS_END_OF_RECORD;
  *field = &served[nextServed++];
  return tabrik::STATUS_OK;
}

// Fields long and short, quoted with doubled marks, and Polish letters of CP1250: the readers'
// and the writer's block paths, the padded copies and the copies past them.
const std::vector<std::string> fieldTexts = {
    "Nazwa", "Uwagi", "Zofia \xA3ukasiewicz", std::string(150, 'x') + ", \"cytat\" " + std::string(70, 'y'),
    "1",     "a\"b\"c, d", "Gda\xF1sk", std::string(40, 'z')};

std::string commaFile(const std::vector<std::string>& texts) {
  std::string file;
  for (size_t at = 0; at < texts.size(); ++at) {
    file += '"';
    for (char c : texts[at]) file += c == '"' ? std::string("\"\"") : std::string(1, c);
    file += '"';
    file += at % 2 ? "\r\n" : ",";
  }
  return file;
}

class MisalignedStack : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MisalignedStack, TheThunkSetsTheStackItNames) {
  const uintptr_t entered = uintptr_t(callWithStackAt(reinterpret_cast<const void*>(stackOnEntry),
                                                      std::vector<uint32_t>{7}.data(), 1, GetParam()));
  EXPECT_EQ((entered + 4) % 16, GetParam());
}

TEST_P(MisalignedStack, ReadsMapsAndWritesAFile) {
  const uint32_t offset = GetParam();
  const tabrik::EntryPoints& module = entry();
  ScratchFolder folder;
  const std::string input = folder.write("in.csv", commaFile(fieldTexts));

  tabrik::HostContext context{};
  context.hostId = tabrik::HOST_ID;
  tabrik::FileDesc fileDesc{};
  fileDesc.fileName = input.c_str();
  tabrik::RecognizeRequest recognize{&fileDesc, 0, 0};
  ASSERT_EQ(callAt(offset, module.recognizeFile, &context, &recognize), tabrik::STATUS_OK);
  EXPECT_EQ(recognize.formatCode, tabrik::FORMAT_CSV);

  // The field map with its header row, each definition copied through the module's own call.
  ASSERT_EQ(callAt(offset, module.initialize, &context, &fileDesc, 0, tabrik::DIRECTION_READ), tabrik::STATUS_OK);
  ASSERT_EQ(callAt(offset, module.openFileForMap, &context, &fileDesc), tabrik::STATUS_OK);
  tabrik::MapInfo map{};
  map.hasHeaderRow = 1;
  definitions.clear();
  ASSERT_EQ(callAt(offset, module.getMapInfo, &context, keepDefinition, &map), tabrik::STATUS_OK);
  ASSERT_EQ(definitions.size(), 2u);
  ASSERT_NE(map.copyFieldDef, nullptr);
  const char* const names[] = {"Nazwa", "Uwagi"};
  for (size_t at = 0; at < 2; ++at) {
    tabrik::FieldDef copy{};
    ASSERT_EQ(callAt(offset, map.copyFieldDef, &definitions[at], &copy), tabrik::STATUS_OK);
    EXPECT_STREQ(copy.name, names[at]);
  }
  ASSERT_EQ(callAt(offset, module.closeFile, &context, 0, 0), tabrik::STATUS_OK);
  ASSERT_EQ(callAt(offset, module.terminate, &context), tabrik::STATUS_OK);

  // Every record, the header row among them, first and then next until the end.
  ASSERT_EQ(callAt(offset, module.initialize, &context, &fileDesc, 0, tabrik::DIRECTION_READ), tabrik::STATUS_OK);
  ASSERT_EQ(callAt(offset, module.openFile, &context, &fileDesc, 0), tabrik::STATUS_OK);
  delivered.clear();
  tabrik::RecordRequest request{};
  request.fieldCallback = keepField;
  request.mode = tabrik::MODE_FIRST;
  int16_t status;
  while ((status = callAt(offset, module.getRecord, &context, &request)) == tabrik::STATUS_OK)
    request.mode = tabrik::MODE_NEXT;
  EXPECT_EQ(status, tabrik::STATUS_END_OF_FILE);
  EXPECT_EQ(delivered, fieldTexts);
  ASSERT_EQ(callAt(offset, module.closeFile, &context, 0, 0), tabrik::STATUS_OK);
  ASSERT_EQ(callAt(offset, module.terminate, &context), tabrik::STATUS_OK);

  // The same records written back give the same file.
  const std::string output = folder.path("out.csv");
  tabrik::FileDesc outDesc{};
  outDesc.fileName = output.c_str();
  outDesc.formatCode = tabrik::FORMAT_CSV;
  ASSERT_EQ(callAt(offset, module.initialize, &context, &outDesc, 0, tabrik::DIRECTION_WRITE), tabrik::STATUS_OK);
  ASSERT_EQ(callAt(offset, module.openFile, &context, &outDesc, 0), tabrik::STATUS_OK);
  tabrik::MapInfo outMap{};
  ASSERT_EQ(callAt(offset, module.putMapInfo, &context, nullptr, &outMap), tabrik::STATUS_OK);
  for (size_t record = 0; record < fieldTexts.size(); record += 2) {
    served.clear();
    for (size_t column = 0; column < 2; ++column) {
      tabrik::FieldValue value = tabrik::textFieldValue();
      value.fieldNumber = int16_t(column + 1);
      value.text = fieldTexts[record + column].c_str();
      value.length = uint32_t(fieldTexts[record + column].size() + 1);
      served.push_back(value);
    }
    nextServed = 0;
    ASSERT_EQ(callAt(offset, module.putRecord, &context, serveField), tabrik::STATUS_OK);
  }
  ASSERT_EQ(callAt(offset, module.closeFile, &context, 0, 0), tabrik::STATUS_OK);
  ASSERT_EQ(callAt(offset, module.terminate, &context), tabrik::STATUS_OK);
  EXPECT_EQ(readBytes(output), commaFile(fieldTexts));

  // An instance given up halfway.
  ASSERT_EQ(callAt(offset, module.initialize, &context, &fileDesc, 0, tabrik::DIRECTION_READ), tabrik::STATUS_OK);
  ASSERT_EQ(callAt(offset, module.openFile, &context, &fileDesc, 0), tabrik::STATUS_OK);
  EXPECT_EQ(callAt(offset, module.abort, &context), tabrik::STATUS_OK);
  EXPECT_EQ(callAt(offset, module.terminate, &context), tabrik::STATUS_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryWordOffset, MisalignedStack, ::testing::Values(0u, 4u, 8u, 12u));

}  // namespace
