// An import whose SOLUC was written before the last export warns that the
// timetable may have been built on the set before it, and names that set's
// copy; a SOLUC written since gives no such warning. The import is the same
// either way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "import/import_run.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "support/test_system.h"
#include "working/copies.h"

namespace tvs {
namespace {

const std::string kExample = std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml";
const std::string kExampleSoluc = std::string(TVS_SOURCE_DIR) + "/examples/SOLUC.DBF";

class BothFrames : public FrameChooser {
 public:
  std::string ChooseFrames(const SauceDocument&, const std::string&) override { return "JM01      JT01      "; }
};

// SOLUC's modification time set `offset` from the record of the last export.
void SetSolucTime(const std::string& vtemp, std::chrono::hours offset) {
  const auto exported = std::filesystem::last_write_time(test::Utf8Path(JoinPath(vtemp, kExportRecordName)));
  std::filesystem::last_write_time(test::Utf8Path(JoinPath(vtemp, "SOLUC.DBF")), exported + offset);
}

std::vector<Notice> Warnings(const ImportSummary& summary) {
  std::vector<Notice> found;
  for (const Notice& n : summary.notices.listed())
    if (n.kind == NoticeKind::kSolucAnterior) found.push_back(n);
  return found;
}

TEST(SolucOlderThanExport, WarnsAndNamesTheCopyOnlyWhenSolucIsOlder) {
  testing::TempFolder root;
  const std::string vtemp = root.File("VTEMP");
  const std::string xml = root.Write("HORARIO.xml", testing::ReadBytes(kExample));
  BothFrames chooser;
  ExportRun(xml, vtemp, chooser);
  testing::WriteFile(JoinPath(vtemp, "SOLUC.DBF"), testing::ReadBytes(kExampleSoluc));

  // One export, no set before it: older SOLUC warns, with no copy to name.
  SetSolucTime(vtemp, std::chrono::hours(-1));
  std::vector<Notice> warned = Warnings(ImportRun(xml, vtemp));
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].detail.find("No queda copia de las tablas anteriores"), std::string::npos) << warned[0].detail;

  // A second export: the copy of the first set is named.
  const ExportResult second = ExportRun(xml, vtemp, chooser);
  ASSERT_FALSE(second.copia.empty());
  const std::string stamp = BaseNameOf(second.copia);
  const struct {
    int hours;
    bool warns;
  } cases[] = {{-1, true}, {+1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hours);
    SetSolucTime(vtemp, std::chrono::hours(c.hours));
    const ImportSummary summary = ImportRun(xml, vtemp);
    EXPECT_GT(summary.lessons, 0u);
    warned = Warnings(summary);
    ASSERT_EQ(warned.size(), c.warns ? 1u : 0u);
    if (c.warns) {
      EXPECT_EQ(warned[0].list, "SOLUC");
      EXPECT_NE(warned[0].detail.find("antes de la última exportación"), std::string::npos) << warned[0].detail;
      EXPECT_NE(warned[0].detail.find("Las tablas anteriores están en la copia " + second.copia), std::string::npos)
          << warned[0].detail;
      EXPECT_NE(warned[0].detail.find("«transvelmar restaurar " + stamp + "»"), std::string::npos) << warned[0].detail;
    }
  }
}

}  // namespace
}  // namespace tvs
