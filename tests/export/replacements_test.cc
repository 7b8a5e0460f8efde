// Characters the working tables cannot hold: stored as Windows stores them
// (best fit or '?') and noted, each value once, with its list, entry and salida.
#include "export/replacements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "export/sauce_document.h"
#include "sauce_doc_helpers.h"
#include "support/test_system.h"

namespace tvs {
namespace {

using test::SauceList;

// Note takes the list, the entry, the salida, the text as read and its conversion. A conversion
// that changes nothing is not kept, and repeating an identical note adds nothing.
TEST(ReplacementLog, NotesEachInexactValueOnce) {
  ReplacementLog log;
  log.Note("PROFESORES", 0, 2, "Ana", ConvertToWindows1252("Ana"));  // exact: not noted
  log.Note("PROFESORES", 1, 2, "\xCE\xA9\xCE\xA9", ConvertToWindows1252("\xCE\xA9\xCE\xA9"));  // ΩΩ
  log.Note("PROFESORES", 1, 2, "\xCE\xA9\xCE\xA9", ConvertToWindows1252("\xCE\xA9\xCE\xA9"));  // read again
  log.Note("AULAS", 1, 2, "\xD0\x96", ConvertToWindows1252("\xD0\x96"));                      // Ж
  log.Note("PROFESORES", 3, 0, "\xC5\x81", ConvertToWindows1252("\xC5\x81"));                 // Ł
  // Three values remain. The character totals are 2 + 1 + 1 = 4. By list they are PROFESORES 2 + 1
  // = 3 and AULAS 1, listed in the order their lists were first noted.
  ASSERT_EQ(log.values().size(), 3u);
  const ReplacedValue& first = log.values()[0];
  EXPECT_EQ(first.list, "PROFESORES");
  EXPECT_EQ(first.entry, 1u);
  EXPECT_EQ(first.salida, 2u);
  EXPECT_EQ(first.original, "\xCE\xA9\xCE\xA9");
  EXPECT_EQ(first.stored, "OO");
  EXPECT_EQ(first.characters, 2u);
  EXPECT_EQ(ReplacedCharacters(log.values()), 4u);
  const std::vector<std::pair<std::string, size_t>> by_list = {{"PROFESORES", 3}, {"AULAS", 1}};
  EXPECT_EQ(ReplacedCharactersByList(log.values()), by_list);
}

// Returns status and output as a pair so the caller can unpack them with a structured binding.
std::pair<int, std::string> RunCommand(const std::string& command) {
  const test::CommandResult result = test::RunCommand(command);
  return {result.status, result.output};
}

// Names from Romania, Poland, the Czech Republic, Greece, Russia and Japan
// through the whole export, the tables read back by dbfread.
TEST(ExportReplacements, NamesOutsideTheCodePageReachTheTablesAsWindowsStoresThem) {
  // The comparison runs dbfread through python3, which this skip requires.
  TVS_SKIP_WITHOUT_LINUX_PEERS();  // dbfread reads the tables
  const std::vector<SauceList> lists = {
      {"JORNADAS", {{"J1", "Jornada", "x"}}},
      {"INTERVALOS", {{"I1", "Primera", "8:00", "9:00", "1", "J1"}},
       {"CODIGO_SAUCE", "NOMBRE", "INICIO", "FIN", "ORDEN", "CLAVE_JORNADA"}},
      {"MATERIAS", {{"K1", "\xC3\x81lgebra \xCE\xA9", "ALG", "C", "60"}}},  // Álgebra Ω
      {"PROFESORES",
       {{"1", "2020", "\xC5\x9E" "tefan \xC4\x8C" "e\xC5\xA1tina \xC5\x81\xC3\xB3" "d\xC5\xBA",
         "\xCE\xA9\xCE\xA9\xCE\xA9"},                                    // Ştefan Čeština Łódź, ΩΩΩ
        {"2", "2020", "Ana \xD0\x96", "\xD0\x96\xD0\x96\xD0\x96"},          // Ana Ж, ЖЖЖ
        {"3", "2020", "\xC8\x98" "erban \xC5\xA3", "\xC8\x98" "1"},         // Șerban ţ, Ș1
        {"4", "2020", "\xC5\x82 \xC5\xBA \xE2\x82\xAC", "\xE2\x82\xAC"},    // ł ź €, €
        {"5", "2020", "\xE5\xB1\xB1\xE7\x94\xB0 \xF0\x9F\x98\x80", "X"}}},  // 山田 😀
      {"AULAS", {{"1", "Aula \xCE\xA9", "A1"}}},
  };
  SauceDocument doc;
  doc.LoadFromMemory(test::SauceDoc(lists), "prueba.xml");
  test::TempFolder folder;
  test::FakeChooser chooser;
  // Exports the loaded document straight into `folder`. The tables land there, and the noted
  // values come back in `result.replaced`.
  const ExportResult result = ExportDocument(doc, "prueba.xml", folder.path(), chooser);

  // What dbfread reads (UTF-8), with the rows expected.
  const std::string expected = folder.path() + "/expected";
  // A separate folder holds the expected rows as JSON files, one per table, named after it.
  ASSERT_EQ(RunCommand("mkdir -p '" + expected + "'").first, 0);
  // These are the rows as dbfread decodes the stored code-page bytes into UTF-8. DNI, a field with
  // no value, reads as null. A "?" marks a character the code page could not hold even
  // approximately.
  std::ofstream(expected + "/PROFT.json") << R"([
 {"ABREV": "OOO", "NOMBRE": "Stefan Ceština Lódz", "DEPART": "", "DNI": null, "X_EMPLEADO": "1", "F_TOMAPOS": "2020", "EMAIL": ""},
 {"ABREV": "???", "NOMBRE": "Ana ?", "DEPART": "", "DNI": null, "X_EMPLEADO": "2", "F_TOMAPOS": "2020", "EMAIL": ""},
 {"ABREV": "?1", "NOMBRE": "?erban t", "DEPART": "", "DNI": null, "X_EMPLEADO": "3", "F_TOMAPOS": "2020", "EMAIL": ""},
 {"ABREV": "€", "NOMBRE": "l z €", "DEPART": "", "DNI": null, "X_EMPLEADO": "4", "F_TOMAPOS": "2020", "EMAIL": ""},
 {"ABREV": "X", "NOMBRE": "?? ??", "DEPART": "", "DNI": null, "X_EMPLEADO": "5", "F_TOMAPOS": "2020", "EMAIL": ""}
])";
  std::ofstream(expected + "/AULAT.json")
      << R"([{"ABREV": "A1", "NOMBRE": "Aula O", "EDIFICIO": "", "MAXALUM": null, "DEPCENTRO": "1"}])";
  // The script compares the tables named (PROFT and AULAT) in the export folder with the JSON
  // files of `expected`. Its output is shown only when it exits with a nonzero status.
  const std::string script = std::string(TVS_SOURCE_DIR) + "/tests/export/compare_dbf_json.py";
  const auto [status, output] =
      RunCommand("/usr/bin/python3 '" + script + "' '" + folder.path() + "' '" + expected + "' PROFT AULAT");
  EXPECT_EQ(status, 0) << output;

  // The 21 replaced characters are 1 + 19 + 1, counted per list in order of first appearance. The
  // first teacher alone gives 4 in the name and 3 in the code.
  const std::vector<std::pair<std::string, size_t>> by_list = {{"MATERIAS", 1}, {"PROFESORES", 19}, {"AULAS", 1}};
  EXPECT_EQ(ReplacedCharactersByList(result.replaced), by_list);
  EXPECT_EQ(ReplacedCharacters(result.replaced), 21u);
  // The first teacher's name: PROFESORES entry 0, salida 2.
  const auto name_it = std::find_if(result.replaced.begin(), result.replaced.end(), [](const ReplacedValue& v) {
    return v.list == "PROFESORES" && v.entry == 0 && v.salida == 2;
  });
  ASSERT_NE(name_it, result.replaced.end());
  const ReplacedValue& name = *name_it;
  // The original is kept exactly as read from the document, the UTF-8 text of the fixture.
  EXPECT_EQ(name.original, lists[3].entries[0][2]);
  // The stored value is in the table's own code page, not UTF-8. The two characters the code page
  // holds each occupy one byte here.
  EXPECT_EQ(name.stored, "Stefan Ce\x9Atina L\xF3" "dz");
  // Only the four characters that changed are counted, not the two the code page kept.
  EXPECT_EQ(name.characters, 4u);
}

}  // namespace
}  // namespace tvs
