/*
 * Tests the notice collector and its three renderings. Notices drops a notice equal to one it
 * holds, lists the rest in arrival order, and past a per-kind limit folds further notices of that
 * kind into per-value groups. NoticesCsv, NoticesText and NoticesSummary then render one set as a
 * semicolon-separated file, a report grouped by kind, and per-kind counts.
 */
#include "working/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/csv_rows.h"

namespace tvs {
namespace {

// Fields go in the order kind, list, entry, field, value, detail. An entry of 0 is written as an
// empty entry column, as the CSV test shows.
Notice Make(NoticeKind kind, std::string list, size_t entry, std::string field, std::string value,
            std::string detail) {
  return {kind, std::move(list), entry, std::move(field), std::move(value), std::move(detail)};
}

TEST(Notices, AnEqualNoticeIsNotedOnce) {
  Notices notices;
  const Notice cut = Make(NoticeKind::kValorRecortado, "MATERIAS", 2, "ASIGNOMT.NOMBRE", "x", "y");
  notices.Add(cut);
  notices.Add(cut);
  Notice other_field = cut;
  other_field.field = "ASIGNOMT2.NOMBRE";
  // This copy differs only in the field, so it counts as a new notice, while the second Add of cut
  // is dropped.
  notices.Add(other_field);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices.listed()[0], cut);
  EXPECT_EQ(notices.listed()[1], other_field);
}

// The report file opens right in a Spanish spreadsheet by a double click:
// ';' between fields, a byte order mark for its UTF-8, rows ending in CR LF.
TEST(Notices, CsvIsAFileForASpanishSpreadsheet) {
  const std::string header = "\xEF\xBB\xBFtipo;lista;entrada;campo;valor;detalle\r\n";
  // A value holding ';' or '"' is quoted with its inner quotes doubled, so a;"b" becomes
  // "a;""b""". Non-ASCII text in the detail passes through unquoted.
  EXPECT_EQ(NoticesCsv({Make(NoticeKind::kCodigoCambiado, "PROFESORES", 3, "PROFT.ABREV", "a;\"b\"",
                             "es «Peña»")}),
            header + "codigo_cambiado;PROFESORES;3;PROFT.ABREV;\"a;\"\"b\"\"\";es «Peña»\r\n");
  // No entry: the field is left empty.
  EXPECT_EQ(NoticesCsv({Make(NoticeKind::kValorRecortado, "", 0, "DIASHORAST.DIHO", "v", "d")}),
            header + "valor_recortado;;;DIASHORAST.DIHO;v;d\r\n");
  // With no notices, only the header is written.
  EXPECT_EQ(NoticesCsv({}), header);
}

TEST(Notices, EveryKindHasItsOwnTagAndTitle) {
  std::vector<std::string> tags, titles;
  for (NoticeKind kind : kAllNoticeKinds) {
    const std::string tag(NoticeTag(kind)), title(NoticeTitle(kind));
    EXPECT_EQ(std::count(tags.begin(), tags.end(), tag), 0) << tag;
    EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 0) << title;
    // A tag with no ';', space or quote never needs quoting in the CSV.
    EXPECT_EQ(tag.find_first_of("; \""), std::string::npos) << tag;
    tags.push_back(tag);
    titles.push_back(title);
  }
}

TEST(Notices, TextGroupsByKindInTheKindsOrder) {
  const Notices notices = {
      Make(NoticeKind::kIntervaloNoElegido, "INTERVALOS", 4, "CLAVE_JORNADA", "JT", "no elegido"),
      Make(NoticeKind::kEntradaOmitida, "MATERIAS", 2, "CODLARGO", "LEN", "repetido"),
      Make(NoticeKind::kIntervaloNoElegido, "INTERVALOS", 5, "CLAVE_JORNADA", "JT", "no elegido"),
      Make(NoticeKind::kDiaCero, "SOLUC", 7, "DIA", "0", "no se escribe"),
      Make(NoticeKind::kIntervaloIncompleto, "INTERVALOS", 6, "ORDEN", "", "sin orden"),
  };
  // Groups follow the kind order, not arrival: kIntervaloNoElegido arrives first yet comes second.
  // Groups are separated by a blank line, an empty value drops the «» part, and SOLUC rows say
  // "registro" where other lists say "entrada".
  EXPECT_EQ(NoticesText(notices),
            "Entradas que no pasan a las tablas (1):\n"
            "  - MATERIAS, entrada 2, CODLARGO «LEN»: repetido\n"
            "\n"
            "Intervalos de marcos horarios no elegidos (2):\n"
            "  - INTERVALOS, entrada 4, CLAVE_JORNADA «JT»: no elegido\n"
            "  - INTERVALOS, entrada 5, CLAVE_JORNADA «JT»: no elegido\n"
            "\n"
            "Intervalos sin ORDEN o sin CLAVE_JORNADA (1):\n"
            "  - INTERVALOS, entrada 6, ORDEN: sin orden\n"
            "\n"
            "Registros de SOLUC con DIA 0 (omitidos) (1):\n"
            "  - SOLUC, registro 7, DIA «0»: no se escribe\n");
  EXPECT_EQ(NoticesSummary(notices),
            "  Entradas que no pasan a las tablas: 1\n"
            "  Intervalos de marcos horarios no elegidos: 2\n"
            "  Intervalos sin ORDEN o sin CLAVE_JORNADA: 1\n"
            "  Registros de SOLUC con DIA 0 (omitidos): 1\n");
  EXPECT_EQ(NoticesText({}), "");
  EXPECT_EQ(NoticesSummary({}), "");
}

// Past kListedPerKind notices of a kind, the rest are counted per list, field
// and value, and past kGroupsPerKind values, counted together; the counts
// stay exact and the other kinds are listed as before.
TEST(Notices, PastTheListedOnesAKindIsCountedPerValue) {
  // Trace: listed distinct values fill the listed slots. Three A9 notices form a group of 3, and
  // B;1 forms a group of 1. C2 up to C(groups-1) bring the group count to groups, and Z0 and Z1
  // spill into one other-values group of 2. So record = listed + groups + 4.
  const size_t listed = Notices::kListedPerKind, groups = Notices::kGroupsPerKind;
  Notices notices;
  auto missing = [](size_t record, std::string value) {
    return Make(NoticeKind::kValorNoEncontrado, "SOLUC", record, "AULA", std::move(value), "d" + std::to_string(record));
  };
  size_t record = 0;
  for (size_t i = 0; i < listed; ++i) notices.AddDistinct(missing(++record, "A" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) notices.AddDistinct(missing(++record, "A9"));
  // This uses Add rather than AddDistinct, and it still lands in a group of its own past the
  // limit.
  notices.Add(missing(++record, "B;1"));
  // Another kind keeps being listed even though kValorNoEncontrado is past its limit.
  notices.Add(Make(NoticeKind::kDiaCero, "SOLUC", 1, "DIA", "0", "no se escribe"));
  for (size_t i = 2; i < groups; ++i) notices.AddDistinct(missing(++record, "C" + std::to_string(i)));
  for (int i = 0; i < 2; ++i) notices.AddDistinct(missing(++record, "Z" + std::to_string(i)));

  // The size counts every notice, folded ones included, plus the one kDiaCero.
  EXPECT_EQ(notices.size(), record + 1);
  EXPECT_EQ(notices.Count(NoticeKind::kValorNoEncontrado), record);
  ASSERT_EQ(notices.listed().size(), listed + 1);
  EXPECT_EQ(notices.listed().back().kind, NoticeKind::kDiaCero);
  const std::vector<Notices::Group> unlisted = notices.unlisted();
  ASSERT_EQ(unlisted.size(), groups + 1);
  EXPECT_EQ(unlisted[0].value, "A9");
  EXPECT_EQ(unlisted[0].count, 3u);
  EXPECT_EQ(unlisted[1].value, "B;1");
  EXPECT_TRUE(unlisted.back().other_values);
  EXPECT_EQ(unlisted.back().count, 2u);

  const std::vector<std::string> lines = testing::CsvFileRows(NoticesCsv(notices));
  // The rows are the header, the listed notices, the kDiaCero row, one row per group, and one
  // other-values row.
  ASSERT_EQ(lines.size(), 1 + listed + 1 + groups + 1);
  EXPECT_EQ(lines[listed + 1], "dia_cero;SOLUC;1;DIA;0;no se escribe");
  // Group rows leave the entry column empty. A count of 3 gives the plural wording, while the
  // count of 1 on the next row uses the singular.
  EXPECT_EQ(lines[listed + 2],
            "valor_no_encontrado;SOLUC;;AULA;A9;otros 3 avisos con este valor, que no se listan uno a uno");
  EXPECT_EQ(lines[listed + 3],
            "valor_no_encontrado;SOLUC;;AULA;\"B;1\";otro aviso con este valor, que no se lista");
  // The other-values row leaves list, entry, field and value all empty.
  EXPECT_EQ(lines.back(),
            "valor_no_encontrado;;;;;Hay otros 2 avisos de este tipo con otros valores, que no se listan uno a uno");

  const std::string text = NoticesText(notices);
  EXPECT_NE(text.find("Sesiones con valores no encontrados (" + std::to_string(record) + "):\n"), std::string::npos);
  EXPECT_NE(text.find("\n  - SOLUC, AULA «A9»: otros 3 avisos con este valor, que no se listan uno a uno\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n  - Hay otros 2 avisos de este tipo con otros valores, que no se listan uno a uno\n"),
            std::string::npos);
  EXPECT_EQ(NoticesSummary(notices), "  Sesiones con valores no encontrados: " + std::to_string(record) +
                                         "\n  Registros de SOLUC con DIA 0 (omitidos): 1\n");
}

}  // namespace
}  // namespace tvs
