/*
 * Checks the CSV writer: which fields get quoted, with inner quotes doubled, and how each dialect
 * joins fields with semicolons, ends its rows and begins its output.
 */
#include "formats/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvs {
namespace {

TEST(CsvTest, QuotesOnlyTheFieldsThatNeedIt) {
  // Only semicolons, quotes and line breaks force quoting; commas, decimal points and non-ASCII
  // bytes pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"comma, fine", "comma, fine"},
      {"4.0000", "4.0000"},
      {"Peña «ñ»", "Peña «ñ»"},
      {"", ""},
  };
  for (const auto& [field, written] : cases) {
    SCOPED_TRACE(field);
    EXPECT_EQ(CsvField(field), written);
  }
}

// The file dialect ends rows with CR LF and starts with the UTF-8 byte order mark; the stream
// dialect does neither.
TEST(CsvTest, RowsEndAsTheirDialectSays) {
  const std::vector<std::string> fields = {"CASIG", "a;b", "", "Ñ"};
  EXPECT_EQ(CsvRow(fields, kCsvFile), "CASIG;\"a;b\";;Ñ\r\n");
  EXPECT_EQ(CsvRow(fields, kCsvStream), "CASIG;\"a;b\";;Ñ\n");
  EXPECT_EQ(CsvRow({}, kCsvStream), "\n");
  EXPECT_EQ(kCsvFile.start, "\xEF\xBB\xBF");
  EXPECT_EQ(kCsvStream.start, "");
}

}  // namespace
}  // namespace tvs
