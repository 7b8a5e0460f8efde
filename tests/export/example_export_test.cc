// The example document exported into a working folder, the seven tables of
// the subjects, teachers, rooms, courses, groups and assignments read back by
// an independent dBase reader (dbfread) and compared with the rows kept beside
// the example in examples/expected/.
#include <gtest/gtest.h>

#include <string>

#include "export/export_run.h"
#include "formats/dbf.h"
#include "platform/files.h"
#include "sauce_doc_helpers.h"
#include "support/test_system.h"
#include "working/copies.h"
#include "working/working_folder.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

const std::string kExample = std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml";
const std::string kExpected = std::string(TVS_SOURCE_DIR) + "/examples/expected";
const std::string kCompare = std::string(TVS_SOURCE_DIR) + "/tests/export/compare_dbf_json.py";

TEST(ExampleExport, TablesReadBackAsExpected) {
  TVS_SKIP_WITHOUT_LINUX_PEERS();  // dbfread reads the tables
  if (!FileExists(kExample)) GTEST_SKIP() << "no example document at " << kExample;
  test::TempFolder folder;
  test::FakeChooser chooser("JM01      ");  // the morning frame
  ExportRun(kExample, folder.path(), chooser);

  const auto [status, output] =
      test::RunCommand("/usr/bin/python3 '" + kCompare + "' '" + folder.path() + "' '" + kExpected +
          "' ASIGNOMT ASIGNOMT2 PROFT AULAT CURSOST GRUPOST ASIGT");
  EXPECT_EQ(status, 0) << output;
}

// The fields counted as Tavoleno's (what an export would blank) are those the
// builders leave blank: blank in every row of the example's export, and every
// other field filled in some row.
TEST(ExampleExport, TavolenoFieldsAreExactlyTheFieldsTheExportLeavesBlank) {
  if (!FileExists(kExample)) GTEST_SKIP() << "no example document at " << kExample;
  test::TempFolder folder;
  test::FakeChooser chooser("JM01      JT01      ");  // both frames: DIASHORAST.MARCO filled
  ExportRun(kExample, folder.path(), chooser);
  for (const std::string_view name : WorkingTableNames()) {
    const OpenDbf open = OpenDbf::Open(FindTableFile(folder.path(), name), OpenMode::kShared, std::string(name));
    const DbfTable& t = open.table();
    ASSERT_GT(t.RecordCount(), 0u) << name;
    std::vector<std::string_view> blank;
    for (size_t f = 0; f < t.fields().size(); ++f) {
      bool filled = false;
      for (size_t r = 0; r < t.RecordCount() && !filled; ++r) filled = t.Text(r, f).find_first_not_of(" ") != std::string_view::npos;
      if (!filled) blank.push_back(t.fields()[f].name);
    }
    EXPECT_EQ(blank, TavolenoFields(name)) << name;
  }
}

// Fills `field` of the first `rows` rows of a table in `folder`, as Tavoleno's
// user would.
void Fill(const std::string& folder, const std::string& table, const std::string& field, size_t rows,
          const std::string& value) {
  const std::string path = FindTableFile(folder, table);
  DbfTable t = ParseDbf(ReadFile(path), table);
  for (size_t r = 0; r < rows; ++r) t.SetText(r, t.FieldIndex(field), value);
  WriteFileDurably(path, EncodeDbf(t));
}

// A re-export over a set whose Tavoleno fields were filled: one notice per
// filled field with its exact count, and the copy holds the filled tables.
TEST(ExampleExport, ReExportCountsWhatItBlanksOfTavolenosWorkAndKeepsItInTheCopy) {
  if (!FileExists(kExample)) GTEST_SKIP() << "no example document at " << kExample;
  test::TempFolder folder;
  test::FakeChooser chooser("JM01      ");
  const ExportResult first = ExportRun(kExample, folder.path(), chooser);
  EXPECT_EQ(first.copia, "");  // no set before it
  for (const Notice& n : first.notices.listed()) EXPECT_NE(n.kind, NoticeKind::kDatoDeTavoleno) << NoticeLine(n);

  const struct {
    const char* table;
    const char* field;
    size_t rows;
    const char* value;
  } filled[] = {{"PROFT", "DEPART", 3, "Ciencias"}, {"PROFT", "DNI", 2, "12345678"}, {"AULAT", "MAXALUM", 4, "30"},
                {"ASIGT", "CPROF", 5, "MJNO"},      {"ASIGT", "CAULA", 1, "A101"},    {"CURSOST", "TURNO", 2, "M"}};
  for (const auto& f : filled) Fill(folder.path(), f.table, f.field, f.rows, f.value);
  std::vector<std::pair<std::string, std::string>> before;
  for (const std::string_view t : WorkingTableNames())
    before.emplace_back(TableFileName(t), ReadFile(FindTableFile(folder.path(), t)));

  const ExportResult second = ExportRun(kExample, folder.path(), chooser);
  ASSERT_NE(second.copia, "");
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(ReadFile(JoinPath(second.copia, name)) == bytes) << name << " differs from the replaced table";
  std::vector<std::string> got;
  for (const Notice& n : second.notices.listed())
    if (n.kind == NoticeKind::kDatoDeTavoleno) got.push_back(NoticeLine(n));
  const std::vector<std::string> want = {
      "PROFT, DEPART: 3 filas tienen un valor que la exportación deja en blanco",
      "PROFT, DNI: 2 filas tienen un valor que la exportación deja en blanco",
      "AULAT, MAXALUM: 4 filas tienen un valor que la exportación deja en blanco",
      "CURSOST, TURNO: 2 filas tienen un valor que la exportación deja en blanco",
      "ASIGT, CPROF: 5 filas tienen un valor que la exportación deja en blanco",
      "ASIGT, CAULA: 1 fila tiene un valor que la exportación deja en blanco",
  };
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace tvs
