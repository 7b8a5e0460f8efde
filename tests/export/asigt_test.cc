// CrearAsignaciones: the teaching assignments ASIGT, from MATERIAS and the
// GRUPOST and ASIGNOMT rows built earlier in the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "export/builders.h"
#include "export/export_run.h"
#include "platform/error.h"
#include "export/sauce_document.h"
#include "sauce_doc_helpers.h"
#include "working/copies.h"
#include "working/working_set.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

using test::BuildHarness;
using test::Cell;
using test::Column;
using test::Rows;
using test::SauceEntry;
using test::SauceList;
using Table = std::vector<std::vector<std::string>>;

// ASIGT columns compared row by row. HORAS is read apart as an integer, and CPROF, CAULA, TURNO
// and NCONEX are checked to stay blank.
const std::vector<std::string_view> kRowFields = {"CASIG", "CGRUP", "NIVEL", "CURSO", "GRUPO",
                                                  "SESIONES", "CLAVE", "CLAVECURSO", "CTAREA"};

// Runs the builders ASIGT depends on, then CrearAsignaciones.
void BuildAll(BuildHarness& h) {
  // CrearAsignaciones reads the ASIGNOMT and GRUPOST rows, so the catalogue and groups must be
  // built first, and CrearTareas must follow CrearAsignaturas.
  CrearAsignaturas(h.ctx());
  CrearTareas(h.ctx());
  CrearCursosGrupos(h.ctx());
  CrearAsignaciones(h.ctx());
}

// Returns the message of the Error thrown by run, or the marker text when nothing is thrown;
// exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

// HORAS values of every ASIGT record, in record order.
std::vector<long long> Hours(const DbfTable& asigt) {
  std::vector<long long> out;
  const size_t f = asigt.FieldIndex("HORAS");
  for (size_t r = 0; r < asigt.RecordCount(); ++r) out.push_back(asigt.Integer(r, f));
  return out;
}

// One time frame with one interval, which the slot builder needs.
const std::vector<SauceList> kOneFrame = {
    {"JORNADAS", {{"J1", "Jornada", "x"}}},
    {"INTERVALOS", {{"I1", "Primera", "8:00", "9:00", "1", "J1"}},
     {"CODIGO_SAUCE", "NOMBRE", "INICIO", "FIN", "ORDEN", "CLAVE_JORNADA"}},
};

// One course C with one group 1A; the subjects given.
std::vector<SauceList> OneGroup(const std::vector<SauceEntry>& materias) {
  // Course C has level ESO and course number 1. A subject gets a row only when its fourth value is
  // C; its fifth value is its minutes.
  return {{"MATERIAS", materias},
          {"CURSOS", {{"C", "Curso C", "x", "ESO", "1"}}},
          {"GRUPOS", {{"G1", "1A", "C"}}}};
}

// HORAS is the minutes divided by 60 and rounded up, at least 1: 61 gives 2, while 0, negatives
// and empty give 1. SESIONES writes one 1 per hour up to 13. Above 13, the hours beyond 13 come
// first as a decimal number, then thirteen 1s, so 900 minutes are 15 hours and give 2 followed by
// thirteen 1s.
TEST(CrearAsignaciones, HoursAndSessionsFromTheMinutes) {
  // Thirteen 1s, the fixed tail of every pattern above 13 hours.
  const std::string t13(13, '1');
  const struct {
    std::string minutes;
    long long hours;
    std::string sessions;
  } cases[] = {
      {"90", 2, "11"},
      {"60", 1, "1"},
      {"61", 2, "11"},
      {"59", 1, "1"},
      {"1", 1, "1"},
      {"0", 1, "1"},
      {"-30", 1, "1"},
      {"-90", 1, "1"},
      {"", 1, "1"},
      {"+5", 1, "1"},
      {"+120", 2, "11"},
      {"007", 1, "1"},
      {"720", 12, std::string(12, '1')},
      {"780", 13, t13},
      {"781", 14, "1" + t13},
      {"840", 14, "1" + t13},
      {"900", 15, "2" + t13},
      {"1380", 23, "10" + t13},
      {"1321", 23, "10" + t13},
      {"60000", 1000, "987" + t13},
      // Beyond any timetable: the minutes saturate at 10^12 and the pattern
      // is cut to the field's 20 characters.
      {"99999999999999999999999999", 16666666667, "16666666654111111111"},
      {"-99999999999999999999999999", 1, "1"},
  };
  std::vector<SauceEntry> materias;
  // Each subject has its own long code, so the catalogue skips none and row i comes from case i.
  // All of them name course C.
  for (size_t i = 0; i < std::size(cases); ++i)
    materias.push_back({"K" + std::to_string(i), "Materia", "M" + std::to_string(i), "C", cases[i].minutes});
  BuildHarness h(OneGroup(materias));
  BuildAll(h);
  const DbfTable& asigt = h.Table(kAsigt);
  // Checked first so that the indexed checks below never read past the records.
  ASSERT_EQ(asigt.RecordCount(), std::size(cases));
  const auto hours = Hours(asigt);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("minutes " + cases[i].minutes);
    EXPECT_EQ(hours[i], cases[i].hours);
    EXPECT_EQ(Cell(asigt, i, "SESIONES"), cases[i].sessions);
    // CLAVE is the subject's own code, which ties each row back to its case.
    EXPECT_EQ(Cell(asigt, i, "CLAVE"), "K" + std::to_string(i));
  }
}

TEST(CrearAsignaciones, MinutesThatAreNoWholeNumberEndTheBuild) {
  // Decimals, units, inner blanks, lone signs, exponents, hexadecimal and doubled or trailing
  // signs are all rejected, while a sign followed by digits, as +5 above, is accepted.
  const std::string bad[] = {"90.5", "1h", "9 0", "+", "-", "1e3", "0x10", "--5", "5-", "noventa ñ"};
  for (const auto& minutes : bad) {
    SCOPED_TRACE(minutes);
    BuildHarness h(OneGroup({{"K1", "A", "A", "C", "60"}, {"K2", "B", "B", "C", "120"},
                             {"K3", "Mal", "MAL", "C", minutes}, {"K4", "D", "D", "C", "60"}}));
    CrearAsignaturas(h.ctx());
    CrearTareas(h.ctx());
    CrearCursosGrupos(h.ctx());
    // The message quotes the minutes as written and names the entry's 1-based place in MATERIAS,
    // here 3. The valid entries before it do not hide the failure.
    EXPECT_EQ(ErrorOf([&] { CrearAsignaciones(h.ctx()); }),
              "Los minutos «" + minutes + "» de la entrada 3 de la lista MATERIAS no son un número entero");
  }
}

TEST(CrearAsignaciones, MinutesOfASubjectWithoutGroupsAreNotRead) {
  // Course OTRO has no groups, so K1 yields no rows and its minutes, which would end the build,
  // are never parsed; only K2 appears.
  BuildHarness h(OneGroup({{"K1", "A", "A", "OTRO", "90.5"}, {"K2", "B", "B", "C", "120"}}));
  BuildAll(h);
  EXPECT_EQ(Column(h.Table(kAsigt), "CLAVE"), (std::vector<std::string>{"K2"}));
}

TEST(CrearAsignaciones, OneRowPerGroupOfTheSubjectsCourse) {
  const std::vector<SauceList> lists = {
      {"CURSOS", {{"C1", "Primero", "x", "ESO", "1"}, {"C2", "Segundo", "x", "BACH", "2"},
                  {"CLAVEDE13CARS", "Larga", "x", "LAR", "9"}}},
      {"GRUPOS", {{"G1", "1A", "C1"}, {"G2", "2A", "C2"}, {"G3", "1B", "C1"}, {"G4", "1A", "C1"},
                  {"G5", "9A", "CLAVEDE13CARS"}, {"G6", "XA", ""}, {"G7", "YB"}}},
      {"MATERIAS",
       {{"K1", "Lengua", "LENGUA", "C1", "120"},
        {"K2", "Historia", "HISTORIA", "C2", "60"},
        {"K3", "Nada", "NADA", "c1", "60"},                      // letter case counts
        {"K4", "Larga", "LARGA", "CLAVEDE13CARS", "60"},         // longer than the stored key
        {"K5", "Cortada", "CORTADA", "CLAVEDE13CAR", "60"},      // the stored key
        {"K6", "Sin curso", "SINCURSO", "", "60"},               // groups without a course key
        {"K7", "Dos salidas"},                                   // no course key, no minutes
        {"K2", "Historia", "HISTORIA", "C2", "60"},              // repeated: rows again
        {"K8", "Naturales", "CIENCIASNATURALES2", "C2", "60"}}}, // CASIG is the cut code
  };
  // Rows follow MATERIAS order, and GRUPOS order within each subject. Group course keys are kept
  // to 12 characters, so K5's cut key matches G5 while K4's full key matches nothing. An empty
  // course key, as with K6 or the two-salida K7, matches the groups whose key is empty or absent.
  BuildHarness h(lists);
  BuildAll(h);
  // G4's short name repeats G1's, so its code is 1A1.
  const Table want = {
      {"LENGUA", "1A", "ESO", "1", "A", "11", "K1", "C1", ""},
      {"LENGUA", "1B", "ESO", "1", "B", "11", "K1", "C1", ""},
      {"LENGUA", "1A1", "ESO", "1", "A", "11", "K1", "C1", ""},
      {"HISTORIA", "2A", "BACH", "2", "A", "1", "K2", "C2", ""},
      {"CORTADA", "9A", "", "", "A", "1", "K5", "CLAVEDE13CAR", ""},  // G5 found no course row
      {"SINCURSO", "XA", "", "", "A", "1", "K6", "", ""},
      {"SINCURSO", "YB", "", "", "B", "1", "K6", "", ""},
      {"", "XA", "", "", "A", "1", "K7", "", ""},
      {"", "YB", "", "", "B", "1", "K7", "", ""},
      {"HISTORIA", "2A", "BACH", "2", "A", "1", "K2", "C2", ""},
      {"CIENCIASNA", "2A", "BACH", "2", "A", "1", "K8", "C2", ""},
  };
  const DbfTable& asigt = h.Table(kAsigt);
  EXPECT_EQ(Rows(asigt, kRowFields), want);
  // Columns that no list fills stay blank in every row.
  for (std::string_view blank : {"CPROF", "CAULA", "TURNO", "NCONEX"})
    EXPECT_EQ(Column(asigt, blank), std::vector<std::string>(want.size(), "")) << blank;
}

// In these cases a name containing guard, in any letter case, picks task 281 and one containing
// biblioteca picks 286, even alongside guard; any other name picks 156, and Gu ardia matches
// nothing. CTAREA is the COD of the catalogue task row with that task code.
TEST(CrearAsignaciones, TaskCodeFromTheSubjectName) {
  const struct {
    std::string name, ctarea;
  } cases[] = {
      {"Matemáticas", "DOCENCIA"},
      {"Guardia de recreo", "GUARDIA"},
      {"GUARDIAS", "GUARDIA"},
      {"guardia", "GUARDIA"},
      {"Guardería", "GUARDIA"},
      {"Biblioteca", "BIBLIOTECA"},
      {"Guardia de biblioteca", "BIBLIOTECA"},
      {"Biblioteca y guardia", "BIBLIOTECA"},
      {"Gu ardia", "DOCENCIA"},
  };
  std::vector<SauceEntry> materias;
  for (size_t i = 0; i < std::size(cases); ++i)
    materias.push_back({"K" + std::to_string(i), cases[i].name, "S" + std::to_string(i), "C", "60"});
  std::vector<SauceList> lists = OneGroup(materias);
  // Two task rows carry 281: the first one's COD serves.
  lists.push_back({"TAREAS", {{"156", "Docencia", "DOCENCIA"}, {"281", "Guardia", "GUARDIA"},
                              {"281", "Guardia 2", "GUARDIA2"}, {"286", "Biblioteca", "BIBLIOTECA"}}});
  BuildHarness h(lists);
  BuildAll(h);
  const auto ctarea = Column(h.Table(kAsigt), "CTAREA");
  ASSERT_EQ(ctarea.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(ctarea[i], cases[i].ctarea);
  }
}

// CTAREA takes the task's COD after numbering, not its long code, and stays blank when no task row
// has the chosen code.
TEST(CrearAsignaciones, TaskCodeIsTheTaskRowsShortCodeOrBlank) {
  // The task DOCENCIA1234 meets the subject code DOCENCIA12 and is numbered;
  // there is no task 286.
  std::vector<SauceList> lists = OneGroup({{"K1", "Docencia", "DOCENCIA12", "C", "60"},
                                           {"K2", "Biblioteca", "BIB", "C", "60"}});
  lists.push_back({"TAREAS", {{"156", "Docencia", "DOCENCIA1234"}}});
  BuildHarness h(lists);
  BuildAll(h);
  EXPECT_EQ(Column(h.Table(kAsigt), "CTAREA"), (std::vector<std::string>{"DOCENCIA11", ""}));
}

// Subjects with no groups, or groups with no subjects: either way ASIGT gets no rows and no error
// is raised.
TEST(CrearAsignaciones, NoSubjectsOrNoGroupsGiveNoRows) {
  const std::vector<SauceList> docs[] = {
      {{"CURSOS", {{"C", "Curso", "x", "N", "1"}}}, {"GRUPOS", {{"G", "1A", "C"}}}},
      {{"MATERIAS", {{"K", "Lengua", "LEN", "C", "60"}}}},
  };
  for (const auto& lists : docs) {
    BuildHarness h(lists);
    BuildAll(h);
    EXPECT_EQ(h.Table(kAsigt).RecordCount(), 0u);
  }
}

// A working set written by a good document, then an export of a document
// whose minutes fail in CrearAsignaciones: the folder must be exactly as it
// was, since the earlier builders' tables are only in memory.
TEST(CrearAsignaciones, AFailureLeavesTheWorkingFolderAsItWas) {
  // Runs a whole export through ExportDocument with a FakeChooser, adding the frame lists every
  // document needs.
  const auto Export = [](const std::vector<SauceList>& lists, const std::string& folder) {
    SauceDocument doc;
    std::vector<SauceList> all = lists;
    all.insert(all.end(), kOneFrame.begin(), kOneFrame.end());
    doc.LoadFromMemory(test::SauceDoc(all), "prueba.xml");
    test::FakeChooser chooser;
    ExportDocument(doc, "prueba.xml", folder, chooser);
  };
  std::vector<SauceList> good = OneGroup({{"K1", "Lengua", "LEN", "C", "120"}});
  good.push_back({"PROFESORES", {{"1", "2020", "Ana", "ANA"}}});
  good.push_back({"AULAS", {{"1", "Aula", "A1"}}});
  // Different teachers and rooms from the good document, so any table written before the failure
  // would show up as a changed file.
  std::vector<SauceList> bad = OneGroup({{"K1", "Física", "FIS", "C", "60"}, {"K2", "Química", "QUI", "C", "90.5"}});
  bad.push_back({"PROFESORES", {{"2", "2021", "Luis", "LUIS"}}});
  bad.push_back({"AULAS", {{"2", "Laboratorio", "LAB"}}});
  const std::string message = "Los minutos «90.5» de la entrada 2 de la lista MATERIAS no son un número entero";

  test::TempFolder folder;
  Export(good, folder.path());
  // File-by-file snapshot of the folder after the good export, compared in full after the failed
  // one.
  const auto before = test::FolderContents(folder.path());
  // and the folder's lock file and the record of the export
  ASSERT_EQ(before.size(), WorkingTableNames().size() + 2);
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& f) { return f.first == kLockFileName; }));
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& f) { return f.first == kExportRecordName; }));
  // The whole export fails with the builder's own message and leaves every file as it was, the
  // lock file and the export record included.
  EXPECT_EQ(ErrorOf([&] { Export(bad, folder.path()); }), message);
  EXPECT_EQ(test::FolderContents(folder.path()), before);

  // Into an empty folder, a failed export writes nothing at all, not even the lock file.
  test::TempFolder empty;
  EXPECT_EQ(ErrorOf([&] { Export(bad, empty.path()); }), message);
  EXPECT_TRUE(test::FolderContents(empty.path()).empty());
}

}  // namespace
}  // namespace tvs
