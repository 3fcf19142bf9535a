// The translation of Win32 error numbers into classic result codes. Both builds.
#include "portability_support.h"

namespace {

// The error is unsigned 32-bit because Win32 numbers can use the high half, as 0x80070005 does
// below, while the code is signed because the classic failure codes here are negative.
struct Translation {
  uint32_t error;
  Status code;
};

// The whole table.
const Translation table[] = {
    {0, 0},       {2, -43},  {3, -43},   {5, -54},   {8, -108},  {12, -54},
    {14, -108},   {19, -45}, {29, -36},  {30, -36},  {32, -45},  {33, -45},
    {39, -34},    {87, -50}, {108, -45}, {110, -36}, {112, -34},
};

// Several numbers share one code, for example 2 and 3 both give -43, so a code cannot be turned
// back into the Win32 number that caused it.
TEST(ResultFromOsError, TranslatesEveryNumberOfTheTable) {
  for (const Translation& row : table)
    EXPECT_EQ(resultFromOsError(row.error), row.code) << "Win32 error " << row.error;
}

TEST(ResultFromOsError, CodesAsSixteenBitValues) {
  // The cast keeps the low 16 bits whatever the width of Status: -43 becomes 65536 - 43 = 65493,
  // which is 0xFFD5.
  EXPECT_EQ(uint16_t(resultFromOsError(2)), 0xFFD5);
  EXPECT_EQ(uint16_t(resultFromOsError(5)), 0xFFCA);
  EXPECT_EQ(uint16_t(resultFromOsError(8)), 0xFF94);
  EXPECT_EQ(uint16_t(resultFromOsError(32)), 0xFFD3);
  EXPECT_EQ(uint16_t(resultFromOsError(30)), 0xFFDC);
  EXPECT_EQ(uint16_t(resultFromOsError(112)), 0xFFDE);
  EXPECT_EQ(uint16_t(resultFromOsError(87)), 0xFFCE);
}

TEST(ResultFromOsError, EveryOtherNumberGivesItsLow16Bits) {
  // Every number from 1 to 112 that the table does not list passes unchanged.
  for (uint32_t error = 1; error <= 112; ++error) {
    bool listed = false;
    // Once a row matches, the flag stays true for the rest of the scan, so the position of a row
    // in the table does not matter.
    for (const Translation& row : table) listed = listed || row.error == error;
    if (!listed) {
      EXPECT_EQ(resultFromOsError(error), Status(error)) << "Win32 error " << error;
    }
  }
  EXPECT_EQ(resultFromOsError(6), 6);
  EXPECT_EQ(resultFromOsError(80), 80);
  EXPECT_EQ(resultFromOsError(113), 113);
  EXPECT_EQ(resultFromOsError(131), 131);
  EXPECT_EQ(resultFromOsError(183), 183);
  EXPECT_EQ(resultFromOsError(206), 206);
  EXPECT_EQ(resultFromOsError(0x7FFF), 0x7FFF);
  // Bit 15 of the low half is its sign: 0x8000 is 32768, and 32768 - 65536 gives -32768. In the
  // same way 0xFFFF gives -1.
  EXPECT_EQ(resultFromOsError(0x8000), Status(int16_t(-32768)));
  EXPECT_EQ(resultFromOsError(0xFFFF), Status(-1));
  // Above 16 bits only the low half counts, and a number is listed only as itself.
  EXPECT_EQ(resultFromOsError(0x10000), 0);
  EXPECT_EQ(resultFromOsError(0x10002), 2) << "65538 is not ERROR_FILE_NOT_FOUND";
  EXPECT_EQ(resultFromOsError(0x12345), 0x2345);
  // The low half is 5, which the table turns into -54, yet 5 comes back. The lookup has to compare
  // all 32 bits before the number is cut down.
  EXPECT_EQ(resultFromOsError(0x80070005u), 5);
  EXPECT_EQ(resultFromOsError(0xFFFFFFFFu), Status(-1));
}

TEST(ResultFromLastError, TranslatesTheLastErrorAndLeavesItUnchanged) {
  for (const Translation& row : table) {
    SetLastError(row.error);
    // The translation must run before GetLastError is checked, since the second expectation shows
    // whether the first call disturbed the number.
    EXPECT_EQ(resultFromLastError(), row.code) << "Win32 error " << row.error;
    EXPECT_EQ(GetLastError(), DWORD(row.error)) << "Win32 error " << row.error;
  }
  for (uint32_t error : {6u, 80u, 131u, 206u, 0x10002u, 0xFFFFFFFFu}) {
    SetLastError(error);
    // For unlisted numbers the two functions are held to the same answer, including those above 16
    // bits.
    EXPECT_EQ(resultFromLastError(), resultFromOsError(error));
    EXPECT_EQ(GetLastError(), DWORD(error));
  }
}

TEST(ResultFromLastError, ZeroIsSuccess) {
  SetLastError(0);
  EXPECT_EQ(resultFromLastError(), 0);
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
