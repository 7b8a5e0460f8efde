/*
 * Tests for ImportRun, which reads SOLUC and eight working tables from a folder, converts each
 * SOLUC record through look-ups in those tables, and writes a copy of a HORARIO.XML document under
 * a "ResultadoVelmar" name with its SALIDAS section filled in. The ImportRunTest fixture writes
 * the document in SetUp and keeps the working tables in tables_; a test edits tables_ first, then
 * writes them with SOLUC through WriteAll or WriteTables, then calls Run, and reads the result
 * back with ReadOutputFile. The conversion cases pair each record with the six values its lesson
 * must carry, indexed by the k* constants.
 */
#include "import/import_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "import/import_test_helpers.h"
#include "formats/dbf.h"
#include "platform/error.h"
#include "os_file.h"
#include "formats/xml_document.h"
#include "support/error_of.h"
#include "working/working_set.h"
#include "working/working_tables.h"
#include "support/test_system.h"

namespace tvs {
namespace {

using testing::Lesson;
using testing::Row;
using testing::SolucLayout;
using testing::SolucRecord;
using testing::With;
using Values = std::array<std::string, 6>;

// Working tables in which every look-up has a first match and a later one
// that must lose, a row that matches only when letter case is ignored, and
// rows for each fallback of the conversion.
std::map<std::string, std::vector<Row>> BaseTables() {
  // Every key that a look-up can hit twice has a first row that must win and a later one that must
  // lose: T1 gives 156, not 999; GRUPOST 1A gives G1A, not GDUP; ASIGT MAT/1A gives M100, not
  // MDUP; slot 25 mark 0 gives T25, not TDUP; room A1 gives D1, not DDUP. Rows with blank keys or
  // values, a lower-case "t2", "Pe\xF1" "a" in single-byte Windows-1252, and a department holding
  // markup characters each back one of the conversion cases.
  return {
      {"PROFT",
       {{{"ABREV", "P1"}, {"X_EMPLEADO", "E001"}, {"F_TOMAPOS", "2020-09-01"}},
        {{"ABREV", "P2"}, {"X_EMPLEADO", "E002"}, {"F_TOMAPOS", "F002"}},
        {{"ABREV", "P3"}, {"X_EMPLEADO", "Pe\xF1" "a"}, {"F_TOMAPOS", "F003"}},
        {{"ABREV", "P4"}, {"X_EMPLEADO", "E004"}, {"F_TOMAPOS", ""}}}},
      {"GRUPOST",
       {{{"ABREV", "1A"}, {"CLAVE", "G1A"}, {"CLAVECURSO", "C1ESO"}},
        {{"ABREV", "1A"}, {"CLAVE", "GDUP"}, {"CLAVECURSO", "CDUP"}},
        {{"ABREV", "2B"}, {"CLAVE", "G2B"}, {"CLAVECURSO", "C2ESO"}}}},
      {"CURSOST", {{{"CLAVE", "C1ESO"}}, {{"CLAVE", "C2ESO"}}}},
      {"ASIGT",
       {{{"CASIG", "MAT"}, {"CGRUP", "1A"}, {"CLAVE", "M100"}},
        {{"CASIG", "MAT"}, {"CGRUP", "1A"}, {"CLAVE", "MDUP"}},
        {{"CASIG", "LEN"}, {"CGRUP", "1A"}, {"CLAVE", ""}},
        {{"CASIG", "MAT"}, {"CGRUP", "2B"}, {"CLAVE", "M200"}},
        {{"CASIG", "REL"}, {"CGRUP", "2B"}, {"CLAVE", "R-ASIGT"}}}},
      {"ASIGNOMT",
       {{{"COD", "T1"}, {"CODTAREA", "156"}},
        {{"COD", "T1"}, {"CODTAREA", "999"}},
        {{"COD", "MAT"}, {"CODTAREA", ""}},
        {{"COD", "t2"}, {"CODTAREA", "LOWER"}}}},
      {"ASIGNOMT2",
       {{{"COD", "MAT"}, {"CLAVECURSO", "C1ESO"}, {"ALECTIVA", "S"}, {"MATERIA", "WRONG"}},
        {{"COD", "LEN"}, {"CLAVECURSO", "C2ESO"}, {"ALECTIVA", "S"}, {"MATERIA", "L-C2"}},
        {{"COD", "LEN"}, {"CLAVECURSO", "C1ESO"}, {"ALECTIVA", ""}, {"MATERIA", "L100"}},
        {{"COD", "LEN"}, {"CLAVECURSO", "C1ESO"}, {"ALECTIVA", "S"}, {"MATERIA", "L-LATE"}},
        {{"COD", "REL"}, {"CLAVECURSO", "C1ESO"}, {"ALECTIVA", "S"}, {"MATERIA", "R100"}},
        {{"COD", "REL"}, {"CLAVECURSO", "C1ESO"}, {"ALECTIVA", "N"}, {"MATERIA", "RDUP"}},
        {{"COD", "ING"}, {"CLAVECURSO", ""}, {"ALECTIVA", "S"}, {"MATERIA", "I-NOGRP"}}}},
      {"DIASHORAST",
       {{{"DIHO", "25"}, {"MARCO", "0"}, {"DIA", "2"}, {"CODDIHO", "T25"}},
        {{"DIHO", "25"}, {"MARCO", "0"}, {"DIA", "9"}, {"CODDIHO", "TDUP"}},
        {{"DIHO", "25"}, {"MARCO", "1"}, {"DIA", "2"}, {"CODDIHO", "T25M1"}},
        {{"DIHO", "110"}, {"MARCO", "0"}, {"DIA", "1"}, {"CODDIHO", "T110"}},
        {{"DIHO", "31"}, {"MARCO", ""}, {"DIA", "3"}, {"CODDIHO", "T31B"}},
        {{"DIHO", "20"}, {"MARCO", "0"}, {"DIA", "2"}, {"CODDIHO", "T20"}}}},
      {"AULAT",
       {{{"ABREV", "A1"}, {"DEPCENTRO", "D1"}},
        {{"ABREV", "A1"}, {"DEPCENTRO", "DDUP"}},
        {{"ABREV", "A2"}, {"DEPCENTRO", "A&B<C>"}}}},
  };
}

// Actividad, dia, tramo, depcentro, materia and unidad of a lesson whose look-ups all take their
// first match in BaseTables: task 156, day 2 and slot T25 from the DIASHORAST row for key 25 with
// mark 0, department D1, subject M100, and unit G1A.
const Values kBase = {"156", "2", "T25", "D1", "M100", "G1A"};

// Each test gets its own TempFolder, so tables, SOLUC and output never carry over between tests;
// within a test, a later WriteTables or Run overwrites what an earlier one left.
class ImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SOLUC comes from python-dbf, an independent writer, on Linux; from the
    // engine's own writer in the Windows build.
    xml_ = folder_.File("HORARIO.XML");
    // The expected output sits next to the input and carries the input's file name behind the
    // prefix; AnEarlierOutputAsInputGetsThePrefixTwice relies on this rule.
    output_ = folder_.File("ResultadoVelmarHORARIO.XML");
    testing::WriteFile(xml_, testing::SauceDocument());
    tables_ = BaseTables();
  }

  std::string Folder() const { return folder_.path(); }

  // Writes whatever tables_ holds at the time of the call, so a test's edits to tables_ must come
  // before it; a table removed from the map is simply not rewritten.
  void WriteTables() {
    for (const auto& [name, rows] : tables_) testing::WriteWorkingTable(Folder(), name, rows);
  }
  void WriteAll(const std::vector<SolucRecord>& soluc, const SolucLayout& layout = {}) {
    WriteTables();
    testing::WriteSoluc(Folder(), soluc, layout);
  }

  void UseAsSoluc(const std::string& file_name) {
    // Removed first: MinGW's copy_file does not overwrite, whatever it is told.
    std::filesystem::remove(folder_.File("SOLUC.DBF"));
    std::filesystem::copy_file(folder_.File(file_name), folder_.File("SOLUC.DBF"));
  }

  // Converts the fixture's document against the fixture's folder; a failure propagates as the
  // Error the import throws.
  ImportSummary Run() { return ImportRun(xml_, Folder()); }

  // Runs expecting a failure whose message holds every one of `parts`, and
  // checks that nothing was written. Returns the failure.
  std::optional<Error> ExpectFailure(const std::vector<std::string>& parts) {
    // ErrorOf yields an empty optional when the call returns normally, so a run that succeeds is
    // reported once here rather than once per part.
    const auto e = testing::ErrorOf([&] { Run(); });
    if (!e) ADD_FAILURE() << "the run did not fail";
    for (const std::string& part : parts) {
      // Stops before dereferencing an empty optional; the failure was already added above.
      if (!e) break;
      EXPECT_NE(std::string(e->what()).find(part), std::string::npos)
          << "message: " << e->what() << "\nlacks: " << part;
    }
    // A failing run must leave no partial output behind, whatever stage it failed at.
    EXPECT_FALSE(testing::Exists(output_));
    return e;
  }

  testing::TempFolder folder_;
  std::string xml_;
  std::string output_;
  // Keyed by table name; BaseTables fills it in SetUp and tests replace or append rows before
  // writing.
  std::map<std::string, std::vector<Row>> tables_;
};

// One lesson of the main conversion test: a label for SCOPED_TRACE, the SOLUC record, and the six
// values its lesson must carry.
struct ConversionCase {
  const char* name;
  SolucRecord record;
  Values want;
};

// Takes the array by value, so kBase is never changed; nested calls replace two slots, as in
// Replace(Replace(kBase, kMateria, "M200"), kUnidad, "G2B").
Values Replace(Values v, size_t index, std::string value) {
  v[index] = std::move(value);
  return v;
}

// Positions in Values, in the order the lesson values are compared by ReadOutputFile's result.
constexpr size_t kActividad = 0, kDia = 1, kTramo = 2, kDepcentro = 3, kMateria = 4, kUnidad = 5;

std::vector<ConversionCase> ConversionCases() {
  const SolucRecord base = Lesson();
  // Sets the three fields that make the slot key; DIA and HORA are joined into the DIHO key and
  // MARCO picks among rows with the same key.
  auto slot = [](SolucRecord r, std::string dia, std::string hora, std::string marco) {
    r.dia = std::move(dia);
    r.hora = std::move(hora);
    r.marco = std::move(marco);
    return r;
  };
  // The two values that come from the slot row: its DIA and its CODDIHO; both are empty when no
  // row matches.
  auto slot_values = [](std::string dia, std::string tramo) {
    return Replace(Replace(kBase, kDia, std::move(dia)), kTramo, std::move(tramo));
  };
  // Group 2B switches both the ASIGT row (MAT/2B gives M200) and the GRUPOST row (G2B).
  SolucRecord other_group = With(base, &SolucRecord::codgrupo, "2B");
  // Group 9Z is in no GRUPOST row, so there is no course: ING still finds I-NOGRP through its
  // ASIGNOMT2 row with blank CLAVECURSO, while LEN has only rows with a course and gives an empty
  // subject.
  SolucRecord unknown_group_ing = With(With(base, &SolucRecord::codgrupo, "9Z"), &SolucRecord::asig, "ING");
  SolucRecord unknown_group_len = With(With(base, &SolucRecord::codgrupo, "9Z"), &SolucRecord::asig, "LEN");
  // Traces for the less obvious cases: day 1 and hour 10 join to key 110, giving T110; hour 4.6
  // rounds to 5, so key 25 gives the base values; a blank hour reads 0, key 20, giving T20; day
  // 2.4 with hour 5 makes key "2.45", found nowhere, so dia and tramo are empty; MARCO "1XY"
  // counts as "1", giving T25M1. REL has no ASIGT row for 1A, so the first ASIGNOMT2 row for REL
  // and course C1ESO, elective, gives R100.
  return {
      {"every look-up takes its first match", base, kBase},
      {"assignment of another group", other_group,
       Replace(Replace(kBase, kMateria, "M200"), kUnidad, "G2B")},
      {"blank assignment key, course subject not elective: empty",
       With(base, &SolucRecord::asig, "LEN"), Replace(kBase, kMateria, "")},
      {"no assignment: the elective subject of the group's course",
       With(base, &SolucRecord::asig, "REL"), Replace(kBase, kMateria, "R100")},
      {"unknown group: empty unit, subject rows without course",
       unknown_group_ing, Replace(Replace(kBase, kMateria, "I-NOGRP"), kUnidad, "")},
      {"unknown group, subject only with courses: empty", unknown_group_len,
       Replace(Replace(kBase, kMateria, ""), kUnidad, "")},
      {"subject known nowhere", With(base, &SolucRecord::asig, "XYZ"), Replace(kBase, kMateria, "")},
      {"subject codes compare with letter case", With(base, &SolucRecord::asig, "Mat"),
       Replace(kBase, kMateria, "")},
      {"unknown task: the task code itself", With(base, &SolucRecord::tarea, "T9"),
       Replace(kBase, kActividad, "T9")},
      {"task codes compare with letter case", With(base, &SolucRecord::tarea, "T2"),
       Replace(kBase, kActividad, "T2")},
      {"task naming a subject row: its blank key", With(base, &SolucRecord::tarea, "MAT"),
       Replace(kBase, kActividad, "")},
      {"no task", With(base, &SolucRecord::tarea, ""), Replace(kBase, kActividad, "")},
      {"day 1, hour 10: slot 110", slot(base, "1", "10", "0"), slot_values("1", "T110")},
      {"only the first character of MARCO counts", slot(base, "2", "5", "1XY"),
       slot_values("2", "T25M1")},
      {"empty MARCO finds rows without a mark", slot(base, "3", "1", ""), slot_values("3", "T31B")},
      {"no slot row: both slot values empty", slot(base, "4", "4", "0"), slot_values("", "")},
      {"a fractional hour is rounded", slot(base, "2", "4.6", "0"), kBase},
      {"a blank hour reads 0", slot(base, "2", "", "0"), slot_values("2", "T20")},
      {"a fractional day keeps its fraction in the slot key", slot(base, "2.4", "5", "0"),
       slot_values("", "")},
      {"room codes compare with letter case", With(base, &SolucRecord::aula, "a1"),
       Replace(kBase, kDepcentro, "")},
      {"room key with markup characters", With(base, &SolucRecord::aula, "A2"),
       Replace(kBase, kDepcentro, "A&B<C>")},
      {"no room", With(base, &SolucRecord::aula, ""), Replace(kBase, kDepcentro, "")},
  };
}

// All lessons of one SOLUC go to one output, so this test also checks that skipped, deleted and
// unknown-teacher records in between change neither the lesson numbering nor the values of P1's
// lessons.
TEST_F(ImportRunTest, ConvertsEveryLessonByItsLookUps) {
  const auto cases = ConversionCases();
  SolucRecord day_zero = Lesson();
  day_zero.dia = "0";
  day_zero.aula = "ZZ";
  SolucRecord below_half = With(day_zero, &SolucRecord::dia, "0.4");
  SolucRecord blank_day = With(day_zero, &SolucRecord::dia, "");
  // A deleted record of a known teacher with a room no table holds; it must not appear among P1's
  // lessons.
  SolucRecord deleted = With(Lesson(), &SolucRecord::aula, "DEL");
  deleted.deleted = true;

  std::vector<SolucRecord> soluc;
  SolucRecord p9 = With(Lesson(), &SolucRecord::prof, "P9");
  soluc.push_back(p9);                                      // unknown teacher
  soluc.push_back(With(Lesson(), &SolucRecord::prof, "p1"));  // letter case: unknown
  // The records after case i sit between lessons i and i+1, so a skipped record that still
  // produced a lesson would shift every later TRAMO number and value.
  for (size_t i = 0; i < cases.size(); ++i) {
    soluc.push_back(cases[i].record);
    // Passed-over and deleted records between the lessons.
    if (i == 0) soluc.push_back(day_zero);
    if (i == 2) soluc.push_back(deleted);
    if (i == 3) soluc.push_back(below_half);
    if (i == 4) soluc.push_back(With(With(Lesson(), &SolucRecord::prof, "P4"), &SolucRecord::aula, "A2"));
    if (i == 5) soluc.push_back(With(day_zero, &SolucRecord::prof, "P3"));
    if (i == 6) soluc.push_back(With(With(Lesson(), &SolucRecord::prof, "P4"), &SolucRecord::tarea, "T9"));
    if (i == 7) soluc.push_back(With(blank_day, &SolucRecord::prof, "P3"));
    if (i == 8) soluc.push_back(With(deleted, &SolucRecord::prof, "P9"));
    if (i == 9) soluc.push_back(With(day_zero, &SolucRecord::prof, "P9"));
  }
  // A day-zero record as the very last record, after all of P1's lessons.
  soluc.push_back(day_zero);
  WriteAll(soluc);

  const ImportSummary summary = Run();
  EXPECT_EQ(summary.output_path, output_);
  EXPECT_EQ(summary.teachers, 4u);
  // P1 has one lesson per case and P4 has two: room A2 after case 4 and task T9 after case 6.
  EXPECT_EQ(summary.lessons, cases.size() + 2);
  // P1's day zero, its day 0.4, which rounds to 0, and the final day zero; P3's day zero and its
  // blank day, which reads 0.
  EXPECT_EQ(summary.skipped_day_zero, 5u);  // three of P1, two of P3
  EXPECT_EQ(summary.unknown_teacher, 3u);   // P9 twice (one deleted), p1

  const auto section = testing::ReadOutputFile(output_);
  // The third pair of the error block, REGISTROS RECUPERADOS, holds the number of teachers written
  // (4 here, 11 in the tenth-teacher test), not the number of lessons.
  EXPECT_EQ(section.error.at(2).second, "4");
  ASSERT_EQ(section.teachers.size(), 4u);
  const auto& p1 = section.teachers[0];
  EXPECT_EQ(p1.seq, "EMP_1");
  EXPECT_EQ(p1.x_empleado, "E001");
  EXPECT_EQ(p1.f_tomapos, "2020-09-01");
  ASSERT_EQ(p1.lessons.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(p1.lessons[i].seq, "TRAMO_" + std::to_string(i + 1));
    EXPECT_EQ(p1.lessons[i].values, cases[i].want);
  }

  // A teacher without records, and one with only passed-over records.
  EXPECT_EQ(section.teachers[1].seq, "EMP_2");
  EXPECT_TRUE(section.teachers[1].lessons.empty());
  EXPECT_EQ(section.teachers[2].seq, "EMP_3");
  // PROFT holds the byte F1 in Windows-1252; ReadOutputFile's value compares equal to the UTF-8
  // literal, so the byte went through as ñ.
  EXPECT_EQ(section.teachers[2].x_empleado, "Peña");
  EXPECT_TRUE(section.teachers[2].lessons.empty());
  // Lesson numbers start again for every teacher.
  const auto& p4 = section.teachers[3];
  EXPECT_EQ(p4.seq, "EMP_4");
  EXPECT_EQ(p4.f_tomapos, "");
  // P4's F_TOMAPOS is blank in PROFT and stays empty in the output.
  ASSERT_EQ(p4.lessons.size(), 2u);
  EXPECT_EQ(p4.lessons[0].seq, "TRAMO_1");
  EXPECT_EQ(p4.lessons[0].values, Replace(kBase, kDepcentro, "A&B<C>"));
  EXPECT_EQ(p4.lessons[1].seq, "TRAMO_2");
  EXPECT_EQ(p4.lessons[1].values, Replace(kBase, kActividad, "T9"));
}

// A SOLUC written in the DOS code page 850 (header mark 0x02), as a database
// engine set to a Spanish DOS language driver writes it: accented teacher,
// subject and room codes still find their working-table rows, which hold them
// in Windows-1252.
TEST_F(ImportRunTest, ReadsASolucInTheDosCodePageItDeclares) {
  // PROFT holds these codes in Windows-1252 bytes, while SOLUC below is written in code page 850,
  // where the same letters have other byte values; only decoding both sides lets the look-ups
  // match.
  tables_["PROFT"] = {{{"ABREV", "\xD1" "AN"}, {"X_EMPLEADO", "E-NAN"}},  // ÑAN
                      {{"ABREV", "J\xC9S"}, {"X_EMPLEADO", "E-JES"}},     // JÉS
                      {{"ABREV", "P1"}, {"X_EMPLEADO", "E001"}}};
  tables_["ASIGT"].push_back({{"CASIG", "M\xDAS"}, {"CGRUP", "1A"}, {"CLAVE", "M-MUS"}});   // MÚS
  tables_["AULAT"].push_back({{"ABREV", "\xC1U"}, {"DEPCENTRO", "D-AULA"}});            // ÁU
  const SolucRecord music = With(With(Lesson(), &SolucRecord::asig, "M\xDAS"), &SolucRecord::aula, "\xC1U");
  std::vector<SolucRecord> soluc;
  for (const char* prof : {"\xD1" "AN", "J\xC9S", "P1"}) {
    soluc.push_back(With(Lesson(), &SolucRecord::prof, prof));
    soluc.push_back(With(music, &SolucRecord::prof, prof));
  }
  SolucLayout layout;
  layout.codepage = "cp850";
  WriteAll(soluc, layout);
  // Byte 29 of a dBASE header is the language driver mark; checked so the test cannot pass on a
  // SOLUC written in another code page.
  ASSERT_EQ(testing::ReadBytes(folder_.File("SOLUC.DBF"))[29], '\x02') << "the fixture is marked code page 850";

  const ImportSummary summary = Run();
  // Six records, two per teacher; none may fall out as an unknown teacher.
  EXPECT_EQ(summary.lessons, soluc.size());
  EXPECT_EQ(summary.unknown_teacher, 0u);
  const auto section = testing::ReadOutputFile(output_);
  ASSERT_EQ(section.teachers.size(), 3u);
  for (const auto& teacher : section.teachers) {
    SCOPED_TRACE(teacher.x_empleado);
    ASSERT_EQ(teacher.lessons.size(), 2u);
    EXPECT_EQ(teacher.lessons[0].values, kBase);
    EXPECT_EQ(teacher.lessons[1].values, Replace(Replace(kBase, kMateria, "M-MUS"), kDepcentro, "D-AULA"));
  }
}

// Empty SOLUC.TAREA is matched like any other code: a row whose COD is empty wins over the
// fallback, which in BaseTables turns an empty task into an empty value.
TEST_F(ImportRunTest, EmptyTaskCodeFindsATaskRowWithEmptyCode) {
  tables_["ASIGNOMT"].push_back({{"COD", ""}, {"CODTAREA", "NOCODE"}});
  WriteAll({With(Lesson(), &SolucRecord::tarea, "")});
  Run();
  const auto section = testing::ReadOutputFile(output_);
  ASSERT_EQ(section.teachers.at(0).lessons.size(), 1u);
  EXPECT_EQ(section.teachers[0].lessons[0].values, Replace(kBase, kActividad, "NOCODE"));
}

TEST_F(ImportRunTest, TeachersSharingACodeEachListAllItsLessons) {
  tables_["PROFT"] = {{{"ABREV", "P1"}, {"X_EMPLEADO", "E1"}},
                      {{"ABREV", "P1"}, {"X_EMPLEADO", "E2"}},
                      {{"ABREV", "P2"}, {"X_EMPLEADO", "E3"}}};
  // The day-zero record is skipped for both P1 teachers; the other two records become lessons for
  // each of them.
  WriteAll({Lesson(), With(Lesson(), &SolucRecord::dia, "0"), With(Lesson(), &SolucRecord::aula, "A2")});

  const ImportSummary summary = Run();
  EXPECT_EQ(summary.teachers, 3u);
  EXPECT_EQ(summary.lessons, 4u);
  // Counted once per record, not once per teacher that shares the record's code.
  EXPECT_EQ(summary.skipped_day_zero, 1u);
  const auto section = testing::ReadOutputFile(output_);
  ASSERT_EQ(section.teachers.size(), 3u);
  for (size_t t : {0u, 1u}) {
    SCOPED_TRACE(t);
    ASSERT_EQ(section.teachers[t].lessons.size(), 2u);
    EXPECT_EQ(section.teachers[t].lessons[0].values, kBase);
    EXPECT_EQ(section.teachers[t].lessons[1].values[kDepcentro], "A&B<C>");
  }
  EXPECT_EQ(section.teachers[1].x_empleado, "E2");
  EXPECT_TRUE(section.teachers[2].lessons.empty());
}

TEST_F(ImportRunTest, EmptyTeacherTableGivesOnlyTheErrorBlock) {
  tables_["PROFT"] = {};
  WriteAll({Lesson()});
  const ImportSummary summary = Run();
  EXPECT_EQ(summary.teachers, 0u);
  EXPECT_EQ(summary.lessons, 0u);
  EXPECT_EQ(summary.unknown_teacher, 1u);
  const auto section = testing::ReadOutputFile(output_);
  // With no teachers the section holds only the error block, which reports success and zero
  // records.
  EXPECT_EQ(section.error, (std::vector<std::pair<std::string, std::string>>{
                               {"CN_ERROR", "0"},
                               {"TE_ERROR", "Servicio finalizado Correctamente"},
                               {"REGISTROS RECUPERADOS", "0"}}));
  EXPECT_TRUE(section.teachers.empty());
}

TEST_F(ImportRunTest, TenthTeacherIsNumberedWithoutLeadingZeros) {
  tables_["PROFT"].clear();
  std::vector<SolucRecord> soluc;
  // Eleven teachers, so the numbering passes from one digit to two.
  for (int n = 1; n <= 11; ++n) {
    const std::string code = "Q" + std::to_string(n);
    tables_["PROFT"].push_back({{"ABREV", code}, {"X_EMPLEADO", "E" + std::to_string(n)}});
    soluc.push_back(With(Lesson(), &SolucRecord::prof, code));
  }
  WriteAll(soluc);
  Run();
  const auto section = testing::ReadOutputFile(output_);
  EXPECT_EQ(section.error.at(2).second, "11");
  ASSERT_EQ(section.teachers.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    // EMP_10 and EMP_11, not zero-padded, and every teacher's single lesson is TRAMO_1.
    EXPECT_EQ(section.teachers[i].seq, "EMP_" + std::to_string(i + 1));
    EXPECT_EQ(section.teachers[i].x_empleado, "E" + std::to_string(i + 1));
    ASSERT_EQ(section.teachers[i].lessons.size(), 1u);
    EXPECT_EQ(section.teachers[i].lessons[0].seq, "TRAMO_1");
  }
}

// The day's text, whatever width and decimals Tavoleno's number fields have,
// is its digits; a numeric MARCO is its digit.
TEST_F(ImportRunTest, SlotKeyDoesNotDependOnTheNumberLayout) {
  // Field types in dBASE notation (N numeric, F float, C character, with width and decimals) and
  // the values written into them; want_tramo is the CODDIHO the slot key must find.
  struct Case {
    const char *dia, *hora, *marco;
    std::string dia_value, hora_value, marco_value, want_tramo;
  };
  // The fourth case joins day 1 and hour 10 to key 110 and takes "0" as the first character of "0
  // tarde"; an N MARCO of 1 reads "1", finding T25M1.
  const Case cases[] = {
      {"N(10,0)", "N(10,0)", "C(1)", "2", "5", "0", "T25"},
      {"N(10,2)", "N(10,2)", "C(1)", "2", "5", "1", "T25M1"},
      {"F(19,4)", "F(19,4)", "C(3)", "2", "5", "0", "T25"},
      {"N(3,0)", "N(2,0)", "C(10)", "1", "10", "0 tarde", "T110"},
      {"N(5,1)", "N(5,1)", "N(1,0)", "2", "5", "0", "T25"},
      {"N(10,2)", "N(10,2)", "N(3,0)", "2", "5", "1", "T25M1"},
      {"C(3)", "C(3)", "C(1)", "2", "5", "0", "T25"},
  };
  // The working tables are written once; only SOLUC changes between runs.
  WriteTables();
  std::vector<testing::SolucFile> files;
  for (const Case& c : cases) {
    testing::SolucFile file;
    SolucRecord r = Lesson();
    r.dia = c.dia_value;
    r.hora = c.hora_value;
    r.marco = c.marco_value;
    file.records = {r};
    file.layout.dia = c.dia;
    file.layout.hora = c.hora;
    file.layout.marco = c.marco;
    file.file_name = "layout" + std::to_string(files.size()) + ".dbf";
    files.push_back(file);
  }
  testing::WriteSolucFiles(Folder(), files);
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.dia) + " " + c.hora + " " + c.marco);
    // Each layout is copied in as SOLUC.DBF and run in turn; each run replaces the previous
    // output, so the check reads only this layout's lesson.
    UseAsSoluc(files[i].file_name);
    Run();
    const auto section = testing::ReadOutputFile(output_);
    ASSERT_EQ(section.teachers.at(0).lessons.size(), 1u);
    EXPECT_EQ(section.teachers[0].lessons[0].values[kTramo], c.want_tramo);
  }
}

// A character DIA that does not read as a number must stop the run, and the message must give the
// table, the field and the text.
TEST_F(ImportRunTest, DayThatIsNotANumberFailsNamingTheField) {
  SolucLayout layout;
  layout.dia = "C(3)";
  WriteAll({With(Lesson(), &SolucRecord::dia, "dos")}, layout);
  ExpectFailure({"SOLUC", "DIA", "dos"});
}

// Every working table is written under a lower-case file name, and SOLUC under mixed case, so a
// run that insists on upper-case names fails to find them.
TEST_F(ImportRunTest, TableFilesAreFoundWhateverTheirLetterCase) {
  for (const auto& [name, rows] : tables_) {
    std::string lower = TableFileName(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    testing::WriteWorkingTable(Folder(), name, rows, {}, lower);
  }
  testing::WriteSoluc(Folder(), {Lesson()}, {}, "Soluc.dbf");
  Run();
  const auto section = testing::ReadOutputFile(output_);
  ASSERT_EQ(section.teachers.at(0).lessons.size(), 1u);
  EXPECT_EQ(section.teachers[0].lessons[0].values, kBase);
}

// Every table the run opens; SOLUC comes first, matching the failure a missing folder gives.
const char* const kNineTables[] = {"SOLUC",    "GRUPOST",   "CURSOST",    "PROFT", "AULAT",
                                   "ASIGNOMT", "ASIGNOMT2", "DIASHORAST", "ASIGT"};

TEST_F(ImportRunTest, MissingTableFailsNamingItAndWritesNothing) {
  WriteAll({Lesson()});
  for (const char* name : kNineTables) {
    SCOPED_TRACE(name);
    const std::string path = folder_.File(TableFileName(name));
    std::filesystem::rename(path, path + ".away");
    // The trailing space keeps the check for ASIGNOMT from passing on a message about ASIGNOMT2.
    // The table is renamed back after each case, so each run misses exactly one table.
    ExpectFailure({"No existe la tabla " + std::string(name) + " "});
    std::filesystem::rename(path + ".away", path);
  }
}

// Whatever table is missing, the error names SOLUC, has kind kNotFound, and points at the full
// path of SOLUC.DBF inside the missing folder.
TEST_F(ImportRunTest, MissingWorkingFolderFailsOnTheFirstTable) {
  const auto e = testing::ErrorOf([&] { ImportRun(xml_, folder_.File("no-such-folder")); });
  ASSERT_TRUE(e) << "the run did not fail";
  EXPECT_NE(std::string(e->what()).find("SOLUC"), std::string::npos) << e->what();
  EXPECT_EQ(e->kind(), ErrorKind::kNotFound);
  EXPECT_EQ(e->place(), folder_.File("no-such-folder/SOLUC.DBF"));
  EXPECT_FALSE(testing::Exists(output_));
}

TEST_F(ImportRunTest, TableHeldByAnotherProgramFailsNamingIt) {
  WriteAll({Lesson()});
  for (const char* name : kNineTables) {
    SCOPED_TRACE(name);
    // Held as a program that changes it holds it.
    HeldFiles held;
    int error = 0;
    // HeldFiles is scoped to one iteration, so each table is released before the next one is held
    // and before the final run.
    ASSERT_EQ(held.Hold(folder_.File(TableFileName(name)), &error), HeldFiles::Result::kHeld);
    // The failure names the held table, has kind kInUse and points at its path, and nothing is
    // written.
    const auto e = ExpectFailure({"La tabla " + std::string(name) + " está en uso"});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), ErrorKind::kInUse);
    EXPECT_EQ(e->place(), folder_.File(TableFileName(name)));
  }
  // Released again, the same folder converts.
  EXPECT_EQ(Run().lessons, 1u);
}

// The import only reads the tables: one the user may not write converts.
TEST_F(ImportRunTest, ReadOnlyTablesImport) {
  WriteAll({Lesson()});
  // The folder itself is opened to every user so the unprivileged run can read the tables and
  // write the output; only the table under test is read-only.
  test::OpenToEveryone(Folder());
  for (const char* name : {"SOLUC", "PROFT"}) {
    SCOPED_TRACE(name);
    const std::string table = folder_.File(TableFileName(name));
    std::filesystem::permissions(test::Utf8Path(table), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    // Removed so the Exists check below proves this iteration wrote the output.
    std::filesystem::remove(output_);
    std::string why_not;
    // Returns an empty optional and fills why_not when the process cannot run code without its
    // privileges; the test is then skipped, not failed.
    const auto seen = test::RunWithoutPrivileges(
        [&] {
          // Checked first: a user who may write it would prove nothing.
          if (OsFile probe; probe.Open(table, OsFile::Mode::kOpenOrCreate)) return std::string("se puede escribir");
          return "sesiones: " + std::to_string(Run().lessons);
        },
        &why_not);
    if (!seen) GTEST_SKIP() << why_not;
    EXPECT_EQ(*seen, "sesiones: 1");
    EXPECT_TRUE(testing::Exists(output_));
  }
}

// An exclusive open succeeds only when no other handle holds the table, so each one must have been
// closed by the time Run returns.
TEST_F(ImportRunTest, TablesAreReleasedAfterTheRun) {
  WriteAll({Lesson()});
  Run();
  for (const char* name : kNineTables) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(OpenDbf::Open(folder_.File(TableFileName(name)), OpenMode::kExclusive, name));
  }
}

TEST_F(ImportRunTest, MissingFieldFailsNamingTableAndField) {
  const std::pair<const char*, const char*> working_fields[] = {
      {"GRUPOST", "ABREV"},      {"GRUPOST", "CLAVE"},       {"GRUPOST", "CLAVECURSO"},
      {"PROFT", "ABREV"},        {"PROFT", "X_EMPLEADO"},    {"PROFT", "F_TOMAPOS"},
      {"AULAT", "ABREV"},        {"AULAT", "DEPCENTRO"},     {"ASIGNOMT", "COD"},
      {"ASIGNOMT", "CODTAREA"},  {"ASIGNOMT2", "COD"},       {"ASIGNOMT2", "CLAVECURSO"},
      {"ASIGNOMT2", "ALECTIVA"}, {"ASIGNOMT2", "MATERIA"},   {"DIASHORAST", "DIHO"},
      {"DIASHORAST", "MARCO"},   {"DIASHORAST", "DIA"},      {"DIASHORAST", "CODDIHO"},
      {"ASIGT", "CASIG"},        {"ASIGT", "CGRUP"},         {"ASIGT", "CLAVE"},
  };
  WriteAll({Lesson()});
  for (const auto& [table, field] : working_fields) {
    SCOPED_TRACE(std::string(table) + "." + field);
    // The fourth argument names fields to leave out of the table; the table is written whole again
    // after each case so the next one misses a single field.
    testing::WriteWorkingTable(Folder(), table, tables_[table], {field});
    ExpectFailure({"La tabla " + std::string(table) + " no tiene el campo " + field});
    testing::WriteWorkingTable(Folder(), table, tables_[table]);
  }
  const char* const soluc_fields[] = {"PROF", "ASIG", "CODGRUPO", "TAREA",
                                      "DIA",  "HORA", "MARCO",    "AULA"};
  std::vector<testing::SolucFile> files;
  for (const char* field : soluc_fields) {
    testing::SolucFile file;
    file.records = {Lesson()};
    file.layout.omit = {field};
    // The SOLUC variants are all written at once and copied in turn as SOLUC.DBF, each missing one
    // of the eight fields the conversion reads.
    file.file_name = std::string("without_") + field + ".dbf";
    files.push_back(file);
  }
  testing::WriteSolucFiles(Folder(), files);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(std::string("SOLUC.") + soluc_fields[i]);
    UseAsSoluc(files[i].file_name);
    ExpectFailure({"La tabla SOLUC no tiene el campo " + std::string(soluc_fields[i])});
  }
}

// A table without any record still must have the fields: the check does not
// wait for a record to read.
TEST_F(ImportRunTest, MissingFieldOfAnEmptyTableIsFoundToo) {
  tables_["ASIGT"] = {};
  WriteAll({});
  // ASIGT is rewritten without CLAVE and with no rows, after WriteAll wrote it whole with an empty
  // SOLUC.
  testing::WriteWorkingTable(Folder(), "ASIGT", {}, {"CLAVE"});
  ExpectFailure({"La tabla ASIGT no tiene el campo CLAVE"});
}

TEST_F(ImportRunTest, ControlCharacterInAValueFailsNamingItsRecord) {
  // The inserted row pushes the row with the bad CLAVE to second place, so the message must count
  // records from 1 and give "registro 2", with the byte in hexadecimal.
  tables_["GRUPOST"].insert(tables_["GRUPOST"].begin(),
                            Row{{"ABREV", "0Z"}, {"CLAVE", "ok"}, {"CLAVECURSO", "X"}});
  tables_["GRUPOST"][1]["CLAVE"] = "G\x02" "1A";
  WriteAll({Lesson()});
  ExpectFailure({"GRUPOST", "registro 2", "CLAVE", "0x02"});
}

// The document parses but has no SALIDAS element; the message must name SALIDAS and the document's
// path.
TEST_F(ImportRunTest, DocumentWithoutSectionFailsAndWritesNothing) {
  WriteAll({Lesson()});
  testing::WriteFile(xml_, "<SERVICIO><ENTRADAS/></SERVICIO>");
  ExpectFailure({"SALIDAS", xml_});
}

TEST_F(ImportRunTest, DocumentThatIsNotWellFormedFailsAndWritesNothing) {
  WriteAll({Lesson()});
  // An unclosed element, an empty file and text without markup; each message must name the
  // document's path.
  for (const char* bytes : {"<SERVICIO><SALIDAS></SERVICIO>", "", "plain text"}) {
    SCOPED_TRACE(bytes);
    testing::WriteFile(xml_, bytes);
    ExpectFailure({xml_});
  }
}

// The prolog, comment, processing instruction, attributes and escaped text before SALIDAS are
// copied as bytes, in ISO-8859-1, not re-serialised; only the section is replaced.
TEST_F(ImportRunTest, OutsideTheSectionTheDocumentKeepsItsBytes) {
  const std::string before =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<!-- Exportaci\xF3n de Sauce -->\n"
      "<?sauce version=\"2\"?>\n"
      "<SERVICIO modulo=\"HORARIOS\" centro=\"Instituto \xD1" "and\xFA\">\n"
      "  <ENTRADAS><dato nombre=\"X_CENTRO\">Pe\xF1" "a &amp; C\xED" "a &lt;1&gt;</dato></ENTRADAS>\n"
      "  ";
  const std::string input = before + "<SALIDAS><listasal seq=\"PROFESORES\"/></SALIDAS>\n</SERVICIO>\n";
  testing::WriteFile(xml_, input);
  tables_["PROFT"] = {{{"ABREV", "P1"}, {"X_EMPLEADO", "Pe\xF1" "a"}, {"F_TOMAPOS", "\x80" "5"}}};
  WriteAll({Lesson()});
  Run();

  const std::string output = testing::ReadBytes(output_);
  EXPECT_EQ(output.substr(0, before.size()), before);
  // The output ends exactly as the input does after the section; the 12 characters are
  // "</SERVICIO>" and its newline.
  EXPECT_EQ(output.substr(output.size() - 12), "</SERVICIO>\n");
  EXPECT_NE(output.find(">Pe\xF1" "a<"), std::string::npos) << "ñ is one Latin-1 byte";
  // The input document is never changed.
  EXPECT_EQ(testing::ReadBytes(xml_), input);

  const auto section = testing::ReadOutputFile(output_);
  ASSERT_EQ(section.teachers.size(), 1u);
  EXPECT_EQ(section.teachers[0].x_empleado, "Peña");
  // PROFT holds the byte 80 in Windows-1252, which must come out as the euro sign.
  EXPECT_EQ(section.teachers[0].f_tomapos, "€5");
  XmlDocument doc;
  doc.LoadWellFormed(output_);
  EXPECT_EQ(doc.Root().Attribute("centro"), "Instituto Ñandú");
  EXPECT_EQ(doc.Root().SelectFirst("ENTRADAS").Text(), "Peña & Cía <1>");
}

TEST_F(ImportRunTest, AnEarlierOutputAsInputGetsThePrefixTwice) {
  WriteAll({Lesson()});
  Run();
  const std::string first = testing::ReadBytes(output_);

  tables_["PROFT"][0]["X_EMPLEADO"] = "SECOND";
  WriteTables();
  const ImportSummary again = ImportRun(output_, Folder());
  // The output of a first run, used as input, gets the prefix again in its name, so the second run
  // does not overwrite its own input.
  EXPECT_EQ(again.output_path, folder_.File("ResultadoVelmarResultadoVelmarHORARIO.XML"));
  // The first output is left byte for byte as it was, while the second one shows the changed
  // teacher.
  EXPECT_EQ(testing::ReadBytes(output_), first);
  const auto section = testing::ReadOutputFile(again.output_path);
  ASSERT_EQ(section.teachers.size(), 4u);
  EXPECT_EQ(section.teachers[0].x_empleado, "SECOND");
  EXPECT_EQ(section.teachers[0].lessons.size(), 1u);
}

TEST_F(ImportRunTest, ALaterRunReplacesTheEarlierOutput) {
  WriteAll({Lesson()});
  Run();
  // One teacher left, so an output that merged with the earlier one would still list four.
  tables_["PROFT"].resize(1);
  tables_["PROFT"][0]["X_EMPLEADO"] = "LATER";
  WriteTables();
  Run();
  const auto section = testing::ReadOutputFile(output_);
  ASSERT_EQ(section.teachers.size(), 1u);
  EXPECT_EQ(section.teachers[0].x_empleado, "LATER");
}

// Staging files of an export that never wrote its journal are cleared before
// the tables are read: the run starts by recovering the working set.
TEST_F(ImportRunTest, RecoversTheWorkingSetFirst) {
  WriteAll({Lesson()});
  // A staging name for PROFT, a dot before the table's file name followed by kStagingSuffix; the
  // run must delete it before it reads the tables.
  const std::string staging = folder_.File(".PROFT.DBF" + std::string(kStagingSuffix));
  testing::WriteFile(staging, "half written");
  Run();
  EXPECT_FALSE(testing::Exists(staging));
}

}  // namespace
}  // namespace tvs
