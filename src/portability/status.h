// Status values shared by every layer: the entry points' results and the classic result codes
// into which the file layer translates Win32 errors.
#pragma once
#include <cstdint>

typedef int16_t Status;

constexpr Status STATUS_OK = 0;
constexpr Status STATUS_UNRECOGNIZED = 405;
constexpr Status STATUS_END_OF_FILE = 501;
constexpr Status STATUS_END_OF_RECORD = 502;

constexpr Status fnfErr = -43;
constexpr Status permErr = -54;
constexpr Status memFullErr = -108;
constexpr Status fLckdErr = -45;
constexpr Status ioErr = -36;
constexpr Status dskFulErr = -34;
constexpr Status paramErr = -50;

// Four-character codes: the first character in the most significant byte.
constexpr uint32_t fourCharCode(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}
static_assert(fourCharCode("CSV ") == 0x43535620, "four-character codes read most significant first");
