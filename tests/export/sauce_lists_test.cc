/*
 * Tests for reading the entries of a named list from a SauceDocument. Load parses an XML string
 * and ValueOf wraps raw content as the first salida of the single entry of list L. The tests cover
 * how a salida's text becomes a value, which entries reach the callback and with what position,
 * which children count as salidas, how list names are matched, where lists are looked for, and how
 * an entry's location is worded.
 */
#include "export/sauce_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "export/sauce_document.h"
#include "sauce_doc_helpers.h"

namespace tvs {
namespace {

using test::SauceDoc;

// The document is returned even when it fails to parse. The failed EXPECT prints the parse error
// while the test goes on to its own checks.
SauceDocument Load(const std::string& xml) {
  SauceDocument doc;
  doc.LoadFromMemory(xml, "prueba.xml");
  EXPECT_TRUE(doc.WellFormed()) << doc.ParseError();
  return doc;
}

// The value of the one salida of the one entry of list L, written raw.
std::string ValueOf(const std::string& salida_content) {
  // The second, empty salida is needed because ForEachEntry skips entries with fewer than two
  // salidas, and this entry would then never be seen.
  const SauceDocument doc = Load(
      "<SERVICIO><SALIDAS><listasal seq=\"L\"><listasal><salida>" + salida_content +
      "</salida><salida/></listasal></listasal></SALIDAS></SERVICIO>");
  // This text stays when the callback never runs, so a skipped entry fails differently from an
  // entry whose value is empty.
  std::string value = "<no entry>";
  ForEachEntry(doc, "L", [&](size_t, const Entry& e) { value = e.Value(0); });
  return value;
}

// Bytes at or below 32 are trimmed from both ends only. The UTF-8 text is converted to single
// Windows-1252 bytes, so "á" becomes \xE1 and "€" becomes \x80.
TEST(ValueRule, TrimsControlsAndConvertsToWindows1252) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Lengua\n", "Lengua"},
      {"   ", ""},
      {"\n\r\n\t", ""},
      {"", ""},
      {"\t Ciencias  Naturales \t", "Ciencias  Naturales"},  // inner blanks stay
      {"Matemáticas", "Matem\xE1ticas"},
      {"€ Ñandú", "\x80 \xD1" "and\xFA"},
      {"Ω", "O"},                                  // outside the code page: best fit
      {"Ж", "?"},                                  // outside, no best fit
      {"&#9;x&#13; ", "x"},                       // character references count too
      {"&#160;x&#160;", "\xA0x\xA0"},              // no-break space is above 32: kept
      {"a<b>b<c>c</c></b>d", "abcd"},              // text of every descendant
      {"<![CDATA[  <x> ]]>", "<x>"},
      {"&lt;1&amp;2&gt;", "<1&2>"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(ValueOf(in), want);
  }
}

// The list has five entries at positions 0 to 4, and only positions 2 and 4 have two or more
// salidas. Value past Count gives "", so "a|b||" comes from Value(2) and Value(7) of a two-salida
// entry.
TEST(ForEachEntry, SkipsEntriesWithFewerThanTwoSalidas) {
  const SauceDocument doc = Load(SauceDoc(
      {{"MATERIAS", {{}, {"solo"}, {"a", "b"}, {"x"}, {"c", "d", "e"}}}}));
  std::vector<std::pair<size_t, std::string>> seen;
  ForEachEntry(doc, "MATERIAS", [&](size_t position, const Entry& e) {
    seen.emplace_back(position, e.Value(0) + "|" + e.Value(1) + "|" + e.Value(2) + "|" + e.Value(7));
  });
  // Positions count the skipped entries too: the entries come out as 2 and 4, not 0 and 1.
  const std::vector<std::pair<size_t, std::string>> want = {{2, "a|b||"}, {4, "c|d|e|"}};
  EXPECT_EQ(seen, want);
}

// Only direct salida children count. The otro element, the comment and the salida nested inside
// grupo are passed over, and an attribute on a salida does not change its text.
TEST(ForEachEntry, CountsOnlySalidaChildrenByPosition) {
  const SauceDocument doc = Load(
      "<SERVICIO><SALIDAS><listasal seq=\"AULAS\"><listasal>"
      "<otro>no</otro><salida dato=\"x\">A1</salida><!-- c --><salida>Aula 1</salida>"
      "<grupo><salida>anidada</salida></grupo><salida>A1B</salida>"
      "</listasal></listasal></SALIDAS></SERVICIO>");
  std::vector<std::string> values;
  ForEachEntry(doc, "AULAS", [&](size_t, const Entry& e) {
    for (size_t k = 0; k < e.Count(); ++k) values.push_back(e.Value(k));
  });
  EXPECT_EQ(values, (std::vector<std::string>{"A1", "Aula 1", "A1B"}));
}

// The seq name must match exactly, so "materias" is not found as "MATERIAS". The two AULAS lists
// are read as one, in document order.
TEST(SelectEntries, NamesListsExactlyAndJoinsListsOfTheSameName) {
  const SauceDocument doc = Load(SauceDoc({{"AULAS", {{"1", "a"}}},
                                         {"materias", {{"2", "b"}}},
                                         {"AULAS", {{"3", "c"}, {"4", "d"}}}}));
  std::vector<std::string> aulas;
  ForEachEntry(doc, "AULAS", [&](size_t, const Entry& e) { aulas.push_back(e.Value(0)); });
  EXPECT_EQ(aulas, (std::vector<std::string>{"1", "3", "4"}));
  EXPECT_EQ(SelectEntries(doc, "MATERIAS").Count(), 0u);
  EXPECT_EQ(SelectEntries(doc, "TAREAS").Count(), 0u);
}

TEST(SelectEntries, FindsNothingOutsideServicioSalidas) {
  const std::string docs[] = {
      "<SERVICIO/>",
      "<SERVICIO><OTRAS><listasal seq=\"AULAS\"><listasal><salida>1</salida><salida>2</salida>"
      "</listasal></listasal></OTRAS></SERVICIO>",
      "<OTRO><SALIDAS><listasal seq=\"AULAS\"><listasal><salida>1</salida><salida>2</salida>"
      "</listasal></listasal></SALIDAS></OTRO>",
  };
  for (const auto& xml : docs) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(SelectEntries(Load(xml), "AULAS").Count(), 0u);
  }
  // A default-constructed document that was never loaded yields no entries rather than failing.
  EXPECT_EQ(SelectEntries(SauceDocument(), "AULAS").Count(), 0u);  // a document that did not load
}

TEST(EntryLocation, CountsFromOne) {
  // The position is zero-based, so position 2 is worded as entry 3.
  EXPECT_EQ(EntryLocation("MATERIAS", 2), "la entrada 3 de la lista MATERIAS");
}

}  // namespace
}  // namespace tvs
