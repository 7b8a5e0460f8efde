/*
 * Writes CSV rows: CsvField quotes a field holding ';', a quote or a line break, doubling its
 * quotes, and CsvRow joins the fields with ';' and adds the line end.
 */
#include "formats/csv.h"

namespace tvs {

std::string CsvField(std::string_view field) {
  if (field.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvRow(const std::vector<std::string>& fields, const CsvDialect& dialect) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += kCsvSeparator;
    row += CsvField(fields[i]);
  }
  row += dialect.line_end;
  return row;
}

}  // namespace tvs
