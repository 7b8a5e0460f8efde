// CrearAulas: the rooms table AULAT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/builders.h"
#include "sauce_doc_helpers.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

using test::BuildHarness;
using test::Column;
using test::Rows;
using test::SauceEntry;
using Table = std::vector<std::vector<std::string>>;

const std::vector<std::string_view> kFields = {"ABREV", "NOMBRE", "EDIFICIO", "MAXALUM", "DEPCENTRO"};

// Runs CrearAulas on a harness whose only list is AULAS and returns its rows as kFields texts. The
// first case shows the mapping: entry {"1001", name, "LABQ"} gives DEPCENTRO "1001", NOMBRE the
// name and ABREV "LABQ", while EDIFICIO and MAXALUM stay empty.
Table Build(const std::vector<SauceEntry>& rooms) {
  BuildHarness h({{"AULAS", rooms}});
  CrearAulas(h.ctx());
  return Rows(h.Table(kAulat), kFields);
}

// The widths case shows the cuts: ABREV keeps 10 characters ("ABCDEFGHIJKL" to "ABCDEFGHIJ"),
// NOMBRE 80 and DEPCENTRO 10. Entries with zero or one salida give no row; with two, the missing
// short code leaves ABREV empty.
TEST(CrearAulas, WritesOneRowPerRoom) {
  const std::string name90(90, 'a');
  const struct {
    const char* what;
    std::vector<SauceEntry> rooms;
    Table rows;
  } cases[] = {
      {"a room", {{"1001", "Laboratorio de Química", "LABQ"}}, {{"LABQ", "Laboratorio de Química", "", "", "1001"}}},
      {"field widths",
       {{"DEPCENTRO-LARGO", name90, "ABCDEFGHIJKL"}},
       {{"ABCDEFGHIJ", name90.substr(0, 80), "", "", "DEPCENTRO-"}}},
      {"short entries: skipped below two salidas, missing value empty above",
       {{}, {"1"}, {"2", "Dos"}, {"3", "Tres", "T3"}},
       {{"", "Dos", "", "", "2"}, {"T3", "Tres", "", "", "3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.rooms), c.rows);
  }
}

// A clashing code gets the next free number appended, and the clash ignores letter case: "lab"
// after LAB, LAB1 and LAB2 becomes "lab3". "SALA USOS MULTIPLES" is cut to 10 and trimmed to "SALA
// USOS", so a later "SALA USOS" becomes "SALA USOS1". Repeated empty codes keep the first as ""
// and number the rest "1" and "2".
TEST(CrearAulas, MakesCodesUniqueWithinTheTable) {
  const struct {
    std::vector<std::string> codes, abrev;
  } cases[] = {
      {{"LAB", "LAB", "LAB", "lab"}, {"LAB", "LAB1", "LAB2", "lab3"}},
      {{"SALA USOS MULTIPLES", "SALA USOS"}, {"SALA USOS", "SALA USOS1"}},
      // Blanks left inside the cut are trimmed at its end only.
      {{"A         B", "A"}, {"A", "A1"}},
      // The numbering works on the trimmed cut, not on the blanks.
      {{"ABCDEFGH  XY", "ABCDEFGH  XY"}, {"ABCDEFGH", "ABCDEFGH1"}},
      {{"", "", ""}, {"", "1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codes.front());
    std::vector<SauceEntry> rooms;
    // Each room gets its index as Sauce key and the same name, so only the short code varies
    // between rows.
    for (size_t i = 0; i < c.codes.size(); ++i) rooms.push_back({std::to_string(i), "Aula", c.codes[i]});
    BuildHarness h({{"AULAS", rooms}});
    CrearAulas(h.ctx());
    EXPECT_EQ(Column(h.Table(kAulat), "ABREV"), c.abrev);
  }
}

// A teacher already holding "LAB" does not push the room to "LAB1": uniqueness is checked within
// AULAT alone.
TEST(CrearAulas, CodesAreIndependentOfTeachers) {
  BuildHarness h({{"PROFESORES", {{"1", "2020", "Luis", "LAB"}}}, {"AULAS", {{"1", "Lab", "LAB"}}}});
  CrearProfesores(h.ctx());
  CrearAulas(h.ctx());
  EXPECT_EQ(Column(h.Table(kAulat), "ABREV"), (std::vector<std::string>{"LAB"}));
}

// With no AULAS list, AULAT is still built but holds no rows.
TEST(CrearAulas, MissingListGivesNoRows) { EXPECT_TRUE(Build({}).empty()); }

}  // namespace
}  // namespace tvs
