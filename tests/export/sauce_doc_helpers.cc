/*
 * Test fixtures that run a builder end to end without a working folder. SauceDoc writes lists as
 * the nested listasal/salida XML of a Sauce export, and BuildHarness loads that text and opens an
 * export context over it. A builder is then run on `ctx()`, and Cell, Column, Row and Rows read
 * the resulting DbfTable back as UTF-8 for comparison with literals. FolderContents snapshots a
 * whole output folder for byte comparisons.
 */
#include "sauce_doc_helpers.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "formats/codepage.h"

namespace tvs::test {

// Apostrophes pass through unchanged, which is enough because every attribute is written in double
// quotes.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// An outer listasal carries the list's name in `seq`, and each entry is an inner listasal. Salida
// k gets a `dato` attribute only while k < datos.size(). An empty entry is written as an empty
// inner listasal.
std::string SauceDoc(const std::vector<SauceList>& lists) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO><SALIDAS>\n";
  for (const auto& list : lists) {
    xml += "<listasal seq=\"" + XmlEscape(list.name) + "\">\n";
    for (const auto& entry : list.entries) {
      xml += "<listasal>";
      for (size_t k = 0; k < entry.size(); ++k) {
        xml += "<salida";
        if (k < list.datos.size()) xml += " dato=\"" + XmlEscape(list.datos[k]) + "\"";
        xml += ">" + XmlEscape(entry[k]) + "</salida>";
      }
      xml += "</listasal>\n";
    }
    xml += "</listasal>\n";
  }
  xml += "</SALIDAS></SERVICIO>\n";
  return xml;
}

namespace {
// Throwing here makes a malformed fixture fail when the harness is built, rather than letting it
// read as a document with no lists.
SauceDocument Loaded(const std::string& xml) {
  SauceDocument doc;
  doc.LoadFromMemory(xml, "prueba.xml");
  if (!doc.WellFormed()) throw std::runtime_error("fixture is not well formed: " + doc.ParseError());
  return doc;
}
}  // namespace

// `ctx_` is built over `doc_` and `chooser_`, and both must already exist. This works because they
// are declared before `ctx_`; reordering those members would hand the context unconstructed
// objects.
BuildHarness::BuildHarness(const std::string& xml)
    : doc_(Loaded(xml)), ctx_(doc_, "prueba.xml", chooser_) {}

// Converts the stored code-page text to UTF-8 so tests can compare it with ordinary string
// literals.
std::string Cell(const DbfTable& table, size_t record, std::string_view field) {
  return FromWindows1252(table.Text(record, table.FieldIndex(field)));
}

std::vector<std::string> Column(const DbfTable& table, std::string_view field) {
  std::vector<std::string> out;
  for (size_t r = 0; r < table.RecordCount(); ++r) out.push_back(Cell(table, r, field));
  return out;
}

std::vector<std::string> Row(const DbfTable& table, size_t record,
                             const std::vector<std::string_view>& fields) {
  std::vector<std::string> out;
  for (auto f : fields) out.push_back(Cell(table, record, f));
  return out;
}

std::vector<std::vector<std::string>> Rows(const DbfTable& table,
                                           const std::vector<std::string_view>& fields) {
  std::vector<std::vector<std::string>> out;
  for (size_t r = 0; r < table.RecordCount(); ++r) out.push_back(Row(table, r, fields));
  return out;
}

// A folder that does not exist gives an empty list, and subfolders are skipped. Sorting the pairs
// orders them by file name, so two snapshots of the same folder compare equal whatever order the
// directory lists them in.
std::vector<std::pair<std::string, std::string>> FolderContents(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(e.path().filename().string(),
                     std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tvs::test
