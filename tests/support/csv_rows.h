// The rows of a report file (--informe) as the tests compare them.
#pragma once

#include <string>
#include <vector>

namespace tvs::testing {

// The rows of a report file: after its byte order mark, each ended by CR LF.
// Text after the last CR LF comes back as a row of its own marked
// "(not ended by CR LF)", so that a wrong line end fails the comparison.
inline std::vector<std::string> CsvFileRows(const std::string& csv) {
  std::vector<std::string> rows;
  const std::string bom = "\xEF\xBB\xBF";
  size_t start = csv.compare(0, bom.size(), bom) == 0 ? bom.size() : 0;
  for (size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
    rows.push_back(csv.substr(start, end - start));
  if (start < csv.size()) rows.push_back("(not ended by CR LF) " + csv.substr(start));
  return rows;
}

}  // namespace tvs::testing
