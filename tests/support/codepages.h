// Test support: the code pages that the tests read in, each classified once per process: 1250, of
// single bytes, and 932, whose lead bytes take the byte after them. A test names the one it reads
// in, whatever the process's own ANSI code page is.
#pragma once
#include <cstdint>

#include "engine/codepage.h"

const CodePageTable* testCodePage(uint32_t codePage);
// Both, for the cases that run in each.
constexpr uint32_t TEST_CODE_PAGES[] = {1250, 932};
