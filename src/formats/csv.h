// The one CSV dialect of the program, for the report of notices
// (--informe) and for `tabla --csv`:
//
//   - fields separated by ';', the separator a Spanish spreadsheet expects
//     (its decimal mark is the comma), text in UTF-8;
//   - a field holding ';', '"', a carriage return or a line feed is put in
//     double quotes, its quotes doubled; any other field is written bare;
//   - a file (kCsvFile) starts with the UTF-8 byte order mark and ends each
//     row in CR LF, so that a spreadsheet opened by a double click reads
//     its accents and rows right;
//   - a stream (kCsvStream: standard output, which feeds other programs)
//     has no byte order mark and ends each row in LF, as the program's other
//     lines (which Windows' C runtime writes as CR LF to a text stream).
//
// The README and the manual page (packaging/transvelmar.1) describe it for
// users.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvs {

inline constexpr char kCsvSeparator = ';';

struct CsvDialect {
  std::string_view start;     // written once, before the first row
  std::string_view line_end;  // after every row
};
inline constexpr CsvDialect kCsvFile{"\xEF\xBB\xBF", "\r\n"};
inline constexpr CsvDialect kCsvStream{"", "\n"};

// `field` as the dialect writes it: bare, or quoted when it must be.
std::string CsvField(std::string_view field);

// One row: the fields, each by CsvField, separated by ';' and followed by
// the dialect's line end.
std::string CsvRow(const std::vector<std::string>& fields, const CsvDialect& dialect);

}  // namespace tvs
