// The notices of the export: a document that raises each kind the export
// notes, with the report expected line by line, and one that raises none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "platform/files.h"
#include "sauce_doc_helpers.h"
#include "working/notices.h"
#include "support/csv_rows.h"

namespace tvs {
namespace {

using test::SauceList;

const std::vector<std::string> kIntervalItems = {"CODIGO_SAUCE", "NOMBRE", "INICIO", "FIN", "ORDEN",
                                                 "CLAVE_JORNADA"};

// A school whose data converts without loss: one subject of one course with
// one group, one teacher, one room, one frame.
std::vector<SauceList> CleanLists() {
  // The order of these lists is relied on below: AULAS is index 3 and INTERVALOS is last, so
  // `lists[3]` and `lists.back()` reach them.
  return {
      {"MATERIAS", {{"M1", "Lengua", "LEN", "C1", "60"}}},
      {"TAREAS", {{"281", "Guardia", "GUARDIA"}}},
      {"PROFESORES", {{"E1", "2020-09-01", "Ana Peña", "ANA"}}},
      {"AULAS", {{"D1", "Aula uno", "AU1"}}},
      {"CURSOS", {{"C1", "Primero", "", "ESO", "1"}}},
      {"GRUPOS", {{"G1", "1A", "C1"}}},
      {"JORNADAS", {{"JM", "Mañana"}}},
      {"INTERVALOS", {{"I1", "Primera", "08:00", "09:00", "1", "JM"}}, kIntervalItems},
  };
}

// Every kind of notice the export gives for the document's own data.
std::vector<SauceList> TroubledLists() {
  // Each commented entry raises exactly one notice in the report below. The uncommented entries
  // are there so the commented ones have something to clash with or point to.
  return {
      {"MATERIAS",
       {{"M1", "Lengua", "LEN", "C1", "60"},
        {"M2", "Lengua II", "len", "C1", "60"},  // long code seen (letter case ignored)
        {"M3"},                                  // one salida
        {"M4", "Música", "MUS", "C7", "60"}}},  // no group of course C7
      {"PROFESORES",
       {{"E1", "2020-09-01", "Ana Peña", "ANA"},
        {"E2", "2021-09-01", "Ana Ruiz", "ana"}}},  // short code taken: ana1
      {"AULAS",
       {{"D1", "Aula uno", "AU1"},
        {"DEPARTAMENTO1", "Aula dos", "AU2"}}},  // DEPCENTRO holds 10 characters
      {"CURSOS", {{"C1", "Primero", "", "ESO", "1"}}},
      {"GRUPOS", {{"G1", "1A", "C1"}, {"G2", "2B", "C2"}}},  // no course C2
      {"JORNADAS", {{"JM", "Mañana"}, {"JT", "Tarde"}}},
      {"INTERVALOS",
       {{"I1", "Primera", "08:00", "09:00", "1", "JM"},
        {"I2", "Tarde", "16:00", "17:00", "1", "JT"},   // frame not chosen
        {"I3", "Sin orden", "09:00", "10:00", "", "JM"}},  // no ORDEN
       kIntervalItems},
  };
}

// Writes the lists as export.xml in `folder` and exports into its vtemp subfolder. The chooser's
// answer chooses frame JM, with trailing blanks that the report drops ("elegidos: JM"). Any JT
// interval is therefore unchosen.
ExportResult ExportLists(const std::vector<SauceList>& lists, const std::string& folder) {
  const std::string xml = JoinPath(folder, "export.xml");
  WriteFileDurably(xml, test::SauceDoc(lists));
  test::FakeChooser chooser("JM        ");
  return ExportRun(xml, JoinPath(folder, "vtemp"), chooser);
}

TEST(ExportNotices, EachKindIsReportedWhereItArises) {
  test::TempFolder folder;
  const ExportResult result = ExportLists(TroubledLists(), folder.path());
  // The header comes first, then one row per notice. Entries are counted from 1 here: M2, the
  // second MATERIAS entry, is "2". The rows are not grouped by list, since MATERIAS appears both
  // before and after GRUPOS.
  const std::vector<std::string> expected = {
      "tipo;lista;entrada;campo;valor;detalle",
      "entrada_omitida;MATERIAS;2;CODLARGO;len;el código largo ya aparece en la entrada 1 de la lista "
      "MATERIAS: la entrada no tiene fila propia en ASIGNOMT",
      "entrada_omitida;MATERIAS;3;;M3;la entrada tiene una salida y hacen falta al menos dos: no pasa a "
      "ninguna tabla",
      "codigo_cambiado;PROFESORES;2;PROFT.ABREV;ana;el código corto es «ana1»: «ana» ya es el código de la "
      "entrada 1 de la lista PROFESORES",
      "valor_recortado;AULAS;2;AULAT.DEPCENTRO;DEPARTAMENTO1;se guarda «DEPARTAMEN»: el campo tiene 10 "
      "caracteres",
      "grupo_sin_curso;GRUPOS;2;CLAVECURSO;C2;ningún curso de la lista CURSOS tiene esa clave: el grupo queda "
      "sin NIVEL, CURSO ni descripción del curso en GRUPOST",
      "asignatura_sin_grupos;MATERIAS;4;CLAVECURSO;C7;ningún grupo de la lista GRUPOS es de ese curso: la "
      "asignatura no tiene filas en ASIGT",
      "intervalo_no_elegido;INTERVALOS;2;CLAVE_JORNADA;JT;el intervalo «I2» es de un marco horario no elegido "
      "(elegidos: JM): sus filas de DIASHORAST quedan sin marca y con su hora sin renumerar",
      "intervalo_incompleto;INTERVALOS;3;ORDEN;;el intervalo «I3» no tiene ORDEN: sus filas de DIASHORAST no "
      "tienen número de hora",
  };
  // Reads the report back as the CSV file NoticesCsv writes it, one string per row, so it compares
  // row by row.
  const std::vector<std::string> actual = testing::CsvFileRows(NoticesCsv(result.notices));
  // Running to the longer of the two lists makes a missing or extra row fail as "(none)" instead
  // of indexing past the end. Each mismatch names its row counted from 1.
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i)
    EXPECT_EQ(i < actual.size() ? actual[i] : "(none)", i < expected.size() ? expected[i] : "(none)")
        << "line " << i + 1;
}

TEST(ExportNotices, CleanDocumentGivesNone) {
  test::TempFolder folder;
  EXPECT_TRUE(ExportLists(CleanLists(), folder.path()).notices.empty());
}

// An empty CLAVE_JORNADA must give only the incomplete notice, even though the interval belongs to
// no chosen frame. I9 is the second interval, so its entry is 2.
TEST(ExportNotices, AnIntervalWithoutFrameIsIncompleteNotUnchosen) {
  std::vector<SauceList> lists = CleanLists();
  lists.back().entries.push_back({"I9", "Suelta", "10:00", "11:00", "2", ""});
  test::TempFolder folder;
  const ExportResult result = ExportLists(lists, folder.path());
  ASSERT_EQ(result.notices.size(), 1u);
  EXPECT_EQ(result.notices.listed()[0].kind, NoticeKind::kIntervaloIncompleto);
  EXPECT_EQ(result.notices.listed()[0].field, "CLAVE_JORNADA");
  EXPECT_EQ(result.notices.listed()[0].entry, 2u);
}

TEST(ExportNotices, ACutCodeAndANumberedCodeEachSayWhy) {
  std::vector<SauceList> lists = CleanLists();
  // Replaces the AULAS entries. The first ten characters of "SALA USOS MULTIPLES" are "SALA USOS "
  // with a trailing blank, reported as «SALA USOS». The second code, "SALA USOS", then collides
  // with it and becomes "SALA USOS1", which is again ten characters.
  lists[3].entries = {{"D1", "Sala", "SALA USOS MULTIPLES"}, {"D2", "Sala 2", "SALA USOS"}};
  test::TempFolder folder;
  const ExportResult result = ExportLists(lists, folder.path());
  ASSERT_EQ(result.notices.size(), 2u);
  EXPECT_EQ(result.notices.listed()[0].value, "SALA USOS MULTIPLES");
  EXPECT_EQ(result.notices.listed()[0].detail,
            "el código corto es «SALA USOS»: un código corto tiene como máximo 10 caracteres");
  EXPECT_EQ(result.notices.listed()[1].value, "SALA USOS");
  EXPECT_EQ(result.notices.listed()[1].detail,
            "el código corto es «SALA USOS1»: «SALA USOS» ya es el código de la entrada 1 de la lista AULAS");
}

}  // namespace
}  // namespace tvs
