/*
 * Checks the Windows-1252 helpers against tables of cases: whole-text conversion in both
 * directions, best-fit conversion that counts inexact characters, `?` for invalid UTF-8, chunked
 * converters that report where and why they stopped, other DOS and Windows code page tables, and
 * case folding. Each case carries a label that appears on failure. The best-fit and code-page
 * expectations are Windows' own conversion results, so changing the tables means changing these
 * cases.
 */
#include "formats/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tvs {
namespace {

// Each pair must convert exactly in both directions, so only characters with an exact Windows-1252
// byte belong here.
struct ConversionCase {
  const char* label;
  std::string utf8;
  std::string cp1252;
};

// Each case converts both ways: UTF-8 to Windows-1252 and back.
TEST(CodepageTest, ConvertsBothWays) {
  // The undefined bytes 0x81 and 0x9D map to U+0081 and U+009D, so they survive the round trip.
  const ConversionCase cases[] = {
      {"plain ASCII", "ABC xyz 019 ~", "ABC xyz 019 ~"},
      {"euro sign", "\xE2\x82\xAC", "\x80"},
      {"Spanish word", "\xC3\x91" "and\xC3\xBA", "\xD1" "and\xFA"},  // Ñandú
      {"letters of the 0x80 row", "\xC5\xA0\xC5\x93\xC5\xB8", "\x8A\x9C\x9F"},  // Š œ Ÿ
      {"quotes and dash", "\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x94", "\x93x\x94 \x97"},
      {"Latin-1 range", "\xC2\xA0\xC2\xBF\xC3\xBF", "\xA0\xBF\xFF"},  // nbsp ¿ ÿ
      {"undefined byte 0x81", "\xC2\x81", "\x81"},
      {"undefined byte 0x9D", "\xC2\x9D", "\x9D"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWindows1252(c.utf8), c.cp1252) << c.label;
    EXPECT_EQ(FromWindows1252(c.cp1252), c.utf8) << c.label;
  }
}

// These cases convert one way only, because a `?` cannot map back to the input it replaced.
struct OneWayCase {
  const char* label;
  std::string utf8;
  std::string expected;
};

// `inexact` counts characters that lost information, whether by best fit or by `?`.
struct BestFitCase {
  const char* label;
  std::string utf8;
  std::string expected;
  size_t inexact;
};

// What Windows' own conversion to code page 1252 gives (asked under Wine).
TEST(CodepageTest, CharactersOutsideTheCodePageGetWindowsBestFit) {
  // The count is per character, not per output byte: the emoji becomes two `?` bytes but counts
  // once. In the whole name, Ş, Č, Ł and ź are inexact, which makes 4. š and ó have exact bytes,
  // and μ counts as inexact even though it maps to µ.
  const BestFitCase cases[] = {
      {"S cedilla", "\xC5\x9E", "S", 1},                       // Ş
      {"S comma below has no best fit", "\xC8\x98", "?", 1},   // Ș
      {"t cedilla", "\xC5\xA3", "t", 1},                       // ţ
      {"C caron", "\xC4\x8C", "C", 1},                         // Č
      {"l stroke", "\xC5\x82", "l", 1},                        // ł
      {"z acute", "\xC5\xBA", "z", 1},                         // ź
      {"Greek omega", "\xCE\xA9", "O", 1},                     // Ω
      {"Cyrillic zhe has no best fit", "\xD0\x96", "?", 1},    // Ж
      {"euro sign is exact", "\xE2\x82\xAC", "\x80", 0},       // €
      {"CJK ideograph", "\xE4\xB8\x80", "?", 1},               // 一
      {"fullwidth A", "\xEF\xBC\xA1", "A", 1},                // Ａ
      {"minus sign", "\xE2\x88\x92", "-", 1},                  // −
      {"Greek mu is the micro sign", "\xCE\xBC", "\xB5", 1},    // μ
      {"surrogate pair gives two", "\xF0\x9F\x98\x80!", "??" "!", 1},
      {"a whole name", "\xC5\x9E" "tefan \xC4\x8C" "e\xC5\xA1tina \xC5\x81\xC3\xB3" "d\xC5\xBA",
       "Stefan Ce\x9Atina L\xF3" "dz", 4},                       // Ştefan Čeština Łódź
      {"omega between letters", "\xCE\xA9" "mega", "Omega", 1},
      {"exact text counts nothing", "\xC3\x91" "and\xC3\xBA \xE2\x80\x94", "\xD1" "and\xFA \x97", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Windows1252Text converted = ConvertToWindows1252(c.utf8);
    EXPECT_EQ(converted.bytes, c.expected);
    EXPECT_EQ(converted.inexact, c.inexact);
    EXPECT_EQ(ToWindows1252(c.utf8), c.expected);
  }
}

TEST(CodepageTest, TheBestFitTableIsWindowsOwnData) {
  // Spot checks of the generated table at its two ends and in the middle;
  // the whole of it is compared with Wine's answer by bestfit_wine_check.
  EXPECT_EQ(Windows1252BestFitByte(0x0100), 'A');   // Ā, first entry
  EXPECT_EQ(Windows1252BestFitByte(0xFF5E), '~');   // fullwidth tilde, last entry
  EXPECT_EQ(Windows1252BestFitByte(0x2018), '\x91');  // exact, in the 0x80 row
  // U+0080 has no byte, because byte 0x80 stands for the euro sign.
  EXPECT_EQ(Windows1252BestFitByte(0x0080), '?');   // not €
  EXPECT_EQ(Windows1252BestFitByte(0x0081), '\x81');  // undefined byte, its own number
  EXPECT_EQ(Windows1252BestFitByte(0xFFFF), '?');
}

// Each byte of a bad sequence becomes its own `?`: the overlong slash gives two, the surrogate
// half three, and the out-of-range sequence four. A lead byte followed by ASCII gives one `?` and
// keeps the ASCII byte.
TEST(CodepageTest, BadBytesBecomeQuestionMarks) {
  const OneWayCase cases[] = {
      {"C1 control the code page lacks", "\xC2\x80", "?"},  // U+0080 is not 0x80 (that is €)
      {"stray continuation byte", "a\x80" "b", "a?b"},
      {"lone lead byte at the end", "a\xC3", "a?"},
      {"lead byte before ASCII", "\xC3" "A", "?A"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"surrogate half", "\xED\xA0\x80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"byte 0xFF", "\xFF", "?"},
      {"truncated three-byte sequence", "\xE2\x82", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToWindows1252(c.utf8), c.expected) << c.label;
}

TEST(CodepageTest, EveryByteRoundTripsThroughUtf8) {
  // Every byte at 0x80 or above must become at least two UTF-8 bytes and come back unchanged.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = FromWindows1252(byte);
    EXPECT_EQ(ToWindows1252(utf8), byte) << "byte " << b;
    if (b >= 0x80) {
      EXPECT_GE(utf8.size(), 2u) << "byte " << b << " must not stay a bare high byte";
    }
  }
}

TEST(CodepageTest, UndefinedBytesMapToTheC1ControlsOfTheSameNumber) {
  for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    const std::string expected = {static_cast<char>(0xC2), static_cast<char>(b)};
    EXPECT_EQ(FromWindows1252(std::string(1, static_cast<char>(b))), expected) << "byte " << int{b};
  }
}

TEST(CodepageTest, ExactChunksStopWhereAnXmlWriterNeedsAReference) {
  struct ChunkCase {
    const char* label;
    std::string in;
    size_t out_size;
    ChunkResult::Status status;
    size_t read;
    std::string written;
  };
  // `read` counts input bytes consumed and `written` counts output bytes. For "a ñ €", read is
  // 1+2+3=6 and written is 3. A cut sequence at the end gives `kIncomplete` and stays unread, so
  // the caller can join it to the next chunk. With 2 bytes of room, "abc" stops after 2 read and 2
  // written.
  const ChunkCase cases[] = {
      {"all converted", "a\xC3\xB1\xE2\x82\xAC", 8, ChunkResult::kDone, 6, "a\xF1\x80"},
      {"stops at omega, no best fit", "ab\xCE\xA9" "c", 8, ChunkResult::kUnconvertible, 2, "ab"},
      {"stops at a surrogate pair", "a\xF0\x9F\x98\x80", 8, ChunkResult::kUnconvertible, 1, "a"},
      {"stops at an invalid byte", "a\xFF" "b", 8, ChunkResult::kUnconvertible, 1, "a"},
      {"leaves a cut sequence unread", "a\xE2\x82", 8, ChunkResult::kIncomplete, 1, "a"},
      {"output full", "abc", 2, ChunkResult::kOutputFull, 2, "ab"},
      {"empty", "", 0, ChunkResult::kDone, 0, ""},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out(c.out_size, '\0');
    const ChunkResult r = ToWindows1252Exact(c.in, out.data(), out.size());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.read, c.read);
    EXPECT_EQ(out.substr(0, r.written), c.written);
  }
}

TEST(CodepageTest, DecodingChunksStopOnlyWhenTheOutputIsFull) {
  // Every byte decodes, so only lack of room can stop this converter.
  const std::string in = "a\xF1\x80\x81";  // a ñ € U+0081
  std::string out(16, '\0');
  ChunkResult r = FromWindows1252Chunk(in, out.data(), out.size());
  EXPECT_EQ(r.status, ChunkResult::kDone);
  EXPECT_EQ(out.substr(0, r.written), FromWindows1252(in));
  // 'a' takes 1 byte and ñ takes 2, leaving 1 of the 4; € needs 3, so conversion stops with 2
  // input bytes read.
  r = FromWindows1252Chunk(in, out.data(), 4);  // room for a, ñ; not for €
  EXPECT_EQ(r.status, ChunkResult::kOutputFull);
  EXPECT_EQ(r.read, 2u);
  EXPECT_EQ(out.substr(0, r.written), "a\xC3\xB1");
}

struct CodePageCase {
  int code_page;
  unsigned char byte;
  char32_t character;
  // This is the character's byte in Windows-1252, or its best-fit byte, or `?`.
  char windows1252;  // the byte of the character in Windows-1252 (best fit or '?')
};

TEST(CodepageTest, DosAndWindowsCodePagesDecodeAsWindowsDoes) {
  const CodePageCase cases[] = {
      {437, 0x80, 0x00C7, '\xC7'},  // Ç
      {437, 0xA4, 0x00F1, '\xF1'},  // ñ
      {437, 0xE1, 0x00DF, '\xDF'},  // ß
      {437, 0xC9, 0x2554, '+'},     // ╔, best fit
      {850, 0xA5, 0x00D1, '\xD1'},  // Ñ
      {850, 0xB5, 0x00C1, '\xC1'},  // Á
      {850, 0xD5, 0x0131, 'i'},     // dotless i, best fit
      {850, 0xEF, 0x00B4, '\xB4'},  // ´
      {852, 0x9D, 0x0141, 'L'},     // Ł
      {852, 0xAC, 0x010C, 'C'},     // Č
      {865, 0x9B, 0x00F8, '\xF8'},  // ø
      {866, 0x86, 0x0416, '?'},     // Ж
      {1250, 0x8A, 0x0160, '\x8A'}, // Š
      {1250, 0xAA, 0x015E, 'S'},    // Ş
      {1251, 0xC6, 0x0416, '?'},    // Ж
      {1252, 0x80, 0x20AC, '\x80'}, // €
      {1252, 0x81, 0x0081, '\x81'}, // undefined byte
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code_page) + " byte " + std::to_string(c.byte));
    // The assert stops this case before the table lookups run on a code page the library does not
    // know.
    ASSERT_TRUE(IsKnownCodePage(c.code_page));
    EXPECT_EQ(CodePageCharacter(c.code_page, c.byte), c.character);
    // The table has one output byte per input byte of the code page.
    EXPECT_EQ(static_cast<char>(CodePageToWindows1252Table(c.code_page)[c.byte]), c.windows1252);
  }
  for (const int unknown : {0, 932, 10000, 65001}) EXPECT_FALSE(IsKnownCodePage(unknown)) << unknown;
  EXPECT_EQ(CodePageToUtf8("Espa\xA4" "a \x9D", 850), "Espa\xC3\xB1" "a \xC3\x98");  // España Ø
  const auto identity = CodePageToWindows1252Table(1252);
  // Code page 1252 must map every byte to itself.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(identity[b], b) << "byte " << b;
}

struct CaseFoldCase {
  const char* label;
  char lower;
  char upper;
};

TEST(CodepageTest, UpperCaseCoversTheAccentedLetters) {
  // The letters of the 0x80 row uppercase too: š→Š, œ→Œ, ž→Ž and ÿ→Ÿ.
  const CaseFoldCase cases[] = {
      {"a", 'a', 'A'},           {"z", 'z', 'Z'},           {"n tilde", '\xF1', '\xD1'},
      {"a acute", '\xE1', '\xC1'}, {"u diaeresis", '\xFC', '\xDC'}, {"s caron", '\x9A', '\x8A'},
      {"oe", '\x9C', '\x8C'},    {"z caron", '\x9E', '\x8E'}, {"y diaeresis", '\xFF', '\x9F'},
      {"thorn", '\xFE', '\xDE'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperWindows1252(c.lower), c.upper) << c.label;
    EXPECT_EQ(UpperWindows1252(c.upper), c.upper) << c.label << " (already upper)";
    EXPECT_TRUE(EqualsIgnoreCaseWindows1252(std::string(1, c.lower), std::string(1, c.upper))) << c.label;
  }
  // Not letters with a case of their own in the code page.
  for (const char c : {'1', '-', '\xF7' /* ÷ */, '\xDF' /* ß */, '\xB5' /* µ */, '\xAA' /* ª */, '\x80'}) {
    EXPECT_EQ(UpperWindows1252(c), c) << "byte " << int{static_cast<unsigned char>(c)};
  }
}

TEST(CodepageTest, FoldsAndComparesWholeTexts) {
  EXPECT_EQ(FoldWindows1252("\xD1" "and\xFA y \x9A" "a"), "\xD1" "AND\xDA Y \x8A" "A");  // Ñandú y ša
  EXPECT_TRUE(EqualsIgnoreCaseWindows1252("espa\xF1" "a", "ESPA\xD1" "A"));
  EXPECT_TRUE(EqualsIgnoreCaseWindows1252("\xC1rbol", "\xE1RBOL"));
  EXPECT_FALSE(EqualsIgnoreCaseWindows1252("espa\xF1" "a", "ESPANA"));  // ñ is not n
  // Texts of different lengths are never equal, even when one is a prefix of the other.
  EXPECT_FALSE(EqualsIgnoreCaseWindows1252("abc", "abcd"));
  EXPECT_TRUE(EqualsIgnoreCaseWindows1252("", ""));
}

TEST(CodepageTest, UpperAsciiOnlyLeavesAccentedLettersAlone) {
  // Only a–z change; accented bytes keep their case.
  EXPECT_EQ(UpperAsciiOnly("\xE1" "rbol \xF1u"), "\xE1" "RBOL \xF1U");
  EXPECT_EQ(UpperAsciiOnly("\x9A\xFF" "z"), "\x9A\xFF" "Z");
}

TEST(CodepageTest, AppendUtf8WritesEachSequenceLength) {
  const struct {
    char32_t cp;
    std::string_view utf8;
  } cases[] = {
      {U'\0', std::string_view("\0", 1)},
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xF1, "\xC3\xB1"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    // The bytes are appended, so the leading "x" must still be there afterwards.
    AppendUtf8(out, c.cp);
    EXPECT_EQ(out, "x" + std::string(c.utf8)) << std::hex << static_cast<unsigned long>(c.cp);
  }
}

}  // namespace
}  // namespace tvs
