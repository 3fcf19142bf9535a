// Field definitions as the host reads them: 172 bytes, little-endian words at fixed offsets.
#include <cstring>

#include "enginetest.h"
#include "interface/fielddefs.h"

namespace {

std::string imageOf(const FieldDef& definition) {
  return std::string(reinterpret_cast<const char*>(&definition), sizeof definition);
}

void putWord(std::string* image, size_t offset, int32_t value) {
  (*image)[offset] = char(value & 0xFF);
  (*image)[offset + 1] = char((value >> 8) & 0xFF);
}

// The record that fillFieldDef builds, laid out byte by byte.
std::string defaultImage(int16_t number, const std::string& name, int16_t wordAt4 = 1) {
  std::string image(172, '\0');
  putWord(&image, 0, number);
  putWord(&image, 4, wordAt4);
  putWord(&image, 6, 1);
  putWord(&image, 10, -4);
  putWord(&image, 12, -4);
  putWord(&image, 16, 256);  // a 32-bit word
  putWord(&image, 28, 1);
  image.replace(44, name.size(), name);
  return image;
}

TEST(FieldMapRecords, FillFieldDefZeroesTheRecordAndCutsTheNameTo62Bytes) {
  struct Row {
    int16_t number;
    std::string name;
    std::string kept;
  };
  const Row rows[] = {
      {3, std::string(70, 'n'), std::string(62, 'n')},
      {1, "", ""},
      {-2, "Kolumna", "Kolumna"},
      {5, std::string(62, 'k'), std::string(62, 'k')},
      {6, std::string(63, 'k'), std::string(62, 'k')},
      // The cut counts bytes: it may fall between a lead byte and its trail.
      {7, std::string(61, 'a') + "\x81\x40", std::string(61, 'a') + "\x81"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(describeBytes(row.name));
    FieldDef definition;
    std::memset(&definition, 0xCD, sizeof definition);
    fillFieldDef(&definition, row.number, row.name.c_str());
    EXPECT_EQ(imageOf(definition), defaultImage(row.number, row.kept));
  }
}

// The host calls copyFieldDef through the address that the MapInfo carries.
TEST(FieldMapRecords, CopyFieldDefTakesNumberNameAndTheWordAt4AndDefaultsTheRest) {
  struct Row {
    int16_t wordAt4;
    std::string sourceName;  // the whole name area, unterminated when 128 bytes long
    std::string kept;
  };
  const Row rows[] = {
      {0, std::string("Nazwa\0\x77\x77\x77", 9), "Nazwa"},
      {5, std::string(128, 'z'), std::string(62, 'z')},
  };
  CopyFieldDefFunction copy = &copyFieldDef;
  for (const Row& row : rows) {
    SCOPED_TRACE(describeBytes(row.sourceName));
    FieldDef source;
    std::memset(&source, 0x77, sizeof source);
    source.fieldNumber = 7;
    source.word4 = uint16_t(row.wordAt4);
    std::memcpy(source.name, row.sourceName.data(), row.sourceName.size());
    FieldDef destination;
    std::memset(&destination, 0xCD, sizeof destination);
    EXPECT_EQ(copy(&source, &destination), 0);
    EXPECT_EQ(imageOf(destination), defaultImage(7, row.kept, row.wordAt4));
  }
}

}  // namespace
