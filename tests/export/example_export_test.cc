// The example document exported into a working folder, the seven tables of
// the subjects, teachers, rooms, courses, groups and assignments read back by
// an independent dBase reader (dbfread) and compared with the rows kept beside
// the example in examples/expected/.
#include <gtest/gtest.h>

#include <string>

#include "export/export_run.h"
#include "platform/dbf.h"
#include "platform/files.h"
#include "sauce_doc_helpers.h"
#include "support/test_system.h"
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

}  // namespace
}  // namespace tvs
