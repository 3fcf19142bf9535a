/*
 * Both tables are built at the first call, whichever page it asks for, and live until the program
 * ends, so callers keep the pointer and free nothing.
 */
#include "codepages.h"

#include <stdexcept>
#include <string>

const CodePageTable* testCodePage(uint32_t codePage) {
  static const CodePageTable singleByte = codePageTable(1250u);
  static const CodePageTable doubleByte = codePageTable(932u);
  if (codePage == 1250) return &singleByte;
  if (codePage == 932) {
    if (!doubleByte.leadBytes) throw std::runtime_error("the system gives code page 932 no lead bytes");
    return &doubleByte;
  }
  throw std::runtime_error("no test table for code page " + std::to_string(codePage));
}
