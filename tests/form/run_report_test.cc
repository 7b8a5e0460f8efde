// The report a completed run leaves beside the chosen file when it had
// notices, and the message that says where it went.
#include "form/run_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_views_helpers.h"
#include "form/main_form.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    xml_ = folder_ + "/horario 2026.xml";
    WriteFileDurably(xml_, "<SERVICIO/>");
    NumParametros = 0;
    Transformado = 0;
    runs_.existing_files = {xml_};
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder temp_;
  std::string folder_;
  std::string xml_;
  testing::FakeMainFormView view_;
  testing::FakeRuns runs_;
};

const std::vector<Notice> kTwo = {
    {NoticeKind::kCodigoCambiado, "PROFESORES", 2, "PROFT.ABREV", "ana", "el código corto es «ana1»"},
    {NoticeKind::kDiaCero, "SOLUC", 4, "DIA", "0", "no se escribe"},
};

TEST_F(RunReportTest, ReportIsNamedAfterTheXmlFileWithoutItsExtension) {
  EXPECT_EQ(RunReportPath("/a/b/horario.xml"), "/a/b/InformeVelmarhorario.txt");
  EXPECT_EQ(RunReportPath("C:\\datos\\Horario.XML"), "C:\\datos\\InformeVelmarHorario.txt");
  EXPECT_EQ(RunReportPath("horario"), "InformeVelmarhorario.txt");
  EXPECT_EQ(RunReportPath("/a.b/.oculto"), "/a.b/InformeVelmar.oculto.txt");
}

TEST_F(RunReportTest, WithoutNoticesThereIsNoFileAndThePlainMessage) {
  EXPECT_EQ(CompletedRunMessage(xml_, {}), "Proceso finalizado");
  EXPECT_EQ(Files(), std::vector<std::string>{"horario 2026.xml"});
}

TEST_F(RunReportTest, TheCopyOfTheReplacedSetComesBeforeTheNotices) {
  const std::string copy = folder_ + "/copias/20261213-123000";
  EXPECT_EQ(CompletedRunMessage(xml_, {}, copy), "Proceso finalizado\n\nSe ha guardado una copia en " + copy);
  EXPECT_EQ(CompletedRunMessage(xml_, kTwo, copy),
            "Proceso finalizado\n\nSe ha guardado una copia en " + copy +
                "\n\nHay 2 avisos sobre datos cambiados o que no se pudieron pasar. Están en " + folder_ +
                "/InformeVelmarhorario 2026.txt");
}

// A timetable that may belong to the set before the last export is said in
// the message itself, and the report holds it too.
TEST_F(RunReportTest, ASolucOlderThanTheExportIsSaidInTheMessage) {
  const Notice older{NoticeKind::kSolucAnterior, "SOLUC", 0, "", "", "SOLUC se escribió antes de la última exportación"};
  const std::string message = CompletedRunMessage(xml_, {older});
  EXPECT_EQ(message.substr(0, message.find("\n\nHay un aviso")),
            "Proceso finalizado\n\nSOLUC se escribió antes de la última exportación");
  EXPECT_NE(ReadFile(folder_ + "/InformeVelmarhorario 2026.txt").find("SOLUC anterior a la última exportación (1)"),
            std::string::npos);
}

TEST_F(RunReportTest, NoticesAreSavedBesideTheXmlFileAndTheMessageSaysWhere) {
  const std::string report = folder_ + "/InformeVelmarhorario 2026.txt";
  EXPECT_EQ(CompletedRunMessage(xml_, kTwo),
            "Proceso finalizado\n\nHay 2 avisos sobre datos cambiados o que no se pudieron pasar. Están en " +
                report);
  EXPECT_EQ(ReadFile(report),
            "\xEF\xBB\xBF"
            "Avisos de TransVelmarSauce sobre " + xml_ + "\r\n"
            "\r\n"
            "Códigos cortos distintos de su origen (1):\r\n"
            "  - PROFESORES, entrada 2, PROFT.ABREV «ana»: el código corto es «ana1»\r\n"
            "\r\n"
            "Registros de SOLUC con DIA 0 (omitidos) (1):\r\n"
            "  - SOLUC, registro 4, DIA «0»: no se escribe\r\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"InformeVelmarhorario 2026.txt", "horario 2026.xml"}));
}

TEST_F(RunReportTest, AReportThatCannotBeSavedIsSaidAndTheRunStillEnds) {
  const std::string missing = folder_ + "/no-such-folder/horario.xml";
  const std::string message = CompletedRunMessage(missing, {kTwo[0]});
  EXPECT_EQ(message.rfind("Proceso finalizado\n\nHay un aviso, pero no se pudo guardar su informe: ", 0), 0u)
      << message;
  EXPECT_NE(message.find("no-such-folder"), std::string::npos) << message;
}

TEST_F(RunReportTest, TheMainFormShowsTheReportAfterACompletedRun) {
  struct Case {
    bool import;
    std::vector<Notice> notices;
    bool file;
  };
  const Case cases[] = {{false, kTwo, true}, {true, kTwo, true}, {false, {}, false}, {true, {}, false}};
  for (const Case& c : cases) {
    fs::remove(folder_ + "/InformeVelmarhorario 2026.txt");
    view_.log.clear();
    runs_.notices = c.notices;
    MainForm form({}, view_, runs_);
    view_.form = &form;
    form.FormCreate();
    view_.file_answers = {xml_};
    c.import ? form.BImportarClick() : form.BExportarClick();
    EXPECT_EQ(fs::exists(folder_ + "/InformeVelmarhorario 2026.txt"), c.file) << c.import;
    const std::string message = "message:" + CompletedRunMessage(xml_, c.notices);
    EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), message), view_.log.end())
        << ::testing::PrintToString(view_.log);
    EXPECT_EQ(Transformado, 1);
  }
}

}  // namespace
}  // namespace tvs
