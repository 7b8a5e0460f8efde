// The report a completed run leaves beside the chosen file when it had
// notices, and the message that says where it went.
#include "form/run_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_views_helpers.h"
#include "form/tm_form.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder holding one XML file whose name contains a space. runs_ is
// told the file exists so the form goes ahead with it.
class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    xml_ = folder_ + "/horario 2026.xml";
    // The file must really exist, because reports are written beside it and Files() lists the
    // folder.
    WriteFileDurably(xml_, "<SERVICIO/>");
    runs_.existing_files = {xml_};
  }

  // The names are sorted so comparisons do not depend on directory iteration order.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder temp_;
  std::string folder_;
  std::string xml_;
  testing::FakeTMFormView view_;
  testing::FakeRuns runs_;
};

// Two notices of different kinds: each lands under its own heading in the report.
const std::vector<Notice> kTwo = {
    {NoticeKind::kCodigoCambiado, "PROFESORES", 2, "PROFT.ABREV", "ana", "el código corto es «ana1»"},
    {NoticeKind::kDiaCero, "SOLUC", 4, "DIA", "0", "no se escribe"},
};

// The report is the XML's folder plus "Informe", then "Exportacion" or "Importacion", then the
// file name with its last extension removed, plus ".txt". "XML" is removed whatever its case. A
// dot in the folder name is not an extension, and a name that starts with a dot keeps it.
TEST_F(RunReportTest, ReportIsNamedAfterTheDirectionAndTheXmlFileWithoutItsExtension) {
  struct Case {
    const char* xml;
    RunDirection direction;
    const char* report;
  };
  const Case cases[] = {
      {"/a/b/horario.xml", RunDirection::kExport, "/a/b/InformeExportacionhorario.txt"},
      {"/a/b/horario.xml", RunDirection::kImport, "/a/b/InformeImportacionhorario.txt"},
      {"C:\\datos\\Horario.XML", RunDirection::kExport, "C:\\datos\\InformeExportacionHorario.txt"},
      {"C:\\datos\\Horario.XML", RunDirection::kImport, "C:\\datos\\InformeImportacionHorario.txt"},
      {"horario", RunDirection::kImport, "InformeImportacionhorario.txt"},
      {"/a.b/.oculto", RunDirection::kExport, "/a.b/InformeExportacion.oculto.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(RunReportPath(c.xml, c.direction), c.report);
  }
}

// Without notices nothing is written, so the folder still holds only the XML.
TEST_F(RunReportTest, WithoutNoticesThereIsNoFileAndThePlainMessage) {
  EXPECT_EQ(CompletedRunMessage(xml_, RunDirection::kExport, {}), "Proceso finalizado");
  EXPECT_EQ(Files(), std::vector<std::string>{"horario 2026.xml"});
}

// The copy paragraph sits between the finished line and the notice count, with a blank line
// between paragraphs.
TEST_F(RunReportTest, TheCopyOfTheReplacedSetComesBeforeTheNotices) {
  const std::string copy = folder_ + "/copias/20261213-123000";
  EXPECT_EQ(CompletedRunMessage(xml_, RunDirection::kExport, {}, copy),
            "Proceso finalizado\n\nSe ha guardado una copia en " + copy);
  EXPECT_EQ(CompletedRunMessage(xml_, RunDirection::kExport, kTwo, copy),
            "Proceso finalizado\n\nSe ha guardado una copia en " + copy +
                "\n\nHay 2 avisos sobre datos cambiados o que no se pudieron pasar. Están en:\n" + folder_ +
                "/InformeExportacionhorario 2026.txt");
}

// A timetable that may belong to the set before the last export is said in
// the message itself, and the report holds it too.
TEST_F(RunReportTest, ASolucOlderThanTheExportIsSaidInTheMessage) {
  const Notice older{NoticeKind::kSolucAnterior, "SOLUC", 0, "", "", "SOLUC se escribió antes de la última exportación"};
  // The message is cut where the notice count starts, so only the leading paragraphs are compared.
  const std::string message = CompletedRunMessage(xml_, RunDirection::kImport, {older});
  EXPECT_EQ(message.substr(0, message.find("\n\nHay un aviso")),
            "Proceso finalizado\n\nSOLUC se escribió antes de la última exportación");
  // The report also lists this notice under its own heading with a count of one.
  EXPECT_NE(ReadFile(folder_ + "/InformeImportacionhorario 2026.txt").find("SOLUC anterior a la última exportación (1)"),
            std::string::npos);
}

TEST_F(RunReportTest, NoticesAreSavedBesideTheXmlFileAndTheMessageSaysWhereOnALineOfItsOwn) {
  const std::string report = folder_ + "/InformeExportacionhorario 2026.txt";
  EXPECT_EQ(CompletedRunMessage(xml_, RunDirection::kExport, kTwo),
            "Proceso finalizado\n\nHay 2 avisos sobre datos cambiados o que no se pudieron pasar. Están en:\n" +
                report);
  // The report starts with a UTF-8 byte-order mark and uses CRLF line ends. It names the XML, then
  // has one section per notice kind with its count. Each line gives the table, entry or record
  // number, field, value in guillemets, and the notice text.
  EXPECT_EQ(ReadFile(report),
            "\xEF\xBB\xBF"
            "Avisos de TransVelmarSauce sobre " + xml_ + "\r\n"
            "\r\n"
            "Códigos cortos distintos de su origen (1):\r\n"
            "  - PROFESORES, entrada 2, PROFT.ABREV «ana»: el código corto es «ana1»\r\n"
            "\r\n"
            "Registros de SOLUC con DIA 0 (omitidos) (1):\r\n"
            "  - SOLUC, registro 4, DIA «0»: no se escribe\r\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"InformeExportacionhorario 2026.txt", "horario 2026.xml"}));
}

// When the report's folder is missing, saving fails and the message says so, including the reason
// that names the folder. rfind at 0 checks the message's start.
TEST_F(RunReportTest, AReportThatCannotBeSavedIsSaidAndTheRunStillEnds) {
  const std::string missing = folder_ + "/no-such-folder/horario.xml";
  const std::string message = CompletedRunMessage(missing, RunDirection::kImport, {kTwo[0]});
  EXPECT_EQ(message.rfind("Proceso finalizado\n\nHay un aviso, pero no se pudo guardar su informe: ", 0), 0u)
      << message;
  EXPECT_NE(message.find("no-such-folder"), std::string::npos) << message;
}

// An export, then an import of the same file: each leaves its own report, and
// the import's leaves the export's as it was.
TEST_F(RunReportTest, TheMainFormShowsTheReportAfterACompletedRun) {
  // The cases run in order in one folder, so each sees the reports left by earlier ones. The
  // export report is read before each run to check that an import leaves it unchanged.
  struct Case {
    bool import;
    std::vector<Notice> notices;
    std::vector<std::string> files;  // the folder afterwards
    std::string report;              // the report the message names; "" none
    std::string count;               // how the message counts the notices
  };
  const std::string exported = "InformeExportacionhorario 2026.txt";
  const std::string imported = "InformeImportacionhorario 2026.txt";
  const std::string xml = "horario 2026.xml";
  const Case cases[] = {{false, kTwo, {exported, xml}, exported, "2 avisos"},
                        {true, {kTwo[1]}, {exported, imported, xml}, imported, "un aviso"},
                        {false, {}, {exported, imported, xml}, "", ""},
                        {true, {}, {exported, imported, xml}, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.import);
    const std::string export_report =
        fs::exists(folder_ + "/" + exported) ? ReadFile(folder_ + "/" + exported) : "";
    view_.log.clear();
    runs_.notices = c.notices;
    // Each case gets a fresh form, with the log cleared and that case's notices scripted.
    TMForm form({}, view_, runs_);
    // Set so that the view's CloseWindow can run this form's FormClose.
    view_.form = &form;
    form.FormCreate();
    // The file dialog answers with the fixture's XML, so the run goes through without a cancel.
    view_.file_answers = {xml_};
    c.import ? form.BImportarClick() : form.BExportarClick();
    EXPECT_EQ(Files(), c.files);
    if (c.import) {
      EXPECT_EQ(ReadFile(folder_ + "/" + exported), export_report);
    }
    const std::string message =
        c.report.empty() ? std::string("message:Proceso finalizado")
                         : "message:Proceso finalizado\n\nHay " + c.count +
                               " sobre datos cambiados o que no se pudieron pasar. Están en:\n" + folder_ + "/" +
                               c.report;
    // The message is searched for in the log rather than at a fixed place, since other calls are
    // logged around it.
    EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), message), view_.log.end())
        << ::testing::PrintToString(view_.log);
    // Each completed run, with or without notices, leaves Transformado at 1.
    EXPECT_EQ(form.Transformado(), 1);
  }
}

}  // namespace
}  // namespace tvs
