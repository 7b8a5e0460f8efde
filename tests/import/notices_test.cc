// The notices of the import: a solution table that raises each kind the
// import notes, with the report expected line by line, and one that raises
// none; the document written is the same either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "import/import_run.h"
#include "import/import_test_helpers.h"
#include "support/test_system.h"
#include "working/notices.h"
#include "support/csv_rows.h"
#include "support/error_of.h"

namespace tvs {
namespace {

using testing::Lesson;
using testing::Row;
using testing::SolucRecord;
using testing::With;

// One teacher, group, course, subject, task, slot and room.
std::map<std::string, std::vector<Row>> Tables() {
  // Every look-up of Lesson() finds exactly one row here, because DIASHORAST holds DIHO "25" with
  // MARCO "0" for day 2, hour 5. Changing one field of Lesson() then gives exactly one missing
  // value.
  return {
      {"PROFT", {{{"ABREV", "P1"}, {"X_EMPLEADO", "E001"}, {"F_TOMAPOS", "2020-09-01"}}}},
      {"GRUPOST", {{{"ABREV", "1A"}, {"CLAVE", "G1A"}, {"CLAVECURSO", "C1"}}}},
      {"CURSOST", {{{"CLAVE", "C1"}}}},
      {"ASIGT", {{{"CASIG", "MAT"}, {"CGRUP", "1A"}, {"CLAVE", "M100"}}}},
      {"ASIGNOMT", {{{"COD", "T1"}, {"CODTAREA", "156"}}}},
      {"ASIGNOMT2", {{{"COD", "MAT"}, {"CLAVECURSO", "C1"}, {"ALECTIVA", "S"}, {"MATERIA", "M100"}}}},
      {"DIASHORAST", {{{"DIHO", "25"}, {"MARCO", "0"}, {"DIA", "2"}, {"CODDIHO", "T25"}}}},
      {"AULAT", {{{"ABREV", "A1"}, {"DEPCENTRO", "D1"}}}},
  };
}

// Each test gets its own temporary folder. Run writes the given working tables, SOLUC and a
// minimal document into it, then imports.
class ImportNoticesTest : public ::testing::Test {
 protected:
  ImportSummary Run(const std::vector<SolucRecord>& soluc,
                    const std::map<std::string, std::vector<Row>>& tables = Tables()) {
    // Each table gets its default file name and the export's full field list.
    for (const auto& [name, rows] : tables) testing::WriteWorkingTable(folder_.path(), name, rows);
    testing::WriteSoluc(folder_.path(), soluc);
    const std::string xml = folder_.File("HORARIO.XML");
    testing::WriteFile(xml, testing::SauceDocument());
    return ImportRun(xml, folder_.path());
  }
  testing::TempFolder folder_;
};

TEST_F(ImportNoticesTest, EachKindIsReportedWithTeacherAndLesson) {
  // The numbers in the comments are SOLUC record numbers, which the report prints in its entrada
  // column. Sessions count only the written lessons of the teacher.
  const std::vector<SolucRecord> soluc = {
      Lesson(),                                        // 1: lesson 1, all found
      With(Lesson(), &SolucRecord::dia, "0"),          // 2: passed over
      With(Lesson(), &SolucRecord::prof, "P9"),        // 3: unknown teacher
      With(Lesson(), &SolucRecord::tarea, "T9"),       // 4: lesson 2
      With(Lesson(), &SolucRecord::codgrupo, "9Z"),    // 5: lesson 3, group and subject
      With(Lesson(), &SolucRecord::asig, "XYZ"),       // 6: lesson 4
      With(Lesson(), &SolucRecord::hora, "7"),         // 7: lesson 5
      With(Lesson(), &SolucRecord::aula, "A9"),        // 8: lesson 6
      With(Lesson(), &SolucRecord::prof, "P9"),        // 9: unknown teacher again
      // 10: lesson 7, without group, subject or room: nothing looked for.
      With(With(With(Lesson(), &SolucRecord::aula, ""), &SolucRecord::codgrupo, ""), &SolucRecord::asig, ""),
  };
  // Of the ten records, two have an unknown teacher and one has day 0, leaving 7 lessons.
  const ImportSummary summary = Run(soluc);
  EXPECT_EQ(summary.lessons, 7u);
  // Lesson notices follow record order, and a record can raise several. Record 5's unknown group
  // also leaves no course, so the subject is missed too. The unknown teacher is reported once, at
  // its first record 3, with a count of its records, after the others. Record 10 raises nothing,
  // since blank codes are not looked up.
  const std::vector<std::string> expected = {
      "tipo;lista;entrada;campo;valor;detalle",
      "dia_cero;SOLUC;2;DIA;0;profesor «P1»: el registro no se escribe",
      "valor_no_encontrado;SOLUC;4;TAREA;T9;profesor «P1», sesión 2: ninguna fila de ASIGNOMT tiene ese COD: "
      "X_ACTIVIDAD lleva el código de SOLUC",
      "valor_no_encontrado;SOLUC;5;CODGRUPO;9Z;profesor «P1», sesión 3: ninguna fila de GRUPOST tiene esa "
      "ABREV: X_UNIDAD queda vacío",
      "valor_no_encontrado;SOLUC;5;ASIG;MAT;profesor «P1», sesión 3: ni ASIGT (con el grupo «9Z») ni "
      "ASIGNOMT2 (con su curso) tienen esa asignatura: X_MATERIAOMC queda vacío",
      "valor_no_encontrado;SOLUC;6;ASIG;XYZ;profesor «P1», sesión 4: ni ASIGT (con el grupo «1A») ni "
      "ASIGNOMT2 (con su curso) tienen esa asignatura: X_MATERIAOMC queda vacío",
      "valor_no_encontrado;SOLUC;7;HORA;7;profesor «P1», sesión 5: ninguna fila de DIASHORAST tiene DIHO «27» "
      "con MARCO «0»: N_DIASEMANA y X_TRAMO quedan vacíos",
      "valor_no_encontrado;SOLUC;8;AULA;A9;profesor «P1», sesión 6: ninguna fila de AULAT tiene esa ABREV: "
      "X_DEPCENTRO queda vacío",
      "profesor_desconocido;SOLUC;3;PROF;P9;2 registros de SOLUC con este profesor, que no está en PROFT: no "
      "se escriben",
  };
  // Compares up to the longer list and shows a missing line as "(none)", so an extra or missing
  // line is reported with its number.
  const std::vector<std::string> actual = testing::CsvFileRows(NoticesCsv(summary.notices));
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i)
    EXPECT_EQ(i < actual.size() ? actual[i] : "(none)", i < expected.size() ? expected[i] : "(none)")
        << "line " << i + 1;
}

// An empty SOLUC gives exactly one notice, with record 0 and empty field and value.
TEST_F(ImportNoticesTest, EmptySolucIsReported) {
  const ImportSummary summary = Run({});
  EXPECT_EQ(summary.lessons, 0u);
  const std::vector<Notice> expected = {
      {NoticeKind::kSolucVacia, "SOLUC", 0, "", "",
       "la tabla SOLUC no tiene registros: el documento no lleva ninguna sesión"}};
  EXPECT_EQ(summary.notices.listed(), expected) << NoticesCsv(summary.notices);
  EXPECT_EQ(summary.notices.size(), 1u);
}

TEST_F(ImportNoticesTest, FoundLessonsGiveNone) {
  // Hour "5.00" reaches the same slot as "5", so neither lesson raises a notice.
  const ImportSummary summary = Run({Lesson(), With(Lesson(), &SolucRecord::hora, "5.00")});
  EXPECT_EQ(summary.lessons, 2u);
  EXPECT_TRUE(summary.notices.empty()) << NoticesCsv(summary.notices);
}

// Two PROFT records of one code each get that code's lessons; what those
// lessons lack is the same for both and is noted once.
TEST_F(ImportNoticesTest, TeachersSharingACodeNoteEachRecordOnce) {
  // A second P1 record. The A9 lesson is written for both P1 records, which gives 2 lessons, but
  // its notice is listed once. The day-0 record is skipped and noted once.
  std::map<std::string, std::vector<Row>> tables = Tables();
  tables["PROFT"].push_back({{"ABREV", "P1"}, {"X_EMPLEADO", "E002"}, {"F_TOMAPOS", "2021-09-01"}});
  const ImportSummary summary =
      Run({With(Lesson(), &SolucRecord::aula, "A9"), With(Lesson(), &SolucRecord::dia, "0")}, tables);
  EXPECT_EQ(summary.lessons, 2u);
  EXPECT_EQ(summary.skipped_day_zero, 1u);
  EXPECT_EQ(testing::CsvFileRows(NoticesCsv(summary.notices)),
            (std::vector<std::string>{
                "tipo;lista;entrada;campo;valor;detalle",
                "valor_no_encontrado;SOLUC;1;AULA;A9;profesor «P1», sesión 1: ninguna fila de AULAT tiene esa "
                "ABREV: X_DEPCENTRO queda vacío",
                "dia_cero;SOLUC;2;DIA;0;profesor «P1»: el registro no se escribe",
            }));
}

// A district's lessons that all lack their room: every one counted, a
// bounded number listed, the rest counted by value.
TEST_F(ImportNoticesTest, ManyNoticesAreCountedAndListedUpToABound) {
  // n - 1 lessons lack room A9 and the last lacks B7. The first kListedPerKind A9 notices are
  // listed; the remaining 499 A9 notices and the one B7 notice are summed up in two lines with an
  // empty entrada.
  const size_t n = Notices::kListedPerKind + 500;
  std::vector<SolucRecord> soluc(n, With(Lesson(), &SolucRecord::aula, "A9"));
  soluc.back() = With(Lesson(), &SolucRecord::aula, "B7");
  const ImportSummary summary = Run(soluc);
  EXPECT_EQ(summary.lessons, n);
  EXPECT_EQ(summary.notices.size(), n);
  EXPECT_EQ(summary.notices.listed().size(), Notices::kListedPerKind);
  const std::vector<std::string> lines = testing::CsvFileRows(NoticesCsv(summary.notices));
  ASSERT_EQ(lines.size(), 1 + Notices::kListedPerKind + 2);
  EXPECT_EQ(lines[lines.size() - 2],
            "valor_no_encontrado;SOLUC;;AULA;A9;otros 499 avisos con este valor, que no se listan uno a uno");
  EXPECT_EQ(lines.back(), "valor_no_encontrado;SOLUC;;AULA;B7;otro aviso con este valor, que no se lista");
}

// Past the listed notices, a lesson's notices are counted by value, each
// value in the order first met, also when one lesson lacks several.
TEST_F(ImportNoticesTest, PastTheBoundEachValueIsCountedInTheOrderFirstMet) {
  // The listing is filled by A9 notices. Past the bound, each `lacking` lesson raises five
  // notices: its subject is missed because its group is. Values are summed in the order first met
  // there, so the five values of `lacking` come before A9.
  std::vector<SolucRecord> soluc(Notices::kListedPerKind, With(Lesson(), &SolucRecord::aula, "A9"));
  SolucRecord lacking = Lesson();
  lacking.tarea = "T9";
  lacking.codgrupo = "9Z";
  lacking.hora = "7";
  lacking.aula = "A8";
  soluc.push_back(lacking);
  soluc.push_back(With(Lesson(), &SolucRecord::aula, "A9"));
  soluc.push_back(lacking);
  const ImportSummary summary = Run(soluc);
  EXPECT_EQ(summary.lessons, soluc.size());
  const std::vector<std::string> lines = testing::CsvFileRows(NoticesCsv(summary.notices));
  ASSERT_EQ(lines.size(), 1 + Notices::kListedPerKind + 6);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
            (std::vector<std::string>{
                "valor_no_encontrado;SOLUC;;TAREA;T9;otros 2 avisos con este valor, que no se listan uno a uno",
                "valor_no_encontrado;SOLUC;;CODGRUPO;9Z;otros 2 avisos con este valor, que no se listan uno a uno",
                "valor_no_encontrado;SOLUC;;ASIG;MAT;otros 2 avisos con este valor, que no se listan uno a uno",
                "valor_no_encontrado;SOLUC;;HORA;7;otros 2 avisos con este valor, que no se listan uno a uno",
                "valor_no_encontrado;SOLUC;;AULA;A8;otros 2 avisos con este valor, que no se listan uno a uno",
                "valor_no_encontrado;SOLUC;;AULA;A9;otro aviso con este valor, que no se lista",
            }));
}

// A value the document cannot carry stops the run at its record however
// many lessons came before it.
TEST_F(ImportNoticesTest, PastTheBoundAControlCharacterStillStopsTheRun) {
  // The second AULAT row holds a control byte in DEPCENTRO, and only the last lesson reaches it,
  // after the listing bound. The run must still throw an Error naming the table, record, field and
  // byte.
  std::map<std::string, std::vector<Row>> tables = Tables();
  tables["AULAT"].push_back({{"ABREV", "A2"}, {"DEPCENTRO", "D\x01"}});
  std::vector<SolucRecord> soluc(Notices::kListedPerKind + 1, With(Lesson(), &SolucRecord::aula, "A9"));
  soluc.push_back(With(Lesson(), &SolucRecord::aula, "A2"));
  const std::optional<Error> e = testing::ErrorOf([&] { Run(soluc, tables); });
  ASSERT_TRUE(e);
  for (const char* part : {"AULAT, registro 2, campo DEPCENTRO", "0x01"})
    EXPECT_NE(std::string(e->what()).find(part), std::string::npos) << e->what();
}

}  // namespace
}  // namespace tvs
