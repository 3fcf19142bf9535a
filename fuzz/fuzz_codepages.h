// Fuzz targets: the code page that an input reads in, picked by a bit of one of its bytes: 1250,
// of single bytes, or 932, whose lead bytes take the byte after them. Each table is classified
// once per process, and the rules of support/model.h read by the same code page.
#pragma once
#include <cstdint>

#include "engine/codepage.h"
#include "model.h"

inline const CodePageTable* readInCodePage(bool doubleByte) {
  static const CodePageTable singleByteTable = codePageTable(1250u);
  static const CodePageTable doubleByteTable = codePageTable(932u);
  modelUseCodePage(doubleByte ? 932 : 1250);
  return doubleByte ? &doubleByteTable : &singleByteTable;
}
