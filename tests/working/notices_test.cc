#include "working/notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tvs {
namespace {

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
  notices.Add(other_field);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices.all()[0], cut);
  EXPECT_EQ(notices.all()[1], other_field);
}

// The report file opens right in a Spanish spreadsheet by a double click:
// ';' between fields, a byte order mark for its UTF-8, rows ending in CR LF.
TEST(Notices, CsvIsAFileForASpanishSpreadsheet) {
  const std::string header = "\xEF\xBB\xBFtipo;lista;entrada;campo;valor;detalle\r\n";
  EXPECT_EQ(NoticesCsv({Make(NoticeKind::kCodigoCambiado, "PROFESORES", 3, "PROFT.ABREV", "a;\"b\"",
                             "es «Peña»")}),
            header + "codigo_cambiado;PROFESORES;3;PROFT.ABREV;\"a;\"\"b\"\"\";es «Peña»\r\n");
  // No entry: the field is left empty.
  EXPECT_EQ(NoticesCsv({Make(NoticeKind::kValorRecortado, "", 0, "DIASHORAST.DIHO", "v", "d")}),
            header + "valor_recortado;;;DIASHORAST.DIHO;v;d\r\n");
  EXPECT_EQ(NoticesCsv({}), header);
}

TEST(Notices, EveryKindHasItsOwnTagAndTitle) {
  std::vector<std::string> tags, titles;
  for (NoticeKind kind : kAllNoticeKinds) {
    const std::string tag(NoticeTag(kind)), title(NoticeTitle(kind));
    EXPECT_EQ(std::count(tags.begin(), tags.end(), tag), 0) << tag;
    EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 0) << title;
    EXPECT_EQ(tag.find_first_of("; \""), std::string::npos) << tag;
    tags.push_back(tag);
    titles.push_back(title);
  }
}

TEST(Notices, TextGroupsByKindInTheKindsOrder) {
  const std::vector<Notice> notices = {
      Make(NoticeKind::kIntervaloNoElegido, "INTERVALOS", 4, "CLAVE_JORNADA", "JT", "no elegido"),
      Make(NoticeKind::kEntradaOmitida, "MATERIAS", 2, "CODLARGO", "LEN", "repetido"),
      Make(NoticeKind::kIntervaloNoElegido, "INTERVALOS", 5, "CLAVE_JORNADA", "JT", "no elegido"),
      Make(NoticeKind::kDiaCero, "SOLUC", 7, "DIA", "0", "no se escribe"),
      Make(NoticeKind::kIntervaloIncompleto, "INTERVALOS", 6, "ORDEN", "", "sin orden"),
  };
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

}  // namespace
}  // namespace tvs
