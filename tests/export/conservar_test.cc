// exportar --conservar: an export over a set whose Tavoleno fields were
// filled, after the document changed (entries inserted before others, so that
// the codes would shift, and one removed), keeps every surviving entry's
// short code, carries each filled field to the row of the same Sauce key and
// lists what it could not match.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "export/export_run.h"
#include "platform/error.h"
#include "support/error_of.h"
#include "working/working_set.h"
#include "formats/dbf.h"
#include "platform/files.h"
#include "sauce_doc_helpers.h"
#include "support/test_system.h"
#include "working/copies.h"
#include "working/working_folder.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

using test::Cell;
using test::Column;
using test::FakeChooser;
using test::SauceDoc;
using test::SauceList;

const std::vector<SauceList> kFrame = {
    {"JORNADAS", {{"J1", "Jornada", "x"}}},
    {"INTERVALOS", {{"I1", "Primera", "8:00", "9:00", "1", "J1"}},
     {"CODIGO_SAUCE", "NOMBRE", "INICIO", "FIN", "ORDEN", "CLAVE_JORNADA"}},
};

// The document before: teachers P1 P2 P3, rooms R1 R2, groups G1 G2 of
// course C, subjects S1 S2.
std::vector<SauceList> Before() {
  std::vector<SauceList> lists = {
      {"MATERIAS", {{"S1", "Matemáticas", "MATES", "C", "60"}, {"S2", "Lengua", "LENGUA", "C", "60"}}},
      {"PROFESORES", {{"P1", "", "Ana Gil", "GIL"}, {"P2", "", "Luis Gil", "GIL"}, {"P3", "", "Eva Paz", "PAZ"}}},
      {"AULAS", {{"R1", "Aula 1", "AULA"}, {"R2", "Aula 2", "AULA"}}},
      {"CURSOS", {{"C", "Curso C", "x", "ESO", "1"}}},
      {"GRUPOS", {{"G1", "1A", "C"}, {"G2", "1B", "C"}}},
  };
  lists.insert(lists.end(), kFrame.begin(), kFrame.end());
  return lists;
}

// The document after: a teacher, a room, a group and a subject inserted
// first, each with the short name of an entry that follows it; P3 gone.
std::vector<SauceList> After() {
  std::vector<SauceList> lists = {
      {"MATERIAS",
       {{"S0", "Física", "FISICA", "C", "60"}, {"S1", "Matemáticas", "MATES", "C", "60"},
        {"S2", "Lengua", "LENGUA", "C", "60"}}},
      {"PROFESORES", {{"P0", "", "Rosa Gil", "GIL"}, {"P1", "", "Ana Gil", "GIL"}, {"P2", "", "Luis Gil", "GIL"}}},
      {"AULAS", {{"R0", "Aula 0", "AULA"}, {"R1", "Aula 1", "AULA"}, {"R2", "Aula 2", "AULA"}}},
      {"CURSOS", {{"C", "Curso C", "x", "ESO", "1"}}},
      {"GRUPOS", {{"G0", "1A", "C"}, {"G1", "1A", "C"}, {"G2", "1B", "C"}}},
  };
  lists.insert(lists.end(), kFrame.begin(), kFrame.end());
  return lists;
}

ExportResult Export(const std::vector<SauceList>& lists, const std::string& folder, const ExportOptions& options) {
  test::TempFolder doc_folder;
  const std::string xml = JoinPath(doc_folder.path(), "sauce.xml");
  WriteFileDurably(xml, SauceDoc(lists));
  FakeChooser chooser("");
  return ExportRun(xml, folder, chooser, options);
}

ExportResult Export(const std::vector<SauceList>& lists, const std::string& folder, bool conservar) {
  return Export(lists, folder, ExportOptions{.conservar = conservar});
}

DbfTable Read(const std::string& folder, std::string_view table) {
  return ParseDbf(ReadFile(FindTableFile(folder, table)), std::string(table));
}

// Edits a table of the working set in place, as Tavoleno's user would.
void Edit(const std::string& folder, std::string_view table, const std::function<void(DbfTable&)>& edit) {
  DbfTable t = Read(folder, table);
  edit(t);
  WriteFileDurably(FindTableFile(folder, table), EncodeDbf(t));
}

// Fills `field` of every row with `prefix` + the row's value of `key`.
void FillByKey(const std::string& folder, std::string_view table, std::string_view field, std::string_view key,
               const std::string& prefix) {
  Edit(folder, table, [&](DbfTable& t) {
    for (size_t r = 0; r < t.RecordCount(); ++r)
      t.SetText(r, t.FieldIndex(field), prefix + std::string(t.Text(r, t.FieldIndex(key))));
  });
}

// Column `field` of `table`, each row keyed by the value of `key`.
std::map<std::string, std::string> ByKey(const DbfTable& t, std::string_view key, std::string_view field) {
  std::map<std::string, std::string> out;
  for (size_t r = 0; r < t.RecordCount(); ++r) out[Cell(t, r, key)] = Cell(t, r, field);
  return out;
}

std::vector<std::string> NoticesOf(const ExportResult& result, NoticeKind kind) {
  std::vector<std::string> out;
  for (const Notice& n : result.notices.listed())
    if (n.kind == kind) out.push_back(NoticeLine(n));
  return out;
}

TEST(ExportarConservar, KeepsCodesCarriesTavolenosFieldsByKeyAndListsTheUnmatched) {
  test::TempFolder folder;
  Export(Before(), folder.path(), false);
  const struct {
    std::string_view table, code_field, key_field;
    std::map<std::string, std::string> before;  // key -> code, as first exported
  } coded[] = {
      {kProft, "ABREV", "X_EMPLEADO", {{"P1", "GIL"}, {"P2", "GIL1"}, {"P3", "PAZ"}}},
      {kAulat, "ABREV", "DEPCENTRO", {{"R1", "AULA"}, {"R2", "AULA1"}}},
      {kGrupost, "ABREV", "CLAVE", {{"G1", "1A"}, {"G2", "1B"}}},
  };
  for (const auto& c : coded)
    EXPECT_EQ(ByKey(Read(folder.path(), c.table), c.key_field, c.code_field), c.before) << c.table;

  // Tavoleno's user fills its fields, each value naming the row's key.
  FillByKey(folder.path(), kProft, "DEPART", "X_EMPLEADO", "Dep ");
  FillByKey(folder.path(), kAulat, "EDIFICIO", "DEPCENTRO", "");  // "R"
  Edit(folder.path(), kAulat, [](DbfTable& t) {
    for (size_t r = 0; r < t.RecordCount(); ++r) t.SetText(r, t.FieldIndex("MAXALUM"), std::to_string(20 + r));
  });
  FillByKey(folder.path(), kGrupost, "TURNO", "CLAVE", "");  // "G"
  FillByKey(folder.path(), kCursost, "TURNO", "CLAVE", "");  // "C"
  // ASIGT: the teacher and room of each subject and group, named after both.
  std::map<std::pair<std::string, std::string>, std::string> assigned;  // (CLAVE, CGRUP) -> CPROF
  Edit(folder.path(), kAsigt, [&](DbfTable& t) {
    for (size_t r = 0; r < t.RecordCount(); ++r) {
      const std::string value = Cell(t, r, "CLAVE") + "-" + Cell(t, r, "CGRUP");
      t.SetText(r, t.FieldIndex("CPROF"), value);
      t.SetText(r, t.FieldIndex("NCONEX"), std::to_string(r + 1));
      assigned[{Cell(t, r, "CLAVE"), Cell(t, r, "CGRUP")}] = value;
    }
  });
  ASSERT_EQ(assigned.size(), 4u);

  const ExportResult result = Export(After(), folder.path(), true);

  // Every surviving entry keeps its code; the new ones take none of the old
  // codes, not even the one of the teacher who is gone.
  const DbfTable proft = Read(folder.path(), kProft);
  EXPECT_EQ(ByKey(proft, "X_EMPLEADO", "ABREV"),
            (std::map<std::string, std::string>{{"P0", "GIL2"}, {"P1", "GIL"}, {"P2", "GIL1"}}));
  const DbfTable aulat = Read(folder.path(), kAulat);
  EXPECT_EQ(ByKey(aulat, "DEPCENTRO", "ABREV"),
            (std::map<std::string, std::string>{{"R0", "AULA2"}, {"R1", "AULA"}, {"R2", "AULA1"}}));
  const DbfTable grupost = Read(folder.path(), kGrupost);
  EXPECT_EQ(ByKey(grupost, "CLAVE", "ABREV"),
            (std::map<std::string, std::string>{{"G0", "1A1"}, {"G1", "1A"}, {"G2", "1B"}}));
  const DbfTable asignomt = Read(folder.path(), kAsignomt);
  EXPECT_EQ(Column(asignomt, "COD"), (std::vector<std::string>{"FISICA", "MATES", "LENGUA"}));

  // Each filled field reaches the row of the same key; new rows stay blank.
  EXPECT_EQ(ByKey(proft, "X_EMPLEADO", "DEPART"),
            (std::map<std::string, std::string>{{"P0", ""}, {"P1", "Dep P1"}, {"P2", "Dep P2"}}));
  EXPECT_EQ(ByKey(aulat, "DEPCENTRO", "EDIFICIO"),
            (std::map<std::string, std::string>{{"R0", ""}, {"R1", "R"}, {"R2", "R"}}));
  const std::string blanks(9, ' ');  // a number stands right-aligned in its 11 characters
  EXPECT_EQ(ByKey(aulat, "DEPCENTRO", "MAXALUM"),
            (std::map<std::string, std::string>{{"R0", ""}, {"R1", blanks + "20"}, {"R2", blanks + "21"}}));
  EXPECT_EQ(ByKey(grupost, "CLAVE", "TURNO"),
            (std::map<std::string, std::string>{{"G0", ""}, {"G1", "G"}, {"G2", "G"}}));
  EXPECT_EQ(Column(Read(folder.path(), kCursost), "TURNO"), (std::vector<std::string>{"C"}));
  const DbfTable asigt = Read(folder.path(), kAsigt);
  ASSERT_EQ(asigt.RecordCount(), 9u);  // three subjects, three groups
  size_t carried = 0;
  for (size_t r = 0; r < asigt.RecordCount(); ++r) {
    const auto it = assigned.find({Cell(asigt, r, "CLAVE"), Cell(asigt, r, "CGRUP")});
    EXPECT_EQ(Cell(asigt, r, "CPROF"), it == assigned.end() ? "" : it->second) << "ASIGT row " << r + 1;
    EXPECT_EQ(Cell(asigt, r, "NCONEX").empty(), it == assigned.end()) << "ASIGT row " << r + 1;
    carried += it != assigned.end();
  }
  EXPECT_EQ(carried, assigned.size());

  // What could not be matched: the teacher gone, with its department.
  EXPECT_EQ(NoticesOf(result, NoticeKind::kNoConservado),
            (std::vector<std::string>{"PROFT, entrada 3, X_EMPLEADO «P3»: ninguna entrada del nuevo documento tiene "
                                      "esa clave: sus datos de Tavoleno (DEPART) no pasan a la nueva tabla"}));
  // Nothing filled is blanked now.
  EXPECT_EQ(NoticesOf(result, NoticeKind::kDatoDeTavoleno), std::vector<std::string>{});
}

// A code that two rows of the replaced set hold (edited by hand) is kept by
// the first only; the second entry gets a new code, and the report says so.
TEST(ExportarConservar, ACodeHeldTwiceIsKeptOnceAndListed) {
  test::TempFolder folder;
  Export(Before(), folder.path(), false);
  Edit(folder.path(), kProft, [](DbfTable& t) { t.SetText(1, t.FieldIndex("ABREV"), "GIL"); });

  const ExportResult result = Export(Before(), folder.path(), true);
  EXPECT_EQ(ByKey(Read(folder.path(), kProft), "X_EMPLEADO", "ABREV"),
            (std::map<std::string, std::string>{{"P1", "GIL"}, {"P2", "GIL1"}, {"P3", "PAZ"}}));
  EXPECT_EQ(NoticesOf(result, NoticeKind::kNoConservado),
            (std::vector<std::string>{"PROFT, entrada 2, ABREV «GIL»: otra fila de la tabla sustituida ya tiene ese "
                                      "código: la entrada recibe un código nuevo"}));
}

// Without --conservar the tables are what the document alone gives: the
// codes shift with the inserted entries and Tavoleno's fields are blank.
TEST(ExportarConservar, WithoutItTheTablesAreTheDocumentsAlone) {
  test::TempFolder folder, fresh;
  Export(Before(), folder.path(), false);
  FillByKey(folder.path(), kProft, "DEPART", "X_EMPLEADO", "Dep ");
  const ExportResult result = Export(After(), folder.path(), false);
  Export(After(), fresh.path(), false);
  for (const std::string_view t : WorkingTableNames()) {
    const DbfTable got = Read(folder.path(), t), want = Read(fresh.path(), t);
    EXPECT_TRUE(got.RecordBytes() == want.RecordBytes()) << t;
  }
  EXPECT_EQ(Column(Read(folder.path(), kProft), "ABREV"), (std::vector<std::string>{"GIL", "GIL1", "GIL2"}));
  EXPECT_EQ(NoticesOf(result, NoticeKind::kNoConservado), std::vector<std::string>{});
}

// The window's question: asked only when the set to be replaced holds
// values the new tables blank, under the lock of the commit and before
// anything changes; "yes" gives the tables --conservar gives, "no" the plain
// ones.
TEST(ExportarConservar, TheQuestionComesOnlyForBlankedValuesAndDecidesTheCarryOver) {
  std::vector<std::vector<BlankedField>> asked;
  bool answer = false;
  std::string folder_asked;
  const ExportOptions ask{.ask_conservar = [&](const std::vector<BlankedField>& blanked) {
    asked.push_back(blanked);
    // Nothing has changed yet: the filled values are still there...
    EXPECT_EQ(Column(Read(folder_asked, kProft), "DEPART"), (std::vector<std::string>{"Dep P1", "Dep P2", "Dep P3"}));
    // ...and the folder is held: another converter finds it in use.
    SetFolderLockWaitForTesting(std::chrono::milliseconds(0));
    const std::optional<Error> busy = testing::ErrorOf([&] { WorkingFolderLock other(folder_asked); });
    EXPECT_TRUE(busy && busy->kind() == ErrorKind::kInUse);
    SetFolderLockWaitForTesting(std::chrono::seconds(5));
    return answer;
  }};

  // No set yet, and a set without Tavoleno's values: no question.
  test::TempFolder asked_folder;
  folder_asked = asked_folder.path();
  Export(Before(), asked_folder.path(), ask);
  Export(Before(), asked_folder.path(), ask);
  EXPECT_TRUE(asked.empty());

  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Sí" : "No");
    test::TempFolder told;  // the same export told --conservar, or not
    for (const std::string& f : {asked_folder.path(), told.path()}) {
      Export(Before(), f, false);
      FillByKey(f, kProft, "DEPART", "X_EMPLEADO", "Dep ");
      Edit(f, kAulat, [](DbfTable& t) { t.SetText(0, t.FieldIndex("EDIFICIO"), "Norte"); });
    }
    asked.clear();
    answer = yes;
    const ExportResult result = Export(After(), asked_folder.path(), ask);
    const ExportResult want = Export(After(), told.path(), yes);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<BlankedField>{{"PROFT", "DEPART", 3}, {"AULAT", "EDIFICIO", 1}}));
    for (const std::string_view t : WorkingTableNames())
      EXPECT_TRUE(Read(asked_folder.path(), t).RecordBytes() == Read(told.path(), t).RecordBytes()) << t;
    EXPECT_EQ(NoticesOf(result, NoticeKind::kNoConservado), NoticesOf(want, NoticeKind::kNoConservado));
    EXPECT_EQ(NoticesOf(result, NoticeKind::kDatoDeTavoleno), NoticesOf(want, NoticeKind::kDatoDeTavoleno));
    EXPECT_FALSE(result.copia.empty());
  }
}

}  // namespace
}  // namespace tvs
