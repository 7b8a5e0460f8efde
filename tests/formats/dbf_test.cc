/*
 * Tests the dBase table code from end to end: building a DbfTable in memory, encoding it to bytes,
 * parsing bytes back, and opening table files under shared or exclusive locks. The little-endian
 * helpers let each test reshape or damage a file encoded from the same two-record sample, and the
 * layout constants give every offset in it. Parsing tests cover two things: the variations from
 * other writers that are accepted, and the rule that every damaged file yields an Error naming the
 * table, with no read past the input. Tests that need Python libraries or Linux locales check
 * against independent readers and writers, and skip when those are absent.
 */
#include "formats/dbf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/codepage.h"
#include "formats/dbf_format.h"
#include "platform/error.h"
#include "os_file.h"
#include "support/error_of.h"
#include "support/temp_folder.h"
#include "support/test_system.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

// --- Helpers -------------------------------------------------------------------

using TempDir = testing::TempFolder;
using testing::ReadBytes;
using testing::RunCommand;
const auto& WriteBytes = testing::WriteFile;

constexpr const char* kPython = "/usr/bin/python3";

// True only where the Linux peers exist and the interpreter can import the module, so a missing
// library makes a test skip instead of fail.
bool PythonHas(const std::string& module) {
  if (!test::HasLinuxPeers()) return false;
  return RunCommand(std::string(kPython) + " -c 'import " + module + "'").status == 0;
}

// Runs a Python script (saved in `dir`) with the given arguments.
testing::CommandResult RunPython(const TempDir& dir, const std::string& script, const std::string& args) {
  // Every call writes the same file name, so a later script replaces an earlier one in the same
  // folder.
  const std::string file = dir.File("peer.py");
  WriteBytes(file, script);
  // PYTHONIOENCODING makes the script print non-ASCII text as UTF-8, the encoding the expected
  // outputs are written in.
  return RunCommand("PYTHONIOENCODING=utf-8 " + std::string(kPython) + " " + file + " " + args);
}

// Stores the low 16 bits of v little-endian, as dBase keeps header lengths; b must already hold
// both bytes, since indexing does not grow the string.
void PutU16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

// Byte i takes bits 8i to 8i+7, so 3 is stored as 03 00 00 00.
void PutU32(std::string& b, size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Each byte goes through uint8_t first, so a byte above 0x7F is not sign-extended into the high
// bits of the result.
unsigned GetU16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

unsigned GetU32(const std::string& b, size_t at) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<unsigned>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// Four fields, one of each type the working tables use; two records.
DbfTable Sample() {
  // NOMBRE is only 8 wide, so the second record's longer name shows truncation; that record sets
  // nothing else, so its other fields stay blank.
  DbfTable t("MUESTRA", {CharField("NOMBRE", 8), LogicalField("ACTIVO"), IntegerField("CANTIDAD"),
                         FloatField("HORAS")});
  // Setters that take a field name write to the record that Append most recently added.
  t.Append();
  t.SetText("NOMBRE", "Ana");
  t.SetLogical("ACTIVO", true);
  t.SetInteger("CANTIDAD", 42);
  t.SetNumber("HORAS", 2.5);
  t.Append();
  t.SetText("NOMBRE", "Bernardo Ruiz");
  return t;
}

// Byte offsets in the sample's file.
constexpr size_t kSampleHeaderLength = 32 + 4 * 32 + 1;  // 161
// The header is 32 fixed bytes, plus a 32-byte descriptor per field, plus a terminator byte; a
// record is the deletion flag plus the widths 8, 1, 11 and 19.
constexpr size_t kSampleRecordLength = 1 + 8 + 1 + 11 + 19;  // 40

// Turns a table into rows of Text values, so two tables compare by what a reader sees rather than
// by raw bytes or header details.
std::vector<std::vector<std::string>> Dump(const DbfTable& t) {
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < t.RecordCount(); ++r) {
    rows.emplace_back();
    for (size_t f = 0; f < t.fields().size(); ++f) rows.back().emplace_back(t.Text(r, f));
  }
  return rows;
}

// A one-field character table holding `text` in its one record.
DbfTable OneValue(const std::string& text, DbfField field = CharField("VALOR", 12)) {
  // SetText stores the bytes cut or padded to the width, which lets tests plant any raw value,
  // NULs and non-numbers included.
  DbfTable t("T", {field});
  t.Append();
  t.SetText(field.name, text);
  return t;
}

// --- Writing -----------------------------------------------------------------------

TEST(DbfEncodeTest, WritesDbase3HeaderDescriptorsRecordsAndEndMark) {
  // The checks walk through the whole encoding in order: header, four descriptors, the 0x0D
  // terminator, two records and the 0x1A end mark.
  const std::string b = EncodeDbf(Sample());
  // 161 + 2 × 40 + 1 = 242 bytes.
  ASSERT_EQ(b.size(), kSampleHeaderLength + 2 * kSampleRecordLength + 1);
  // Offset 0 holds the version byte, 4..7 the record count, 8..9 the header length and 10..11 the
  // record length.
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0x03);
  EXPECT_EQ(GetU32(b, 4), 2u);
  EXPECT_EQ(GetU16(b, 8), kSampleHeaderLength);
  EXPECT_EQ(GetU16(b, 10), kSampleRecordLength);
  EXPECT_EQ(static_cast<uint8_t>(b[29]), 0x03) << "language driver: Windows-1252";
  for (size_t i : {12, 13, 20, 28, 30, 31}) EXPECT_EQ(b[i], '\0') << "header byte " << i;

  struct Descriptor {
    std::string name;  // 11 bytes, NUL-padded
    char type;
    int width, decimals;
  };
  // Integer fields are written as type N, 11 wide, and float fields as type F, 19 wide with 4
  // decimals.
  const Descriptor want[] = {{std::string("NOMBRE\0\0\0\0\0", 11), 'C', 8, 0},
                             {std::string("ACTIVO\0\0\0\0\0", 11), 'L', 1, 0},
                             {std::string("CANTIDAD\0\0\0", 11), 'N', 11, 0},
                             {std::string("HORAS\0\0\0\0\0\0", 11), 'F', 19, 4}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Descriptor i starts at 32 + 32i, with the name in bytes 0..10, the type at 11, the width at
    // 16, the decimals at 17 and zeros elsewhere.
    const std::string d = b.substr(32 + 32 * i, 32);
    EXPECT_EQ(d.substr(0, 11), want[i].name);
    EXPECT_EQ(d[11], want[i].type);
    EXPECT_EQ(d.substr(12, 4), std::string(4, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(d[16]), want[i].width);
    EXPECT_EQ(static_cast<uint8_t>(d[17]), want[i].decimals);
    EXPECT_EQ(d.substr(18), std::string(14, '\0'));
  }
  EXPECT_EQ(b[kSampleHeaderLength - 1], '\x0D');
  // A blank live flag comes first, then left-aligned padded text, 'T' for true, and right-aligned
  // numbers, the float one with four decimals.
  EXPECT_EQ(b.substr(kSampleHeaderLength, kSampleRecordLength),
            std::string(" ") + "Ana     " + "T" + "         42" + "             2.5000");
  EXPECT_EQ(b.substr(kSampleHeaderLength + kSampleRecordLength, kSampleRecordLength),
            std::string(" ") + "Bernardo" + std::string(1 + 11 + 19, ' '))
      << "text cut to the width, fields never set stay blank";
  EXPECT_EQ(b.back(), '\x1A');
}

TEST(DbfEncodeTest, HeaderCarriesTodaysDate) {
  const std::time_t now = std::time(nullptr);
  const std::tm today = *std::localtime(&now);
  const std::string b = EncodeDbf(Sample());
  // Byte 1 counts years since 1900, as tm_year does; byte 2 is the month counted from 1; byte 3 is
  // the day.
  EXPECT_EQ(static_cast<uint8_t>(b[1]), today.tm_year);
  EXPECT_EQ(static_cast<uint8_t>(b[2]), today.tm_mon + 1);
  EXPECT_EQ(static_cast<uint8_t>(b[3]), today.tm_mday);
}

TEST(DbfEncodeTest, EmptyTableHasHeaderAndEndMarkOnly) {
  const std::string b = EncodeDbf(DbfTable("VACIA", {CharField("COD", 10)}));
  // One descriptor and no records give 32 + 32 + terminator + end mark = 66 bytes.
  EXPECT_EQ(b.size(), 32u + 32 + 1 + 1);
  EXPECT_EQ(GetU32(b, 4), 0u);
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(ParseDbf(b, "VACIA").RecordCount(), 0u);
}

TEST(DbfEncodeTest, RefusesWhatNoDbaseFileCanHold) {
  // No fields, a name longer than the 11-byte slot, an empty name or a zero width each throw Error
  // rather than producing a file.
  const DbfTable cases[] = {DbfTable("T", {}), DbfTable("T", {CharField("NOMBREMUYLARGO", 5)}),
                            DbfTable("T", {CharField("", 5)}), DbfTable("T", {CharField("COD", 0)})};
  for (const DbfTable& t : cases) EXPECT_THROW(EncodeDbf(t), Error);
}

TEST(DbfTableTest, SettersFollowTheFieldWidthRuleAndAlignNumbers) {
  struct Case {
    DbfField field;
    std::function<void(DbfTable&)> set;
    std::string stored;  // the field's bytes
  };
  // Text is left-aligned and padded or cut to the width, with leading blanks kept; numbers are
  // right-aligned with the float field's four decimals, and -0.00001 gives 0.0000 with no minus
  // sign; an integer set in a float field gets no decimals.
  const Case cases[] = {
      {CharField("C", 5), [](DbfTable& t) { t.SetText("C", "abc"); }, "abc  "},
      {CharField("C", 5), [](DbfTable& t) { t.SetText("C", "abcdefgh"); }, "abcde"},
      {CharField("C", 5), [](DbfTable& t) { t.SetText("C", "  ab"); }, "  ab "},
      {CharField("C", 3), [](DbfTable& t) { t.SetText("C", ""); }, "   "},
      {CharField("C", 3), [](DbfTable& t) { t.SetInteger("C", 7); }, "7  "},
      {LogicalField("L"), [](DbfTable& t) { t.SetLogical("L", true); }, "T"},
      {LogicalField("L"), [](DbfTable& t) { t.SetLogical("L", false); }, "F"},
      {IntegerField("N"), [](DbfTable& t) { t.SetInteger("N", 42); }, "         42"},
      {IntegerField("N"), [](DbfTable& t) { t.SetInteger("N", -2147483648LL); }, "-2147483648"},
      {IntegerField("N"), [](DbfTable& t) { t.SetText("N", "17"); }, "         17"},
      {IntegerField("N"), [](DbfTable& t) { t.SetNumber("N", 3.0); }, "          3"},
      {FloatField("F"), [](DbfTable& t) { t.SetNumber("F", 2.5); }, "             2.5000"},
      {FloatField("F"), [](DbfTable& t) { t.SetNumber("F", -1234.56789); }, "         -1234.5679"},
      {FloatField("F"), [](DbfTable& t) { t.SetNumber("F", -0.00001); }, "             0.0000"},
      {FloatField("F"), [](DbfTable& t) { t.SetNumber("F", 12345678901234.0); }, "12345678901234.0000"},
      {FloatField("F"), [](DbfTable& t) { t.SetInteger("F", 3); }, "                  3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    DbfTable t("T", {c.field});
    t.Append();
    c.set(t);
    // RecordBytes includes the live flag, hence the leading blank before the field's bytes.
    EXPECT_EQ(t.RecordBytes(), " " + c.stored);
  }
}

TEST(DbfTableTest, SetNumberIsNotSwayedByTheProcessLocale) {
  // The window program sets the user's locale, where the decimal mark may be a comma.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns may be overwritten by the next call, so it is copied before the
  // locale changes.
  const std::string saved = old ? old : "C";
  TVS_SKIP_WITHOUT_LINUX_PEERS();  // Linux locales
  TempDir dir;
  // es_ES writes decimals with a comma, which is the case where a formatter or parser that follows
  // the locale would go wrong.
  if (!std::setlocale(LC_NUMERIC, "es_ES.UTF-8")) {
    // Not installed: compile it from the locale sources into a folder of our own.
    RunCommand("localedef -i es_ES -f UTF-8 " + dir.File("es_ES.UTF-8"));
    // LOCPATH points glibc at the compiled folder, and it is unset again once setlocale has
    // answered.
    test::SetEnvironment("LOCPATH", dir.File(""));
    const bool ok = std::setlocale(LC_NUMERIC, "es_ES.UTF-8") != nullptr;
    test::UnsetEnvironment("LOCPATH");
    if (!ok) GTEST_SKIP() << "no locale with a decimal comma available";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5") << "the locale writes a decimal comma";
  DbfTable t = OneValue("", FloatField("F"));
  t.SetNumber("F", 2.25);
  // Both the write and the read happen under the comma locale, and the results are checked only
  // after the old locale is restored.
  const std::string text(t.Text(0, 0));
  const double back = t.Number(0, 0);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "             2.2500");
  EXPECT_EQ(back, 2.25);
}

TEST(DbfTableTest, NumbersThatDoNotFitAreRefusedNotCut) {
  DbfTable t("T", {IntegerField("N"), FloatField("F"), CharField("C", 2)});
  t.Append();
  // 123456789012 needs 12 of the 11 characters and 1e15 with four decimals needs 21 of 19; NaN and
  // infinity have no digits; 100 needs three characters in a field of two.
  EXPECT_THROW(t.SetInteger("N", 123456789012LL), Error);
  EXPECT_THROW(t.SetNumber("F", 1e15), Error);
  EXPECT_THROW(t.SetNumber("F", std::nan("")), Error);
  EXPECT_THROW(t.SetNumber("F", INFINITY), Error);
  EXPECT_THROW(t.SetInteger("C", 100), Error);
  // ErrorOf hands back the thrown Error, if any, so its kind and place can be checked; the place
  // is the table's name.
  const auto refused = testing::ErrorOf([&] { t.SetInteger("N", 123456789012LL); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind(), ErrorKind::kBadInput);
  EXPECT_EQ(refused->place(), "T");
  // A blank flag and 32 blank field bytes: a refused value leaves its field as it was, not partly
  // written.
  EXPECT_EQ(t.RecordBytes(), std::string(1 + 11 + 19 + 2, ' ')) << "nothing written";
}

TEST(DbfTableTest, FieldsAreFoundByNameIgnoringCase) {
  const DbfTable t = Sample();
  // FindField matches whole names only and returns -1 otherwise, so the prefix HORA finds nothing;
  // FieldIndex throws instead.
  EXPECT_EQ(t.FindField("NOMBRE"), 0);
  EXPECT_EQ(t.FindField("cantidad"), 2);
  EXPECT_EQ(t.FindField("Horas"), 3);
  EXPECT_EQ(t.FindField("HORA"), -1);
  EXPECT_EQ(t.FieldIndex("activo"), 1u);
  try {
    t.FieldIndex("DNI");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "La tabla MUESTRA no tiene el campo DNI");
    // A missing field is reported as damage to the table, with the table's name as the place.
    EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
    EXPECT_EQ(e.place(), "MUESTRA");
  }
}

TEST(DbfTableTest, SettersNeedAnAppendedRecordAndAKnownField) {
  DbfTable t("T", {CharField("C", 3)});
  // There is no record yet, so even a known field is refused.
  EXPECT_THROW(t.SetText("C", "x"), Error);
  t.Append();
  EXPECT_THROW(t.SetText("D", "x"), Error);
  EXPECT_THROW(t.SetInteger("D", 1), Error);
  t.SetText("c", "x");
  EXPECT_EQ(t.Text(0, 0), "x");
}

TEST(DbfTableTest, SetTextByPositionEditsAnyRecord) {
  DbfTable t = Sample();
  // Position setters take a record and a field index, and can edit records before the last one.
  t.SetText(0, 0, "Zoe");
  // Text written into the integer field reads back through Integer.
  t.SetText(1, 2, "5");
  EXPECT_EQ(t.Text(0, 0), "Zoe");
  EXPECT_EQ(t.Integer(1, 2), 5);
  // The other fields keep their values, and the name is still the one cut to 8 in Sample.
  EXPECT_EQ(t.Text(1, 0), "Bernardo");
}

TEST(DbfTableTest, TextDropsTrailingBlanksAndNulsKeepsLeadingOnes) {
  // Trailing blanks and NULs, in any mix, are trimmed, while a blank inside the text, leading
  // blanks and bytes above 0x7F are kept.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"}, {"  abc", "  abc"}, {std::string("ab\0\0", 4), "ab"},
      {std::string("a b \0 ", 6), "a b"}, {"", ""}, {"\xD1" "and\xFA", "\xD1" "and\xFA"}};
  for (const auto& [stored, want] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(OneValue(stored).Text(0, 0), want);
  }
}

// Blanks and NULs are dropped several bytes at a time: every width, the last
// kept byte at every place, and the bytes nearest a blank (a blank or NUL
// with another bit set, a control character) kept.
TEST(DbfTableTest, TextFindsTheEndOfTheTextAtEveryPlaceInAWideField) {
  for (size_t width = 1; width <= 30; ++width) {
    // For width 5 and end 2 the stored bytes are 'x', last, blank, NUL, blank, because the padding
    // puts a NUL wherever the index is divisible by 3.
    for (size_t end = 0; end <= width; ++end) {
      for (const char last : {'A', '\xA0', '\x80', '\x01', '\x21'}) {
        std::string stored(end, 'x');
        if (end > 0) stored[end - 1] = last;
        for (size_t i = end; i < width; ++i) stored += (i % 3 == 0) ? '\0' : ' ';
        SCOPED_TRACE(::testing::Message() << "width " << width << ", text of " << end << ", last byte "
                                        << static_cast<int>(static_cast<unsigned char>(last)));
        // The field is exactly as wide as the stored bytes, so nothing is cut before Text reads
        // them.
        const DbfTable t = OneValue(stored, CharField("VALOR", static_cast<uint8_t>(width)));
        EXPECT_EQ(t.Text(0, 0), stored.substr(0, end));
      }
    }
  }
}

TEST(DbfTableTest, IntegerRoundsToNearestAndReadsBlankAsZero) {
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; exponents and a bare leading
  // point parse, and blanks read as 0.
  const std::pair<std::string, long long> cases[] = {
      {"3", 3},           {"   3", 3},     {"-17", -17},   {"+4", 4},      {"2.5", 3},
      {"-2.5", -3},       {"2.4999", 2},   {"0.5", 1},     {"3.0000", 3},  {"1e2", 100},
      {"", 0},            {"    ", 0},     {"-0", 0},      {".5", 1},
      {"9223372036854775807", 9223372036854775807LL},
  };
  for (const auto& [stored, want] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(OneValue(stored, CharField("VALOR", 20)).Integer(0, 0), want);
  }
}

TEST(DbfTableTest, NumberReadsDecimalsAndBlankAsZero) {
  const std::pair<std::string, double> cases[] = {
      {"2.5000", 2.5}, {"  -1234.5678", -1234.5678}, {"7", 7}, {"", 0}, {"1.5E3", 1500}, {"-.25", -0.25}};
  for (const auto& [stored, want] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_DOUBLE_EQ(OneValue(stored).Number(0, 0), want);
  }
}

TEST(DbfTableTest, GarbageInANumberNamesTableFieldRecordAndText) {
  // Each text holds something no number may contain: a decimal comma, letters, a lone sign or
  // point, an exponent without digits, an inner blank, or a byte above 0x7F.
  const std::string cases[] = {"abc", "1,5", "12a", "*****", "nan", "inf", "-", ".", "1e", "1 2", "\xC1" "1"};
  for (const std::string& stored : cases) {
    SCOPED_TRACE(stored);
    // The bad text sits in the second field of the second record, so the message must say field
    // DIA and record 2, counting records from one.
    DbfTable t("SOLUC", {CharField("PROF", 4), CharField("DIA", 6)});
    t.Append();
    t.Append();
    t.SetText("DIA", stored);
    // The message quotes the stored bytes after converting them from Windows-1252.
    const std::string want = "La tabla SOLUC, campo DIA, registro 2: «" + FromWindows1252(stored) + "» no es un número";
    // Integer and Number must fail in the same way on the same text.
    for (const auto& read : std::vector<std::function<void()>>{[&] { t.Integer(1, 1); }, [&] { t.Number(1, 1); }}) {
      try {
        read();
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), want);
      }
    }
  }
  // Twenty nines exceed 64 bits, so Integer must throw.
  EXPECT_THROW(OneValue("99999999999999999999", CharField("VALOR", 20)).Integer(0, 0), Error) << "beyond 64 bits";
}

TEST(DbfTableTest, LogicalReadsTrueMarks) {
  // Only T, t, Y and y read as true; every other mark, blank included, reads as false rather than
  // raising an error.
  const std::pair<std::string, bool> cases[] = {{"T", true}, {"t", true}, {"Y", true}, {"y", true},
                                                {"F", false}, {"N", false}, {"?", false}, {"", false}};
  for (const auto& [stored, want] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(OneValue(stored, LogicalField("L")).Logical(0, 0), want);
  }
}

// --- Reading ---------------------------------------------------------------------------

TEST(DbfParseTest, RoundTripIsByteForByte) {
  const std::string first = EncodeDbf(Sample());
  const DbfTable parsed = ParseDbf(first, "MUESTRA");
  EXPECT_EQ(parsed.name(), "MUESTRA");
  ASSERT_EQ(parsed.fields().size(), 4u);
  EXPECT_EQ(parsed.fields()[3].name, "HORAS");
  EXPECT_EQ(parsed.fields()[3].type, DbfType::kFloat);
  EXPECT_EQ(parsed.fields()[3].width, 19);
  EXPECT_EQ(parsed.fields()[3].decimals, 4);
  // Re-encoding the parsed table gives identical bytes, so parsing keeps every name, type, width
  // and decimal count.
  EXPECT_EQ(EncodeDbf(parsed), first);
  EXPECT_EQ(parsed.Integer(0, 2), 42);
  EXPECT_EQ(parsed.Number(0, 3), 2.5);
  EXPECT_TRUE(parsed.Logical(0, 1));
  // The second record's CANTIDAD was never set, and its blank reads as 0.
  EXPECT_EQ(parsed.Integer(1, 2), 0);
}

TEST(DbfParseTest, SkipsDeletedRecords) {
  // A third record puts the deleted one in the middle, which shows that the records after it still
  // come through in order.
  DbfTable t = Sample();
  t.Append();
  t.SetText("NOMBRE", "Carla");
  std::string b = EncodeDbf(t);
  b[kSampleHeaderLength + kSampleRecordLength] = '*';  // the second record
  const DbfTable parsed = ParseDbf(b, "MUESTRA");
  ASSERT_EQ(parsed.RecordCount(), 2u);
  EXPECT_EQ(parsed.Text(0, 0), "Ana");
  EXPECT_EQ(parsed.Text(1, 0), "Carla");
  // With every record flagged, the table parses to zero records rather than failing.
  b[kSampleHeaderLength] = '*';
  b[kSampleHeaderLength + 2 * kSampleRecordLength] = '*';
  EXPECT_EQ(ParseDbf(b, "MUESTRA").RecordCount(), 0u);
}

// What other writers do differently, and what the parser takes as it comes.
TEST(DbfParseTest, ToleratesOtherWritersVariations) {
  // Every variation must read back the same rows and first field name as the unchanged sample.
  const auto want = Dump(Sample());
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"no end-of-file byte", [](std::string& b) { b.pop_back(); }},
      {"line feed ends the descriptors", [](std::string& b) { b[kSampleHeaderLength - 1] = '\x0A'; }},
      {"garbage after the NUL of a name", [](std::string& b) { b.replace(32 + 7, 4, "XY\x01Z"); }},
      {"padding after the descriptors (FoxPro backlink)",
       [](std::string& b) {
         // 263 zero bytes sit between the terminator and the records; the header length is raised
         // to match, since the records are found from it and not from the terminator.
         b.insert(kSampleHeaderLength, 263, '\0');
         PutU16(b, 8, kSampleHeaderLength + 263);
       }},
      {"records longer than their fields",
       [](std::string& b) {
         // 'pad' is appended to each record, the later one first so that the first insertion does
         // not shift the second's offset; the record length grows by 3 to 43.
         for (int r = 1; r >= 0; --r) b.insert(kSampleHeaderLength + (r + 1) * kSampleRecordLength, "pad");
         PutU16(b, 10, kSampleRecordLength + 3);
       }},
      {"a live flag other than a blank", [](std::string& b) { b[kSampleHeaderLength] = '\0'; }},
      {"records after the counted ones",
       [](std::string& b) { b.insert(b.size() - 1, b.substr(kSampleHeaderLength, kSampleRecordLength)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = EncodeDbf(Sample());
    c.change(b);
    const DbfTable parsed = ParseDbf(b, "MUESTRA");
    EXPECT_EQ(Dump(parsed), want);
    EXPECT_EQ(parsed.fields()[0].name, "NOMBRE");
    // Comparing from the header length onward compares the records and the end mark, which
    // re-encoding writes without the tolerated extras.
    EXPECT_EQ(EncodeDbf(parsed).substr(kSampleHeaderLength), EncodeDbf(Sample()).substr(kSampleHeaderLength))
        << "records come out clean";
  }

  std::string fewer = EncodeDbf(Sample());
  // The count says 1 while two records follow, and the extra record is ignored without an error.
  PutU32(fewer, 4, 1);
  EXPECT_EQ(ParseDbf(fewer, "MUESTRA").RecordCount(), 1u) << "a header counting fewer records is believed";
}

TEST(DbfParseTest, AcceptsDbase3And4AndFoxProVersionBytes) {
  const auto want = Dump(Sample());
  // Only byte 0 changes, and each of these values must give the same rows.
  for (const int version : {0x02, 0x03, 0x04, 0x30, 0x31, 0x32, 0x43, 0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xF5, 0xFB}) {
    SCOPED_TRACE(version);
    std::string b = EncodeDbf(Sample());
    b[0] = static_cast<char>(version);
    EXPECT_EQ(Dump(ParseDbf(b, "MUESTRA")), want);
  }
}

// Each damaged file names the table and its fault, and nothing is read beyond the bytes.
TEST(DbfParseTest, DamagedFilesNameTheTableAndTheFault) {
  const std::string good = EncodeDbf(Sample());
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string message;
  };
  // The expected texts are prefixes that follow the common opening naming the table, and find must
  // return 0; the messages give the numbers that matter.
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); },
       "la cabecera está incompleta: el archivo solo tiene 0 bytes y la cabecera mide 32"},
      {"truncated header", [](std::string& b) { b.resize(20); },
       "la cabecera está incompleta: el archivo solo tiene 20 bytes"},
      {"truncated descriptors", [](std::string& b) { b.resize(32 + 32 + 10); },
       "los descriptores de campo están incompletos: el descriptor 2 queda cortado"},
      {"no terminator before the end", [](std::string& b) { b.resize(32 + 64); },
       "los descriptores de campo están incompletos: el archivo termina en el byte 96"},
      {"header length beyond the file", [](std::string& b) { PutU16(b, 8, 5000); },
       "la longitud de cabecera 5000 excede el tamaño del archivo (242 bytes)"},
      {"header length inside the descriptors", [](std::string& b) { PutU16(b, 8, 64); },
       "la longitud de cabecera 64 no alcanza al final de los descriptores de campo, en el byte 161"},
      {"record count lie", [](std::string& b) { PutU32(b, 4, 3); },
       "la cabecera dice 3 registros pero el archivo solo contiene 2"},
      {"huge record count", [](std::string& b) { PutU32(b, 4, 0xFFFFFFFF); },
       "la cabecera dice 4294967295 registros pero el archivo solo contiene 2"},
      {"record length lie", [](std::string& b) { PutU16(b, 10, 30); },
       "la longitud de registro 30 no coincide con los campos, que ocupan 40 bytes con la marca de borrado"},
      {"record length zero", [](std::string& b) { PutU16(b, 10, 0); },
       "la longitud de registro 0 no coincide con los campos"},
      {"record length too long for the records", [](std::string& b) { PutU16(b, 10, 50); },
       "la cabecera dice 2 registros pero el archivo solo contiene 1"},
      {"last record cut short", [](std::string& b) { b.resize(b.size() - 5); },
       "la cabecera dice 2 registros pero el archivo solo contiene 1"},
      {"zero fields", [](std::string& b) { b[32] = '\x0D'; }, "no tiene ningún campo"},
      {"field of width 0", [](std::string& b) { b[32 + 16] = '\0'; }, "el campo NOMBRE tiene anchura 0"},
      {"field without a name", [](std::string& b) { b[64] = '\0'; }, "el descriptor de campo 2 no tiene nombre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    c.damage(b);
    try {
      ParseDbf(b, "MUESTRA");
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).find("La tabla MUESTRA está dañada: " + c.message), 0u) << e.what();
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
      EXPECT_EQ(e.place(), "MUESTRA");
    }
  }
}

// A file that fails to parse and does not start like a table is said to be
// none, not a damaged one; one whose start is right stays damaged. (A file
// that parses is a table, whatever its version byte.)
TEST(DbfParseTest, AFileThatIsNoTableIsToldFromADamagedOne) {
  const std::string good = EncodeDbf(Sample());
  // 'C' is 0x43, one of the version bytes accepted above, so the CSV case shows that byte 0 alone
  // cannot decide; byte 2 is the month, so 13 is a start no table has.
  const struct {
    const char* what;
    std::string bytes;
    bool table;
  } cases[] = {
      {"a line of text", "Horario provisional: lunes 8:15 matemáticas\n", false},
      {"an XML document", "<?xml version=\"1.0\"?>\n<SERVICIO><SALIDAS/></SERVICIO>\n" + std::string(300, ' '), false},
      {"a CSV starting with a known version byte", "C;N;F\r\n1;2;3\r\n" + std::string(100, 'x'), false},
      {"UTF-8 text with its byte order mark", "\xEF\xBB\xBFtipo;lista\r\n", false},
      {"a version no writer uses, cut short", "\x48" + good.substr(1, 40), false},
      {"month 13", good.substr(0, 2) + "\x0D" + good.substr(3, 40), false},
      {"a table cut in its descriptors", good.substr(0, 40), true},
      {"a table cut in its date", good.substr(0, 2), true},
      {"an empty file", "", true},
      {"a FoxPro table cut short", "\x30" + good.substr(1, 50), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseDbf(c.bytes, "NOTAS");
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
      // A damaged table's message begins with the damaged-table text, and a non-table gets exactly
      // the not-a-table text; both are kDamaged.
      if (c.table)
        EXPECT_EQ(message.rfind("La tabla NOTAS está dañada: ", 0), 0u) << message;
      else
        EXPECT_EQ(message, "La tabla NOTAS no es una tabla dBase");
    }
  }
}

TEST(DbfParseTest, EveryCutOfAFileIsAFaultNotACrash) {
  const std::string good = EncodeDbf(Sample());
  // Every prefix shorter than the file without its end mark must fail; the prefix missing only the
  // end mark must parse, since the mark is optional.
  for (size_t n = 0; n + 1 < good.size(); ++n) {
    SCOPED_TRACE(n);
    // A copy of exactly n bytes, so that a read past the end is a read past the buffer.
    const std::string cut = good.substr(0, n);
    EXPECT_THROW(ParseDbf(cut, "MUESTRA"), Error);
  }
  EXPECT_EQ(ParseDbf(good.substr(0, good.size() - 1), "MUESTRA").RecordCount(), 2u);
}

TEST(DbfParseTest, DamagedHeaderBytesGiveAFaultOrAConsistentTable) {
  const std::string good = EncodeDbf(Sample());
  // Each of the 161 header bytes is tried with five values: the parse may throw, but any table it
  // returns must stay within its own record bytes and the input's size.
  for (size_t at = 0; at < kSampleHeaderLength; ++at) {
    for (const char value : {'\0', '\x0D', ' ', '\x7F', '\xFF'}) {
      std::string b = good;
      b[at] = value;
      try {
        const DbfTable t = ParseDbf(b, "MUESTRA");
        ASSERT_EQ(t.RecordBytes().size(), t.RecordCount() * t.RecordLength()) << at;
        for (size_t f = 0; f < t.fields().size(); ++f)
          ASSERT_LE(t.FieldOffsets()[f] + t.fields()[f].width, t.RecordLength()) << at;
        ASSERT_LE(t.RecordBytes().size(), b.size()) << at;
      } catch (const Error&) {
      }
    }
  }
}

// A dBase 7 table (version 0x04): a 68-byte header, 48-byte descriptors and
// binary numbers, built here byte by byte.
TEST(DbfParseTest, ReadsDbase7LayoutAndBinaryNumbers) {
  // Writes the low n bytes of v, the most significant first.
  auto big_endian = [](uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
  };
  // Positive doubles get the sign bit flipped and negative ones all bits inverted, so the
  // big-endian bytes compare in numeric order; the parser has to undo this.
  auto sortable_double = [&](double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    return big_endian(d >= 0 ? bits ^ 0x8000000000000000ull : ~bits, 8);
  };
  // Integers are stored with the top bit flipped, so -1 becomes 7F FF FF FF.
  auto long_value = [&](int32_t v) { return big_endian(static_cast<uint32_t>(v) ^ 0x80000000u, 4); };
  struct Field {
    std::string name;
    char type;
    int width;
  };
  // The 16-character name would overflow the 11-byte dBase III slot; here each name gets 32 bytes.
  const Field fields[] = {{"PROFESOR_TITULAR", 'C', 4}, {"DIA", 'I', 4}, {"HORA", 'O', 8}};
  // The header sets version 4, three records, a header length of 68 + 3 × 48 + 1 = 213, a record
  // length of 1 + 4 + 4 + 8 = 17, and the language mark.
  std::string b(68, '\0');
  b[0] = '\x04';
  PutU32(b, 4, 3);
  PutU16(b, 8, 68 + 3 * 48 + 1);
  PutU16(b, 10, 1 + 4 + 4 + 8);
  b[29] = '\x03';
  for (const Field& f : fields) {
    // The name goes at offset 0, the type at 32 and the width at 33.
    std::string d(48, '\0');
    d.replace(0, f.name.size(), f.name);
    d[32] = f.type;
    d[33] = static_cast<char>(f.width);
    b += d;
  }
  b += '\x0D';
  b += " P1  " + long_value(3) + sortable_double(2.0);
  // The middle record is deleted, so the parsed table has two records and index 1 is P3.
  b += "*P2  " + long_value(9) + sortable_double(9.0);
  b += " P3  " + long_value(-1) + sortable_double(-2.5);
  b += '\x1A';

  const DbfTable t = ParseDbf(b, "SOLUC");
  ASSERT_EQ(t.RecordCount(), 2u);
  EXPECT_EQ(t.FieldIndex("profesor_titular"), 0u);
  const size_t dia = t.FieldIndex("DIA"), hora = t.FieldIndex("HORA");
  EXPECT_EQ(t.Text(0, 0), "P1");
  EXPECT_EQ(t.Integer(0, dia), 3);
  EXPECT_EQ(t.Integer(0, hora), 2);
  EXPECT_EQ(t.Number(0, hora), 2.0);
  EXPECT_EQ(t.Integer(1, dia), -1);
  EXPECT_EQ(t.Number(1, hora), -2.5);
  // -2.5 rounds away from zero to -3, as it does for numbers stored as text.
  EXPECT_EQ(t.Integer(1, hora), -3);
}

// The header's language-driver mark says the code page; the table hands the
// text over in Windows-1252, byte for byte, and leaves the numbers alone.
TEST(DbfParseTest, ReadsTextInTheCodePageItsHeaderDeclares) {
  struct Case {
    uint8_t mark;
    std::string stored;
    std::string windows1252;
  };
  const Case cases[] = {
      {0x00, "Ma\xF1" "ana \x80", "Ma\xF1" "ana \x80"},  // no mark: Windows-1252
      {0x01, "Ma\xA4" "ana \x80", "Ma\xF1" "ana \xC7"},  // 437: ñ, Ç
      {0x02, "\xA5" "and\xA3 \xD5", "\xD1" "and\xFA i"},  // 850: Ñandú, dotless i by best fit
      {0x03, "\x80\x81\x9A\xFF", "\x80\x81\x9A\xFF"},
      {0x57, "\x80\x81\x9A\xFF", "\x80\x81\x9A\xFF"},
      {0x64, "\x9D\xA2" "d\xAB", "L\xF3" "dz"},          // 852: Łódź
      {0x65, "\x86\x80", "??"},                          // 866: ЖА
      {0x66, "\x9B\x9D", "\xF8\xD8"},                    // 865: øØ
      {0xC8, "\x8A\xAA", "\x8AS"},                       // 1250: Š Ş
      {0xC9, "\xC6" "a", "?a"},                          // 1251: Ж
      {0xFE, "\x80\xE9", "\x80\xE9"},                    // unknown mark: Windows-1252
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("mark " + std::to_string(c.mark));
    DbfTable t("T", {CharField("NOMBRE", 10), IntegerField("N"), LogicalField("L")});
    t.Append();
    t.SetText("NOMBRE", c.stored);
    t.SetInteger("N", 12);
    t.SetLogical("L", true);
    std::string bytes = EncodeDbf(t);
    // SetText stored the bytes as given; only the header mark changes, so the same bytes are read
    // under each code page.
    bytes[29] = static_cast<char>(c.mark);
    // From bytes in memory, and from a file (whose buffer becomes the records).
    WriteBytes(dir.File("T.DBF"), bytes);
    const OpenDbf opened = OpenDbf::Open(dir.File("T.DBF"), OpenMode::kShared, "T");
    // The conversion keeps one byte per byte, so the record bytes keep their size and the numeric
    // fields still read.
    for (const DbfTable& parsed : {ParseDbf(bytes, "T"), opened.table()}) {
      ASSERT_EQ(parsed.RecordCount(), 1u);
      EXPECT_EQ(parsed.Text(0, 0), c.windows1252);
      EXPECT_EQ(parsed.Integer(0, 1), 12);
      EXPECT_TRUE(parsed.Logical(0, 2));
      EXPECT_EQ(parsed.RecordBytes().size(), t.RecordBytes().size());
    }
  }
}

TEST(DbfParseTest, LanguageDriverMarksNameCodePagesTheEngineReads) {
  const std::pair<uint8_t, int> marks[] = {{0x00, 1252}, {0x01, 437}, {0x02, 850},  {0x03, 1252},
                                           {0x57, 1252}, {0x64, 852}, {0x65, 866},  {0x66, 865},
                                           {0xC8, 1250}, {0xC9, 1251}, {0x13, 1252}, {0xFF, 1252}};
  for (const auto& [mark, code_page] : marks) EXPECT_EQ(CodePageOfLanguageDriver(mark), code_page) << int{mark};
  // Every possible mark must give a code page the engine can read.
  for (int mark = 0; mark < 256; ++mark)
    EXPECT_TRUE(IsKnownCodePage(CodePageOfLanguageDriver(static_cast<uint8_t>(mark)))) << mark;
}

TEST(DbfParseTest, ParsesAMillionRecordsSkippingTheDeletedOne) {
  DbfTable t("SOLUC", {CharField("ASIG", 4), CharField("PROF", 4), CharField("CODGRUPO", 4),
                       CharField("AULA", 4), CharField("TAREA", 4), FloatField("DIA"), FloatField("HORA"),
                       CharField("MARCO", 1)});
  t.Append();
  t.SetText("ASIG", "MAT");
  t.SetText("PROF", "P01");
  t.SetNumber("DIA", 3);
  t.SetNumber("HORA", 4);
  // The record's encoded bytes, deletion flag included, are the unit repeated to build the big
  // file.
  const std::string record = t.RecordBytes();
  constexpr size_t kCount = 1'000'000;
  // The table's file with its one record repeated.
  const std::string one = EncodeDbf(t);
  // Only the header is kept, its length read from bytes 8..9; the count is then set to a million.
  std::string b = one.substr(0, GetU16(one, 8));
  PutU32(b, 4, kCount);
  // Reserving first lets the million appends run without reallocating.
  b.reserve(b.size() + kCount * record.size() + 1);
  for (size_t i = 0; i < kCount; ++i) b += record;
  b += '\x1A';
  // Record index 5 is flagged deleted, so 999,999 records remain and the last is at index kCount -
  // 2.
  b[GetU16(b, 8) + 5 * t.RecordLength()] = '*';  // one deleted record

  const DbfTable parsed = ParseDbf(b, "SOLUC");
  ASSERT_EQ(parsed.RecordCount(), kCount - 1);
  EXPECT_EQ(parsed.Integer(kCount - 2, parsed.FieldIndex("DIA")), 3);
  EXPECT_EQ(parsed.Text(kCount - 2, 1), "P01");
}

// --- Independent peers -----------------------------------------------------------------

// dbfread reads what we write, guessing the code page from the header alone.
TEST(DbfPeerTest, DbfreadReadsOurTable) {
  if (!PythonHas("dbfread")) GTEST_SKIP() << kPython << " lacks dbfread";
  TempDir dir;
  // NOMBRE is 12 wide, so the 15-character second name comes back as its first 12 characters, '
  // Öl über al', with the leading blanks kept.
  DbfTable t("PEER", {CharField("NOMBRE", 12), LogicalField("ACTIVO"), IntegerField("CANTIDAD"),
                      FloatField("HORAS")});
  t.Append();
  // ToWindows1252 turns the UTF-8 literal into one byte per character, the code page that the
  // default mark declares.
  t.SetText("NOMBRE", ToWindows1252("Ñandú €"));
  t.SetLogical("ACTIVO", true);
  t.SetInteger("CANTIDAD", 42);
  t.SetNumber("HORAS", 2.5);
  t.Append();
  t.SetText("NOMBRE", ToWindows1252("  Öl über alles"));
  t.SetLogical("ACTIVO", false);
  t.SetInteger("CANTIDAD", -2147483648LL);
  t.SetNumber("HORAS", -1234.5678);
  // dbfread reads the blank record's text as empty and its logical and numbers as null.
  t.Append();  // all blank
  WriteBytes(dir.File("PEER.DBF"), EncodeDbf(t));

  // ensure_ascii is off, so the expected string holds the UTF-8 characters themselves.
  const testing::CommandResult r = RunPython(dir, R"(import dbfread, json, sys
t = dbfread.DBF(sys.argv[1])
print(json.dumps({"encoding": t.encoding,
                  "fields": [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
                  "records": [list(r.values()) for r in t]}, ensure_ascii=False))
)", dir.File("PEER.DBF"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "{\"encoding\": \"cp1252\", "
            "\"fields\": [[\"NOMBRE\", \"C\", 12, 0], [\"ACTIVO\", \"L\", 1, 0], [\"CANTIDAD\", \"N\", 11, 0], "
            "[\"HORAS\", \"F\", 19, 4]], "
            "\"records\": [[\"Ñandú €\", true, 42, 2.5], [\"  Öl über al\", false, -2147483648, -1234.5678], "
            "[\"\", null, null, null]]}\n");
}

// python-dbf writes a table the way another program would: a deleted record,
// numbers with decimals, a blank number, a field named in lower case.
TEST(DbfPeerTest, ReadsATableWrittenByPythonDbf) {
  if (!PythonHas("dbf")) GTEST_SKIP() << kPython << " lacks dbf";
  TempDir dir;
  const std::string path = dir.File("otro.dbf");
  // The peer writes three records, deletes the second, and then rewrites CANTIDAD in lower case
  // directly in the file's bytes.
  const testing::CommandResult r = RunPython(dir, R"(import dbf, sys
path = sys.argv[1]
t = dbf.Table(path, 'nombre C(12); cantidad N(6,0); precio N(9,2); activo L', codepage='cp1252', dbf_type='db3')
t.open(dbf.READ_WRITE)
for row in [('Ñandú', 12, 3.25, True), ('borrado', 1, 0, False), ('Último', -7, None, False)]:
    t.append(row)
dbf.delete(t[1])
t.close()
# python-dbf upper-cases names; other programs keep what they were given.
b = bytearray(open(path, 'rb').read())
i = b.index(b'CANTIDAD')
b[i:i + 8] = b'cantidad'
open(path, 'wb').write(bytes(b))
)", path);
  ASSERT_EQ(r.status, 0) << r.output;
  // Checking the mark first keeps a different default in the peer from turning this into a test of
  // another code page.
  ASSERT_EQ(static_cast<uint8_t>(ReadBytes(path)[29]), 0x03) << "the fixture is marked Windows-1252";

  const DbfTable t = ParseDbf(ReadBytes(path), "OTRO");
  ASSERT_EQ(t.RecordCount(), 2u);
  // The name keeps the case the file gives it, while the FieldIndex calls below find names in any
  // case.
  EXPECT_EQ(t.fields()[1].name, "cantidad");
  const size_t nombre = t.FieldIndex("NOMBRE"), cantidad = t.FieldIndex("CANTIDAD"),
               precio = t.FieldIndex("Precio"), activo = t.FieldIndex("ACTIVO");
  EXPECT_EQ(FromWindows1252(t.Text(0, nombre)), "Ñandú");
  EXPECT_EQ(t.Integer(0, cantidad), 12);
  EXPECT_DOUBLE_EQ(t.Number(0, precio), 3.25);
  // 3.25 rounds to 3.
  EXPECT_EQ(t.Integer(0, precio), 3);
  EXPECT_TRUE(t.Logical(0, activo));
  EXPECT_EQ(FromWindows1252(t.Text(1, nombre)), "Último");
  EXPECT_EQ(t.Integer(1, cantidad), -7);
  // Index 1 is 'Último' because the deleted record is skipped; its price was never set, so it is
  // blank text and reads as 0.
  EXPECT_EQ(t.Text(1, precio), "");
  EXPECT_EQ(t.Number(1, precio), 0);
  EXPECT_FALSE(t.Logical(1, activo));
}

// A table another program wrote in the DOS code page 850 (mark 0x02).
TEST(DbfPeerTest, ReadsACodePage850TableWrittenByPythonDbf) {
  if (!PythonHas("dbf")) GTEST_SKIP() << kPython << " lacks dbf";
  TempDir dir;
  const std::string path = dir.File("dos.dbf");
  const testing::CommandResult r = RunPython(dir, R"(import dbf, sys
t = dbf.Table(sys.argv[1], 'nombre C(12); codigo C(5)', codepage='cp850', dbf_type='db3')
t.open(dbf.READ_WRITE)
for row in [('Ñandú Peña', 'MÚS'), ('Çà', 'Ø1')]:
    t.append(row)
t.close()
)", path);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(static_cast<uint8_t>(ReadBytes(path)[29]), 0x02) << "the fixture is marked code page 850";
  const DbfTable t = ParseDbf(ReadBytes(path), "DOS");
  ASSERT_EQ(t.RecordCount(), 2u);
  // The table hands over Windows-1252 text, and FromWindows1252 turns it into UTF-8 to compare
  // with the literals.
  EXPECT_EQ(FromWindows1252(t.Text(0, 0)), "Ñandú Peña");
  EXPECT_EQ(FromWindows1252(t.Text(0, 1)), "MÚS");
  EXPECT_EQ(FromWindows1252(t.Text(1, 0)), "Çà");
  EXPECT_EQ(FromWindows1252(t.Text(1, 1)), "Ø1");
}

// Visual FoxPro keeps integers, doubles and currency as binary numbers.
TEST(DbfPeerTest, ReadsFoxProBinaryNumbersWrittenByPythonDbf) {
  if (!PythonHas("dbf")) GTEST_SKIP() << kPython << " lacks dbf";
  TempDir dir;
  const std::string path = dir.File("vfp.dbf");
  // The vfp type stores the I, B and Y fields in binary rather than as text.
  const testing::CommandResult r = RunPython(dir, R"(import dbf, sys
t = dbf.Table(sys.argv[1], 'nombre C(10); entero I; doble B; dinero Y', codepage='cp1252', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('uno', -42, 2.5, 12.5))
t.append(('dos', 2000000000, -0.125, -7.0625))
t.close()
)", path);
  ASSERT_EQ(r.status, 0) << r.output;
  const DbfTable t = ParseDbf(ReadBytes(path), "VFP");
  ASSERT_EQ(t.RecordCount(), 2u);
  const size_t entero = t.FieldIndex("ENTERO"), doble = t.FieldIndex("DOBLE"), dinero = t.FieldIndex("DINERO");
  EXPECT_EQ(t.Text(0, 0), "uno");
  EXPECT_EQ(t.Integer(0, entero), -42);
  EXPECT_EQ(t.Number(0, doble), 2.5);
  EXPECT_EQ(t.Number(0, dinero), 12.5);
  // Currency reads as text 24 wide with four decimals.
  EXPECT_EQ(t.Text(0, dinero), std::string(24 - 7, ' ') + "12.5000");
  EXPECT_EQ(t.Integer(1, entero), 2000000000);
  EXPECT_EQ(t.Number(1, doble), -0.125);
  EXPECT_EQ(t.Number(1, dinero), -7.0625);
}

// --- Open tables and their locks --------------------------------------------------------

class OpenDbfTest : public ::testing::Test {
 protected:
  // Every test starts from a fresh copy of the sample on disk.
  void SetUp() override { WriteBytes(path_, EncodeDbf(Sample())); }

  std::optional<Error> OpenFailure(OpenMode mode, const std::string& path, const std::string& name) {
    // The opened table is destroyed at once, so no lock outlives the call.
    return testing::ErrorOf([&] { OpenDbf::Open(path, mode, name); });
  }
  std::optional<Error> OpenFailure(OpenMode mode) { return OpenFailure(mode, path_, "MUESTRA"); }
  // The message of the error that opening throws; "" when it opens.
  std::string OpenError(OpenMode mode) {
    const auto e = OpenFailure(mode);
    return e ? e->what() : "";
  }

  // dir_ is declared before path_, so the folder exists when path_ is built from it.
  TempDir dir_;
  std::string path_ = dir_.File("MUESTRA.DBF");
};

TEST_F(OpenDbfTest, ReadsTheWholeTable) {
  for (const OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive}) {
    const OpenDbf t = OpenDbf::Open(path_, mode, "MUESTRA");
    EXPECT_EQ(t.table().name(), "MUESTRA");
    EXPECT_EQ(Dump(t.table()), Dump(Sample()));
  }
}

// A writer's hold: another converter about to replace the table.
HeldFiles::Result WriterHold(const std::string& path) {
  // writer is destroyed at return, so each probe frees the file again for the next one.
  HeldFiles writer;
  int error = 0;
  return writer.Hold(path, &error);
}

TEST_F(OpenDbfTest, LocksFollowTheirModes) {
  const std::string in_use = "La tabla MUESTRA está en uso por otro programa (" + path_ + ")";
  {
    // A writer's hold refuses both modes with kInUse, and the error's place is the path.
    HeldFiles writer;
    int error = 0;
    ASSERT_EQ(writer.Hold(path_, &error), HeldFiles::Result::kHeld);
    EXPECT_EQ(OpenError(OpenMode::kExclusive), in_use);
    EXPECT_EQ(OpenError(OpenMode::kShared), in_use);
    const auto e = OpenFailure(OpenMode::kShared);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), ErrorKind::kInUse);
    EXPECT_EQ(e->place(), path_);
  }
  EXPECT_EQ(OpenError(OpenMode::kExclusive), "") << "the writer let go";
  for (const OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive}) {
    OpenDbf held = OpenDbf::Open(path_, mode, "MUESTRA");
    EXPECT_EQ(WriterHold(path_), HeldFiles::Result::kInUse) << "a held table keeps writers out";
    held.Close();
    EXPECT_EQ(WriterHold(path_), HeldFiles::Result::kHeld) << "Close releases the lock";
  }
  {
    // Two shared opens coexist, and the lock stays until the last holder closes or is destroyed.
    OpenDbf shared1 = OpenDbf::Open(path_, OpenMode::kShared, "MUESTRA");
    OpenDbf shared2 = OpenDbf::Open(path_, OpenMode::kShared, "MUESTRA");
    EXPECT_EQ(WriterHold(path_), HeldFiles::Result::kInUse);
    shared1.Close();
    EXPECT_EQ(WriterHold(path_), HeldFiles::Result::kInUse) << "one shared holder is left";
  }
  EXPECT_EQ(WriterHold(path_), HeldFiles::Result::kHeld) << "destruction releases the lock";
  {
    // Windows lets nobody else open a table held for exclusive use; a POSIX
    // read lock, the only one a read-only descriptor can take, lets readers in.
    OpenDbf exclusive = OpenDbf::Open(path_, OpenMode::kExclusive, "MUESTRA");
    // Where the exclusive open holds only a read lock, the other opens succeed and OpenError
    // returns empty.
    const std::string readers = test::RunsOnWindows() ? in_use : "";
    EXPECT_EQ(OpenError(OpenMode::kShared), readers);
    EXPECT_EQ(OpenError(OpenMode::kExclusive), readers);
  }
}

TEST_F(OpenDbfTest, MovingKeepsTheLock) {
  // A default OpenDbf holds nothing; move assignment and then move construction must carry the
  // lock to moved.
  OpenDbf held;
  held = OpenDbf::Open(path_, OpenMode::kExclusive, "MUESTRA");
  OpenDbf moved(std::move(held));
  EXPECT_EQ(WriterHold(path_), HeldFiles::Result::kInUse);
  EXPECT_EQ(moved.table().RecordCount(), 2u);
  // Assigning an empty OpenDbf releases the lock that moved held.
  moved = OpenDbf();
  EXPECT_EQ(WriterHold(path_), HeldFiles::Result::kHeld);
}

// Another process holding a POSIX record lock is seen too.
TEST_F(OpenDbfTest, LockOfAnotherProcessIsSeen) {
  if (!PythonHas("fcntl")) GTEST_SKIP() << kPython << " missing";
  // The script keeps its lock while this marker exists, and removing the marker lets the script
  // end.
  const std::string marker = dir_.File("holding");
  WriteBytes(marker, "");
  const std::string script = dir_.File("hold.py");
  WriteBytes(script, R"(import fcntl, os, sys, time
f = open(sys.argv[1], 'r+b')
fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
print('locked', flush=True)
while os.path.exists(sys.argv[2]):
    time.sleep(0.01)
)");
  FILE* holder = popen((std::string(kPython) + " " + script + " " + path_ + " " + marker).c_str(), "r");
  ASSERT_NE(holder, nullptr);
  char line[16] = {};
  // Waiting for the 'locked' line ensures the open below runs only after the other process holds
  // the lock.
  ASSERT_NE(fgets(line, sizeof line, holder), nullptr);
  EXPECT_STREQ(line, "locked\n");
  EXPECT_EQ(OpenError(OpenMode::kShared), "La tabla MUESTRA está en uso por otro programa (" + path_ + ")");
  fs::remove(marker);
  // pclose waits for the script to end, and its lock ends with it, so the next open must succeed.
  EXPECT_EQ(pclose(holder), 0);
  EXPECT_EQ(OpenError(OpenMode::kExclusive), "");
}

TEST_F(OpenDbfTest, MissingDamagedOrUnreadableFilesNameTheTable) {
  // A missing file is kNotFound, with its path in both the message and the place.
  const auto missing = OpenFailure(OpenMode::kShared, dir_.File("NADA.DBF"), "NADA");
  ASSERT_TRUE(missing);
  EXPECT_STREQ(missing->what(), ("No existe la tabla NADA (" + dir_.File("NADA.DBF") + ")").c_str());
  EXPECT_EQ(missing->kind(), ErrorKind::kNotFound);
  EXPECT_EQ(missing->place(), dir_.File("NADA.DBF"));

  // A damaged table is named by its path, as a missing one is.
  WriteBytes(path_, EncodeDbf(Sample()).substr(0, 100));
  // 100 bytes hold the header and two descriptors and cut the third, so the file starts like a
  // table and counts as damaged; the message puts the path after the name.
  EXPECT_EQ(OpenError(OpenMode::kShared).rfind("La tabla MUESTRA está dañada (" + path_ + "): ", 0), 0u)
      << OpenError(OpenMode::kShared);
  EXPECT_EQ(OpenError(OpenMode::kExclusive), OpenError(OpenMode::kShared)) << "and the failed open left no lock";
  const auto damaged = OpenFailure(OpenMode::kShared);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->kind(), ErrorKind::kDamaged);
  EXPECT_EQ(damaged->place(), path_);

  // A file that does not start like a table is reported as no dBase table, named by its path.
  WriteBytes(path_, "<?xml version=\"1.0\"?>\n<SERVICIO/>\n");
  const auto text = OpenFailure(OpenMode::kShared);
  ASSERT_TRUE(text);
  EXPECT_STREQ(text->what(), ("El archivo «" + path_ + "» no es una tabla dBase").c_str());
  EXPECT_EQ(text->kind(), ErrorKind::kDamaged);
  EXPECT_EQ(text->place(), path_);

  fs::remove(path_);
  // A folder at the table's path fails as an input-output error in both modes.
  fs::create_directory(path_);
  for (const OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive}) {
    const auto folder = OpenFailure(mode);
    ASSERT_TRUE(folder);
    EXPECT_NE(std::string(folder->what()).find("MUESTRA"), std::string::npos);
    EXPECT_EQ(folder->kind(), ErrorKind::kInputOutput) << folder->what();
    EXPECT_EQ(folder->place(), path_);
  }
}

// Holding a table, even for exclusive use, needs no right to write it.
TEST_F(OpenDbfTest, ReadOnlyFileOpensInBothModes) {
  // The folder is opened to everyone so the unprivileged run can reach the file; mode 0444 removes
  // every write permission.
  test::OpenToEveryone(dir_.path());
  chmod(path_.c_str(), 0444);
  std::string why_not;
  // The check runs without privileges, since a privileged user could write the file regardless of
  // its mode.
  const auto seen = test::RunWithoutPrivileges(
      [&] {
        // Checked first: a writer could write it, and the case would prove nothing.
        if (OsFile probe; probe.Open(path_, OsFile::Mode::kOpenOrCreate)) return std::string("se puede escribir");
        return "compartida: «" + OpenError(OpenMode::kShared) + "», exclusiva: «" + OpenError(OpenMode::kExclusive) +
               "»";
      },
      &why_not);
  // When privileges cannot be dropped, the case is skipped and the reason is given.
  if (!seen) GTEST_SKIP() << why_not;
  EXPECT_EQ(*seen, "compartida: «», exclusiva: «»");
}

}  // namespace
}  // namespace tvs
