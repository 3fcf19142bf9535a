// The fast-path tests' cases: each in the comma and the tab format, in each of the test code pages
// (tests/support/codepages.h), so that one run reads every case with and without lead bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "codepages.h"
#include "portability/status.h"

using FormatAndCodePage = std::tuple<uint32_t, uint32_t>;

class FormatAndCodePageTest : public ::testing::TestWithParam<FormatAndCodePage> {
 protected:
  uint32_t formatCode() const { return std::get<0>(GetParam()); }
  uint32_t codePageNumber() const { return std::get<1>(GetParam()); }
  const CodePageTable* table() const { return testCodePage(codePageNumber()); }
};

inline auto everyFormatAndCodePage() {
  return ::testing::Combine(::testing::Values(fourCharCode("CSV "), fourCharCode("TSV ")),
                            ::testing::ValuesIn(TEST_CODE_PAGES));
}

// Comma1250, Tab932 and so on.
inline std::string formatAndCodePageName(const ::testing::TestParamInfo<FormatAndCodePage>& info) {
  return (std::get<0>(info.param) == fourCharCode("CSV ") ? "Comma" : "Tab") + std::to_string(std::get<1>(info.param));
}
