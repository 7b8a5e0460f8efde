#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/little_endian.h"

namespace tvs {
namespace {

TEST(AsciiTest, EqualsIgnoringAsciiCase) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"ASIGT.DBF", "asigt.dbf", true},  {"Tavoleno", "TAVOLENO", true}, {"", "", true},
      {"ASIGT", "ASIGT ", false},        {"@[`{", "@[`{", true},
      // '@' and '`' sit next to A and a, '[' and '{' next to Z and z: no fold.
      {"@", "`", false},                 {"[", "{", false},
      // Accented letters are not folded: É (0xC9) and é (0xE9) stay apart.
      {"\xC9", "\xE9", false},           {"A\xC9", "a\xC9", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(AsciiTest, ByteHexIsTwoUpperCaseDigits) {
  EXPECT_EQ(ByteHex(0x00), "0x00");
  EXPECT_EQ(ByteHex(0x1B), "0x1B");
  EXPECT_EQ(ByteHex(0x7F), "0x7F");
  EXPECT_EQ(ByteHex(0xFF), "0xFF");
}

TEST(LittleEndianTest, ReadsAndWritesLeastSignificantByteFirst) {
  const std::string bytes("\x01\x02\x03\x04\xFF\xFE", 6);
  EXPECT_EQ(ReadU16(bytes, 0), 0x0201u);
  EXPECT_EQ(ReadU32(bytes, 0), 0x04030201u);
  EXPECT_EQ(ReadU16(bytes, 4), 0xFEFFu);  // high bytes are not sign-extended
  EXPECT_EQ(ReadLittleEndian(bytes.data() + 2, 4), 0xFEFF0403u);

  std::string out(6, '\0');
  PutU32(out, 1, 0xA1B2C3D4u);
  PutU16(out, 0, 0x0102u);  // overwrites the first byte of the number
  EXPECT_EQ(out, std::string("\x02\x01\xC3\xB2\xA1\x00", 6));
  EXPECT_EQ(ReadU32(out, 1), 0xA1B2C301u);
}

}  // namespace
}  // namespace tvs
