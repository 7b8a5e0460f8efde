// The main window's decisions, on a view without a toolkit: hosted mode, the
// order of the steps of both runs, their messages, the run result and when
// the window closes.
#include "form/tm_form.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_views_helpers.h"
#include "formats/dbf.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "support/test_system.h"
#include "working/copies.h"
#include "working/working_folder.h"

namespace tvs {
namespace {

using testing::FakeTMFormView;
using testing::FakeRuns;
using Log = std::vector<std::string>;

// The fake runs treat these two paths as the files that exist; any other path, such as
// "/no/hay.xml" in the run-result table, ends a run with the missing-file message.
constexpr char kXml[] = "/datos/sauce/export.xml";
constexpr char kOtherXml[] = "/datos/sauce/otro.xml";

// Holds one fake view, one set of fake runs and the form under test; tests that loop over cases
// reset the view and call Create again, which replaces the form.
class TMFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runs_.existing_files = {kXml, kOtherXml};
    // The runs write into the view's own log, so one list shows view calls and run steps in their
    // real order, e.g. "cursor:hourglass", then "export:" and the path, then "cursor:normal".
    // Later assignments of a fresh FakeTMFormView to view_ keep the same object, so this pointer
    // stays valid for every case.
    runs_.log = &view_.log;
  }

  // Creates the form as the window's creation does; the log starts empty.
  TMForm& Create(std::vector<std::string> parameters) {
    // Destroys any earlier form before the new one takes the same view and fake runs; the
    // parameters are the command-line words after the program name.
    form_ = std::make_unique<TMForm>(std::move(parameters), view_, runs_);
    // Points the view at the new form before FormCreate runs, so the view holds no pointer to the
    // form just destroyed.
    view_.form = form_.get();
    form_->FormCreate();
    return *form_;
  }

  // Run-result file that the hosted window writes at its close; Written() has no value until
  // something is written, and Remove() clears it between cases.
  testing::RunResultFile ini_;
  FakeTMFormView view_;
  FakeRuns runs_;
  std::unique_ptr<TMForm> form_;
};

// With no parameters, a fresh form has run result 0, no parameters counted and no XML path, and
// creation logs nothing.
TEST_F(TMFormTest, CreationStartsWithNoRunResult) {
  TMForm& form = Create({});
  EXPECT_EQ(form.Transformado(), 0);
  EXPECT_EQ(form.NumParametros(), 0);
  EXPECT_EQ(form.ArchivoXML(), "");
  EXPECT_TRUE(view_.log.empty());
}

TEST_F(TMFormTest, CommandLineTable) {
  struct Case {
    std::vector<std::string> parameters;
    Log at_create;  // what creation does
    int num_parametros;
    const char* starts;  // the run the show starts: "export:", "import:" or ""
  };
  // Expected error for a handle given with a "0x" prefix; the case for "$1A2B" below expects the
  // same wording.
  const std::string bad_hex =
      "error:El identificador de la ventana anfitriona \"0x1A2B\" no es un número hexadecimal "
      "válido (solo cifras 0-9 y letras A-F, sin prefijo ni signo)";
  // The command word is matched ignoring case ("EXPORTAR", "ImPoRtAr"), and the handle is read as
  // hex: "1A2B" is 6699 and "ff" is 255. Only two parameters host the window; one or three leave
  // NumParametros at 0. A rejected handle logs an error and sets NumParametros to 0, but the run
  // it names still starts.
  const Case cases[] = {
      {{}, {}, 0, ""},
      {{"exportar"}, {}, 0, ""},
      {{"exportar", "1A2B", "x"}, {}, 0, ""},
      {{"EXPORTAR", "1A2B"}, {"embed:6699"}, 2, "export:"},
      {{"ImPoRtAr", "ff"}, {"embed:255"}, 2, "import:"},
      {{"exportar", "0"}, {"embed:0"}, 2, "export:"},
      {{"exportar", "FFFFFFFF"}, {"embed:4294967295"}, 2, "export:"},
      // Not trimmed: nothing starts, the window waits inside the host.
      {{" exportar", "1A2B"}, {"embed:6699"}, 2, ""},
      {{"transformar", "1A2B"}, {"embed:6699"}, 2, ""},
      // A bad handle: an error box, no hosting; the named run starts all the same.
      {{"exportar", "0x1A2B"}, {bad_hex}, 0, "export:"},
      {{"importar", "$1A2B"},
       {"error:El identificador de la ventana anfitriona \"$1A2B\" no es un número hexadecimal "
        "válido (solo cifras 0-9 y letras A-F, sin prefijo ni signo)"},
       0, "import:"},
      {{"exportar", "100000000"},
       {"error:El identificador de la ventana anfitriona \"100000000\" es demasiado grande para "
        "una ventana (máximo FFFFFFFF)"},
       0, "export:"},
      {{"exportar", ""},
       {"error:Falta el identificador de la ventana anfitriona (segundo parámetro)"}, 0,
       "export:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parameters));
    // Each case starts from a clean view with one XML answer queued, so a run that starts gets
    // past the file dialog and logs "export:" or "import:" followed by kXml.
    view_ = FakeTMFormView();
    view_.file_answers = {std::string(kXml)};
    TMForm& form = Create(c.parameters);
    EXPECT_EQ(view_.log, c.at_create);
    EXPECT_EQ(form.NumParametros(), c.num_parametros);
    // Hosting follows the parameter count: only a count of 2 hosts the window.
    EXPECT_EQ(form.Hosted(), c.num_parametros == 2);

    // Drops the creation entries, so the check below sees only what FormShow did.
    view_.log.clear();
    form.FormShow();
    const std::string started = std::string(c.starts) + kXml;
    const bool started_any = std::find(view_.log.begin(), view_.log.end(), started) != view_.log.end();
    // A run must start exactly when the case names one. When the case names none, FormShow must
    // log nothing at all, not even the file dialog.
    EXPECT_EQ(started_any, *c.starts != '\0') << ::testing::PrintToString(view_.log);
    if (*c.starts == '\0') {
      EXPECT_TRUE(view_.log.empty());
    }
  }
}

// A completed export by hand: the file dialog comes before the hourglass, which wraps only the
// run; then come the end message and the buttons switched off. The run result is 1, the path is
// kept and the window stays open.
TEST_F(TMFormTest, ExportByHandGoesThroughItsStepsInOrder) {
  TMForm& form = Create({});
  view_.file_answers = {std::string(kXml)};
  form.BExportarClick();
  const Log want = {"file-dialog",          "cursor:hourglass",          std::string("export:") + kXml,
                    "cursor:normal",        "message:Proceso finalizado", "buttons:off"};
  EXPECT_EQ(view_.log, want);
  EXPECT_EQ(form.Transformado(), 1);
  EXPECT_EQ(form.ArchivoXML(), kXml);
  EXPECT_FALSE(view_.closed);
}

TEST_F(TMFormTest, TheEndMessageNamesTheCopyOfTheReplacedSet) {
  TMForm& form = Create({});
  // When the runs report a copy folder, the end message adds a blank line and a sentence naming
  // that folder.
  runs_.copy = "C:\\VTEMP\\copias\\20261213-123000";
  view_.file_answers = {std::string(kXml)};
  form.BExportarClick();
  EXPECT_NE(std::find(view_.log.begin(), view_.log.end(),
                      "message:Proceso finalizado\n\nSe ha guardado una copia en C:\\VTEMP\\copias\\20261213-123000"),
            view_.log.end())
      << ::testing::PrintToString(view_.log);
}

// With "importar" and a handle, FormShow starts the import itself; after the end message the
// window closes, and the close writes run result 1.
TEST_F(TMFormTest, HostedImportClosesAndWritesOne) {
  TMForm& form = Create({"importar", "1A2B"});
  view_.log.clear();
  view_.file_answers = {std::string(kXml)};
  form.FormShow();
  const Log want = {"file-dialog",   "cursor:hourglass",           std::string("import:") + kXml,
                    "cursor:normal", "message:Proceso finalizado", "buttons:off",
                    "close"};
  EXPECT_EQ(view_.log, want);
  EXPECT_EQ(ini_.Written(), 1);
}

// Part of the run-result table: every way a run can end, by hand and hosted.
TEST_F(TMFormTest, RunResultTable) {
  // kCancelledFirst: the file dialog answers nothing and the form has no earlier path.
  // kTypedMissing: the dialog answers a path that is not among the existing files.
  enum class Outcome { kCompleted, kCancelledFirst, kTypedMissing, kFailure };
  struct Case {
    const char* name;
    bool hosted;
    bool import;
    Outcome outcome;
    // Run result after the run: 1 when it completed, 0 when it failed or was cancelled by hand, -1
    // when it was cancelled hosted.
    int transformado;
    bool closes;
    const char* message;  // the run's last message
  };
  // In this table, a failure is the only hosted ending that leaves the window open; the run result
  // then is 0.
  const Case cases[] = {
      {"export by hand", false, false, Outcome::kCompleted, 1, false, "message:Proceso finalizado"},
      {"import by hand", false, true, Outcome::kCompleted, 1, false, "message:Proceso finalizado"},
      {"export hosted", true, false, Outcome::kCompleted, 1, true, "message:Proceso finalizado"},
      {"cancel by hand", false, false, Outcome::kCancelledFirst, 0, false,
       "message:No existe archivo"},
      {"cancel hosted", true, true, Outcome::kCancelledFirst, -1, true,
       "message:No existe archivo"},
      {"missing by hand", false, true, Outcome::kTypedMissing, 0, false,
       "message:No existe archivo"},
      {"missing hosted", true, false, Outcome::kTypedMissing, -1, true,
       "message:No existe archivo"},
      {"failure by hand", false, false, Outcome::kFailure, 0, false, "error:la tabla falló"},
      {"failure hosted", true, true, Outcome::kFailure, 0, false, "error:la tabla falló"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeTMFormView();
    // Clears the run-result file, so Written() below sees only what this case wrote.
    ini_.Remove();
    runs_.failure = c.outcome == Outcome::kFailure ? "la tabla falló" : "";
    // The "1A2B" handle makes the form hosted; the run is started by the click below, not by
    // FormShow.
    TMForm& form = Create(c.hosted ? std::vector<std::string>{"x", "1A2B"}
                                     : std::vector<std::string>{});
    // No answer is queued for kCancelledFirst, so the file dialog returns nothing.
    if (c.outcome == Outcome::kCompleted || c.outcome == Outcome::kFailure)
      view_.file_answers = {std::string(kXml)};
    if (c.outcome == Outcome::kTypedMissing) view_.file_answers = {std::string("/no/hay.xml")};
    c.import ? form.BImportarClick() : form.BExportarClick();

    EXPECT_EQ(form.Transformado(), c.transformado);
    EXPECT_EQ(view_.closed, c.closes);
    // The buttons are switched off only after a completed run; every other ending leaves them
    // usable for another try.
    EXPECT_EQ(view_.buttons_enabled, c.outcome != Outcome::kCompleted);
    EXPECT_EQ(view_.cursor, CursorShape::kNormal);
    // Keeps only message and error boxes; each case must show exactly one.
    const std::vector<std::string> shown = [&] {
      std::vector<std::string> out;
      for (const auto& line : view_.log)
        if (line.starts_with("message:") || line.starts_with("error:")) out.push_back(line);
      return out;
    }();
    EXPECT_EQ(shown, std::vector<std::string>{c.message});
    // The run result reaches the file only through the close, and only hosted.
    if (c.closes) {
      EXPECT_EQ(ini_.Written(), c.transformado);
    } else {
      EXPECT_FALSE(ini_.Written().has_value());
      // For a window left open, the user's close writes the run result when hosted (0 after the
      // failure) and writes nothing by hand.
      form.FormClose();  // the user closes the window
      if (c.hosted) {
        EXPECT_EQ(ini_.Written(), c.transformado);
      } else {
        EXPECT_FALSE(ini_.Written().has_value());
      }
    }
  }
}

// With no earlier path and no answer, the run stops before the hourglass: only the dialog and the
// message are logged, and the path stays empty.
TEST_F(TMFormTest, MissingFileEndsTheRunBeforeTheCursorChanges) {
  TMForm& form = Create({});
  form.BExportarClick();  // cancelled at the first run: the path is empty
  EXPECT_EQ(view_.log, (Log{"file-dialog", "message:No existe archivo"}));
  EXPECT_EQ(form.ArchivoXML(), "");
}

TEST_F(TMFormTest, FailedRunShowsTheErrorAndLeavesTheWindowReady) {
  runs_.failure = "Hora no válida \"25:00\" en la entrada 3 de la lista INTERVALOS";
  TMForm& form = Create({});
  view_.file_answers = {std::string(kXml)};
  form.BExportarClick();
  const Log want = {"file-dialog", "cursor:hourglass", std::string("export:") + kXml,
                    "cursor:normal",
                    "error:Hora no válida \"25:00\" en la entrada 3 de la lista INTERVALOS"};
  EXPECT_EQ(view_.log, want);
  EXPECT_EQ(form.Transformado(), 0);
  // The run result stays 0 and the buttons stay usable, so another run can follow.
  EXPECT_TRUE(view_.buttons_enabled);

  // Cancelled now, the run repeats with the file chosen before.
  runs_.failure.clear();
  view_.log.clear();
  form.BImportarClick();
  // The dialog had no answer left, so the import runs on kXml, the path kept from the failed
  // export, and completes with result 1.
  EXPECT_EQ(view_.log[2], std::string("import:") + kXml);
  EXPECT_EQ(form.Transformado(), 1);
}

// A cancelled run uses the last path chosen, whichever run chose it: the failed import chose
// kOtherXml, and the cancelled export then runs on it and completes.
TEST_F(TMFormTest, CancelKeepsThePathOfTheOtherRun) {
  TMForm& form = Create({});
  runs_.failure = "falla";
  view_.file_answers = {std::string(kOtherXml)};
  form.BImportarClick();
  runs_.failure.clear();
  form.BExportarClick();  // cancelled
  EXPECT_EQ(form.ArchivoXML(), kOtherXml);
  EXPECT_EQ(form.Transformado(), 1);
}

TEST_F(TMFormTest, FrameDialogComesBackUntilTheChoiceIsValidWithTheArrowMeanwhile) {
  // The fake runs ask once for the time-frame choice; the form keeps showing the dialog until an
  // answer is accepted.
  runs_.frame_requests = 1;
  TMForm& form = Create({});
  view_.file_answers = {std::string(kXml)};
  // Two answers flagged false, then one flagged true. The dialog shows three times, all between
  // "cursor:normal" and the next hourglass, and all three answers are used.
  view_.frame_answers = {{false, ""}, {false, "M         T         N         "},
                         {true, "M         N         "}};
  form.BExportarClick();
  const std::string dialog = std::string("frame-dialog:") + kXml;
  const Log want = {"file-dialog",   "cursor:hourglass", std::string("export:") + kXml,
                    "cursor:normal", dialog,             dialog,
                    dialog,          "cursor:hourglass", "cursor:normal",
                    "message:Proceso finalizado", "buttons:off"};
  EXPECT_EQ(view_.log, want);
  // The accepted choice becomes MarcosElegidos.
  EXPECT_EQ(form.MarcosElegidos(), "M         N         ");
  EXPECT_TRUE(view_.frame_answers.empty());
}

// The question before the export blanks values filled in Tavoleno: only when
// there are some, after the time-frame dialog, with the arrow while it is up;
// its answer goes to the run, which completes either way.
TEST_F(TMFormTest, TheExportAsksOnlyBeforeBlankingTavolenosValuesAndPassesTheAnswerOn) {
  // One blanked field: table PROFT, field DEPART, in 3 rows. The expected question comes from the
  // same function the form uses.
  const std::vector<BlankedField> blanked = {{"PROFT", "DEPART", 3}};
  const std::string question = "ask:" + ConservarQuestionText(blanked);
  const std::string dialog = std::string("frame-dialog:") + kXml;
  struct Case {
    const char* name;
    std::vector<BlankedField> blanked;
    std::deque<bool> answers;
    std::vector<std::string> parameters;
    Log want;
  };
  // With nothing blanked, no question appears. With a blanked field, the question comes after the
  // frame dialog's hourglass pair, then another hourglass wraps the carry-over step, which logs
  // "yes" or "no" from the answer.
  const Case cases[] = {
      {"nothing blanked", {}, {}, {},
       {"file-dialog", "cursor:hourglass", std::string("export:") + kXml, "cursor:normal", dialog,
        "cursor:hourglass", "cursor:normal", "message:Proceso finalizado", "buttons:off"}},
      {"Sí", blanked, {true}, {},
       {"file-dialog", "cursor:hourglass", std::string("export:") + kXml, "cursor:normal", dialog,
        "cursor:hourglass", "cursor:normal", question, "cursor:hourglass", "carry-over:yes", "cursor:normal",
        "message:Proceso finalizado", "buttons:off"}},
      {"No, hosted", blanked, {false}, {"exportar", "1A2B"},
       {"file-dialog", "cursor:hourglass", std::string("export:") + kXml, "cursor:normal", dialog,
        "cursor:hourglass", "cursor:normal", question, "cursor:hourglass", "carry-over:no", "cursor:normal",
        "message:Proceso finalizado", "buttons:off", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeTMFormView();
    runs_.frame_requests = 1;
    runs_.blanked = c.blanked;
    TMForm& form = Create(c.parameters);
    view_.log.clear();
    view_.file_answers = {std::string(kXml)};
    // One accepted frame answer, so the dialog shows once.
    view_.frame_answers = {{true, "M         "}};
    view_.yes_no_answers = c.answers;
    ini_.Remove();
    // Cases with parameters are hosted and start the export from FormShow; the case without starts
    // it by the click.
    c.parameters.empty() ? form.BExportarClick() : form.FormShow();
    EXPECT_EQ(view_.log, c.want);
    // Every queued yes/no answer must be used: none in the first case, one in the others.
    EXPECT_TRUE(view_.yes_no_answers.empty());
    EXPECT_EQ(form.Transformado(), 1);
    // Only the hosted window writes the result, at its close.
    if (c.parameters.empty())
      EXPECT_FALSE(ini_.Written().has_value());
    else
      EXPECT_EQ(ini_.Written(), 1);
  }
}

// Consecutive entries of one table share a line under the table's label, joined by commas; a count
// of 1 gives "fila", other counts give "filas".
TEST(ConservarQuestionTextTest, NamesEachTableAndFieldWithItsRowsAndWhatEachAnswerDoes) {
  EXPECT_EQ(ConservarQuestionText({{"PROFT", "DEPART", 3},
                                   {"PROFT", "EMAIL", 1},
                                   {"ASIGT", "CPROF", 40},
                                   {"ASIGT", "CAULA", 38},
                                   {"GRUPOST", "TURNO", 2}}),
            "Las tablas de la carpeta de trabajo tienen datos rellenados en Tavoleno que esta exportación "
            "dejaría en blanco:\n\n"
            "Profesores (PROFT): DEPART en 3 filas, EMAIL en 1 fila\n"
            "Asignaturas de cada grupo (ASIGT): CPROF en 40 filas, CAULA en 38 filas\n"
            "Grupos (GRUPOST): TURNO en 2 filas\n\n"
            "¿Desea conservarlos?\n\n"
            "Sí: pasan a las mismas entradas de las nuevas tablas, y cada entrada conserva su código corto.\n"
            "No: las nuevas tablas tienen solo lo que da el documento.\n\n"
            "En los dos casos se guarda una copia de las tablas actuales.");
}

TEST_F(TMFormTest, FrameDialogThatFailsEndsTheRunWithTheNormalCursor) {
  runs_.frame_requests = 1;
  TMForm& form = Create({"exportar", "1A2B"});
  view_.file_answers = {std::string(kXml)};
  // With no frame answer queued, the fake dialog throws, and the form turns the exception into an
  // error box.
  form.FormShow();  // no answer scripted: the dialog throws
  EXPECT_EQ(view_.cursor, CursorShape::kNormal);
  EXPECT_EQ(view_.log.back(), "error:no answer left for the time-frame dialog");
  EXPECT_EQ(form.Transformado(), 0);
  // A hosted run that fails keeps the window open, as in the run-result table.
  EXPECT_FALSE(view_.closed);
}

TEST_F(TMFormTest, RunInProgressWhileTheDialogsAreUp) {
  TMForm& form = Create({});
  EXPECT_FALSE(form.RunInProgress());
  // A view whose file dialog records RunInProgress while it is up and then cancels.
  struct Probe : FakeTMFormView {
    TMForm* probed = nullptr;
    bool seen = false;
    std::optional<std::string> ChooseXmlFile() override {
      seen = probed->RunInProgress();
      return std::nullopt;
    }
  } probe;
  // A second form on the probe view, apart from the fixture's; only the click is exercised, so
  // FormCreate is not called.
  TMForm probed({}, probe, runs_);
  probe.probed = &probed;
  probed.BExportarClick();
  // The run counts as in progress while the file dialog is up, and no longer once the click
  // returns, even though the run was cancelled.
  EXPECT_TRUE(probe.seen);
  EXPECT_FALSE(probed.RunInProgress());
}

TEST_F(TMFormTest, RunResultThatCannotBeWrittenIsShownAndTheCloseGoesAhead) {
  TMForm& form = Create({"exportar", "1A2B"});
  // A folder where the file should be: the write fails.
  std::filesystem::create_directories(ini_.Path() + "/dentro");
  view_.log.clear();
  form.FormShow();  // cancelled: -1
  // Four entries: the dialog, the missing-file message, the close, and only then the error for the
  // failed write, so the write failing does not hold back the close.
  ASSERT_EQ(view_.log.size(), 4u) << ::testing::PrintToString(view_.log);
  EXPECT_EQ(Log(view_.log.begin(), view_.log.begin() + 3),
            (Log{"file-dialog", "message:No existe archivo", "close"}));
  const std::string& error = view_.log[3];
  EXPECT_TRUE(error.starts_with("error:No se pudo guardar el resultado para Tavoleno.\n")) << error;
  // The error names the path of the file that could not be written.
  EXPECT_NE(error.find(ini_.Path()), std::string::npos) << "names the file: " << error;
  EXPECT_TRUE(std::filesystem::is_directory(ini_.Path() + "/dentro"));
}

TEST_F(TMFormTest, ByHandTheCloseWritesNothing) {
  // One parameter does not host the window, so the close writes no run result and logs nothing.
  TMForm& form = Create({"exportar"});
  form.FormClose();
  EXPECT_TRUE(view_.log.empty());
  EXPECT_FALSE(ini_.Written().has_value());
}

// Where the keyboard focus goes: the first control of the tab order as the
// window comes up, and after each run's message box the button that started
// it, or the first control when the run disabled that button. A run that
// closed the window moves no focus.
TEST_F(TMFormTest, FocusAtTheStartAndAfterEachRun) {
  struct Case {
    const char* name;
    std::vector<std::string> parameters;
    bool import;
    const char* file;  // the file the dialog answers; null: cancelled
    std::string failure;
    Log focused;  // after FormShow and the run
  };
  // FormShow always focuses BClose first. After a completed run by hand, focus stays on BClose
  // because the run switched the buttons off; after a missing file or a failure, focus goes to the
  // button that started the run. Hosted runs that close the window add nothing.
  const Case cases[] = {
      {"completed export", {}, false, kXml, "", {"BClose", "BClose"}},
      {"completed import", {}, true, kXml, "", {"BClose", "BClose"}},
      {"missing file, export", {}, false, nullptr, "", {"BClose", "BExportar"}},
      {"missing file, import", {}, true, nullptr, "", {"BClose", "BImportar"}},
      {"failed import", {}, true, kXml, "tabla rota", {"BClose", "BImportar"}},
      {"hosted, missing file", {"importar", "1A2B"}, true, nullptr, "", {"BClose"}},
      {"hosted, completed", {"exportar", "1A2B"}, false, kXml, "", {"BClose"}},
      {"hosted, failed", {"exportar", "1A2B"}, false, kXml, "tabla rota", {"BClose", "BExportar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeTMFormView();
    runs_.failure = c.failure;
    TMForm& form = Create(c.parameters);
    // Focus is set only from FormShow on.
    EXPECT_TRUE(view_.focused.empty()) << "nothing is focused before the window comes up";
    if (c.file) view_.file_answers = {std::string(c.file)};
    form.FormShow();  // hosted: the run starts here
    // By hand, a click after the window is up starts the run; hosted, FormShow has already started
    // it.
    if (c.parameters.empty()) c.import ? form.BImportarClick() : form.BExportarClick();
    EXPECT_EQ(view_.focused, c.focused);
  }
  runs_.failure.clear();
}

TEST_F(TMFormTest, HostGoneClosesTheWindowOnceNoRunIsInProgress) {
  struct Case {
    const char* name;
    std::vector<std::string> parameters;  // hosted ones start their run as shown
    bool gone_in_file_dialog;             // otherwise once the window is up
    const char* file;                     // the dialog's answer; nullptr cancels
    std::string failure;
    Log want;  // from the window's showing on
    std::optional<int> written;  // the run result the close wrote
  };
  const std::string exported = std::string("export:") + kXml;
  // "nada" hosts the window without starting a run. When the host goes while no run is in
  // progress, the window closes at once, writing 0 hosted and nothing by hand. When it goes during
  // the file dialog, the close waits for the run's end, even after a failure that would otherwise
  // leave the window open.
  const Case cases[] = {
      {"hosted, no run", {"nada", "1A2B"}, false, nullptr, "", {"close"}, 0},
      {"by hand, no run", {}, false, nullptr, "", {"close"}, std::nullopt},
      {"hosted, completed run", {"exportar", "1A2B"}, true, kXml, "",
       {"file-dialog", "cursor:hourglass", exported, "cursor:normal",
        "message:Proceso finalizado", "buttons:off", "close"},
       1},
      {"hosted, failed run", {"exportar", "1A2B"}, true, kXml, "tabla rota",
       {"file-dialog", "cursor:hourglass", exported, "cursor:normal", "error:tabla rota",
        "close"},
       0},
      {"hosted, cancelled run", {"importar", "1A2B"}, true, nullptr, "",
       {"file-dialog", "message:No existe archivo", "close"}, -1},
      {"by hand, failed run", {}, true, kXml, "tabla rota",
       {"file-dialog", "cursor:hourglass", exported, "cursor:normal", "error:tabla rota",
        "close"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_ = FakeTMFormView();
    ini_.Remove();
    runs_.failure = c.failure;
    TMForm& form = Create(c.parameters);
    view_.log.clear();
    if (c.file) view_.file_answers = {std::string(c.file)};
    if (c.gone_in_file_dialog) {
      // Called while the file dialog is up: the host disappears in the middle of the run, and the
      // window must still be open at that moment.
      view_.during_file_dialog = [&form, this] {
        form.HostWindowDestroyed();
        EXPECT_FALSE(view_.closed) << "closed while the run is in progress";
      };
    }
    form.FormShow();
    // By hand, FormShow starts no run, so this click starts the one the host's loss interrupts.
    if (c.parameters.empty() && c.gone_in_file_dialog) form.BExportarClick();
    // Otherwise the host goes after the window is up, while no run is in progress.
    if (!c.gone_in_file_dialog) form.HostWindowDestroyed();
    EXPECT_EQ(view_.log, c.want);
    EXPECT_EQ(ini_.Written(), c.written);
    // Gone again, or a close after the form's own: nothing more.
    view_.log.clear();
    form.HostWindowDestroyed();
    EXPECT_TRUE(view_.log.empty()) << ::testing::PrintToString(view_.log);
  }
  runs_.failure.clear();
}

TEST_F(TMFormTest, DialogFolderIsTheSauceFolderWhateverItsCase) {
  struct Case {
    const char* name;
    const char* make;  // a folder made in the working folder; "" for none
    const char* want;  // the dialog's folder in the working folder; "" for itself
  };
  // The folder is found in any letter case and returned in the case it has on disk. With no such
  // folder, or only a plain file of that name, the dialog opens in the working folder itself.
  const Case cases[] = {
      {"as Tavoleno writes it", "sauce", "sauce"},
      {"capitalised", "Sauce", "Sauce"},
      {"upper case", "SAUCE", "SAUCE"},
      {"none", "", ""},
      {"a file of that name", nullptr, ""},
  };
  TMForm& form = Create({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch folder for each case, made the working folder through TRANSVELMAR_VTEMP.
    const std::filesystem::path vtemp =
        std::filesystem::path(tvs::test::MakeScratchFolder("tvs_form_dialog"));
    tvs::test::SetEnvironment("TRANSVELMAR_VTEMP", vtemp.string());
    if (!c.make) {
      testing::WriteFile((vtemp / "sauce").string(), "");
    } else if (*c.make) {
      std::filesystem::create_directory(vtemp / c.make);
    }
    EXPECT_EQ(form.XmlDialogFolder(), *c.want ? JoinPath(vtemp.string(), c.want) : vtemp.string());
    std::filesystem::remove_all(vtemp);
    // Once the working folder is gone, the dialog folder is empty.
    EXPECT_EQ(form.XmlDialogFolder(), "") << "no working folder";
  }
  tvs::test::UnsetEnvironment("TRANSVELMAR_VTEMP");
}

TEST(RunResultIniPathTest, BesideTheExecutableOrInTheNamedFolder) {
  // Starts with the variable unset, so the first case sees the default.
  tvs::test::UnsetEnvironment("TRANSVELMAR_INI_DIR");
  testing::TempFolder executable, named;
  struct Case {
    const char* name;
    const std::string* ini_dir;   // TRANSVELMAR_INI_DIR; nullptr unset
    const char* existing;         // a file already in the folder written to
    const std::string* folder;    // where the file is
    const char* want;             // its name there
  };
  // Without TRANSVELMAR_INI_DIR the file goes beside the executable; with it, into the named
  // folder. Off Windows, a file already there under another letter case is used under its own
  // name.
  const Case cases[] = {
      {"beside the executable", nullptr, nullptr, &executable.path(), "Tavoleno.ini"},
      {"in the named folder", &named.path(), nullptr, &named.path(), "Tavoleno.ini"},
#ifndef _WIN32
      {"an existing file in another case", nullptr, "TAVOLENO.INI", &executable.path(),
       "TAVOLENO.INI"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ini_dir) tvs::test::SetEnvironment("TRANSVELMAR_INI_DIR", *c.ini_dir);
    // The existing file is placed in the folder where the case expects the result.
    if (c.existing) testing::WriteFile(JoinPath(*c.folder, c.existing), "");
    EXPECT_EQ(RunResultIniPath(executable.path()), JoinPath(*c.folder, c.want));
    // Unset after each case, so the next case starts from the default again.
    tvs::test::UnsetEnvironment("TRANSVELMAR_INI_DIR");
  }
}

TEST_F(TMFormTest, HelpButtonAndHelpKey) {
  TMForm& form = Create({});
  // The help button opens the contents; the help key opens context 3.
  form.Button1Click();
  form.HelpKeyPressed();
  EXPECT_EQ(view_.log, (Log{"help:contents", "help:context 3"}));
}

}  // namespace
}  // namespace tvs

namespace tvs {
namespace {

// The form on the engine's runs: a hosted export of the bundled example into
// a working folder of the test's own, the frame dialog answered by the view.
TEST(TMFormOnTheEngineTest, HostedExportOfTheExampleBuildsTheTables) {
  // The engine's runs need a real working folder: a scratch one, named through TRANSVELMAR_VTEMP.
  const std::filesystem::path vtemp =
      std::filesystem::path(tvs::test::MakeScratchFolder("tvs_form_vtemp"));
  tvs::test::SetEnvironment("TRANSVELMAR_VTEMP", vtemp.string());

  testing::RunResultFile ini;
  testing::FakeTMFormView view;
  // The engine's runs replace the fakes, so the tables are really written to disk.
  const std::unique_ptr<FormRuns> runs = MakeEngineRuns();
  // A hosted export: FormShow starts it, and the close at its end writes the run result.
  TMForm form({"exportar", "1A2B"}, view, *runs);
  view.form = &form;
  // A copy beside the working folder: the run leaves its report of notices
  // beside the document it read, and the example stays as it is.
  const std::filesystem::path example = vtemp.string() + "_sauce-export.xml";
  std::filesystem::copy_file(std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml", example,
                             std::filesystem::copy_options::overwrite_existing);
  view.file_answers = {example.string()};
  // One accepted time-frame answer holding one frame code; the form keeps it as MarcosElegidos.
  view.frame_answers = {{true, "JT01      "}};
  form.FormCreate();
  form.FormShow();

  // A written 1 shows that the hosted run completed and the window closed.
  EXPECT_EQ(ini.Written(), 1);
  EXPECT_EQ(form.MarcosElegidos(), "JT01      ");
  // Each expected table must exist as a .DBF file in the working folder.
  for (const char* table : {"ASIGNOMT", "ASIGNOMT2", "PROFT", "AULAT", "CURSOST", "GRUPOST",
                            "ASIGT", "DIASHORAST"}) {
    EXPECT_TRUE(std::filesystem::exists(vtemp / (std::string(table) + ".DBF"))) << table;
  }
  // The example loses codes and the morning frame: its report is beside it.
  const std::filesystem::path beside =
      example.parent_path() / (kExportReportPrefix + example.stem().string() + ".txt");
  EXPECT_TRUE(std::filesystem::exists(beside));
  tvs::test::UnsetEnvironment("TRANSVELMAR_VTEMP");
  std::filesystem::remove_all(vtemp);
  // The copy and its report lie outside the scratch folder, so remove_all above does not reach
  // them.
  std::filesystem::remove(example);
  std::filesystem::remove(beside);
}

// The question on the engine's runs, by hand: a second export of the example
// over a set whose teachers got their departments in Tavoleno asks, after the
// time-frame dialog; "Sí" keeps the departments, "No" blanks them. The first
// export, into an empty folder, asks nothing.
TEST(TMFormOnTheEngineTest, TheAnswerToTheQuestionDecidesWhetherTavolenosValuesStay) {
  const std::filesystem::path vtemp =
      std::filesystem::path(tvs::test::MakeScratchFolder("tvs_form_vtemp"));
  tvs::test::SetEnvironment("TRANSVELMAR_VTEMP", vtemp.string());
  const std::filesystem::path example = vtemp.string() + "_sauce-export.xml";
  std::filesystem::copy_file(std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml", example,
                             std::filesystem::copy_options::overwrite_existing);
  const std::unique_ptr<FormRuns> runs = MakeEngineRuns();
  // Each call builds a new view and form on the same engine runs and working folder, runs one
  // export by hand with the given yes/no answers, and returns the log.
  auto run = [&](std::deque<bool> answers) {
    testing::FakeTMFormView view;
    TMForm form({}, view, *runs);
    view.form = &form;
    view.file_answers = {example.string()};
    view.frame_answers = {{true, "JT01      "}};  // one showing: a second build asks nothing
    view.yes_no_answers = answers;
    form.FormCreate();
    form.BExportarClick();
    EXPECT_EQ(form.Transformado(), 1) << ::testing::PrintToString(view.log);
    EXPECT_TRUE(view.yes_no_answers.empty());
    return view.log;
  };
  auto departments = [&] {
    // Reads the DEPART column of PROFT from the working folder, row by row.
    const DbfTable proft = ParseDbf(ReadFile(FindTableFile(vtemp.string(), "PROFT")), "PROFT");
    std::vector<std::string> column;
    for (size_t r = 0; r < proft.RecordCount(); ++r)
      column.emplace_back(proft.Text(r, proft.FieldIndex("DEPART")));
    return column;
  };
  // Writes "Dep1", "Dep2" and so on into DEPART, so row r gets r + 1, saves the table, and returns
  // the column as read back from disk.
  auto fill = [&] {
    const std::string path = FindTableFile(vtemp.string(), "PROFT");
    DbfTable proft = ParseDbf(ReadFile(path), "PROFT");
    for (size_t r = 0; r < proft.RecordCount(); ++r)
      proft.SetText(r, proft.FieldIndex("DEPART"), "Dep" + std::to_string(r + 1));
    WriteFileDurably(path, EncodeDbf(proft));
    return departments();
  };
  // Keeps the text of each "ask:" entry without its 4-character prefix.
  auto asked = [](const Log& log) {
    std::vector<std::string> questions;
    for (const std::string& line : log)
      if (line.rfind("ask:", 0) == 0) questions.push_back(line.substr(4));
    return questions;
  };

  // The first export goes into an empty folder, so there is nothing to keep and nothing is asked.
  EXPECT_EQ(asked(run({})), std::vector<std::string>{});
  const std::vector<std::string> filled = fill();
  // Every row was filled, so the count in the question is the number of rows.
  const std::string question = ConservarQuestionText({{"PROFT", "DEPART", filled.size()}});
  const Log yes = run({true});
  EXPECT_EQ(asked(yes), std::vector<std::string>{question});
  // The question must come after the frame dialog in the log.
  EXPECT_LT(std::find(yes.begin(), yes.end(), "frame-dialog:" + example.string()),
            std::find(yes.begin(), yes.end(), "ask:" + question));
  // "Sí" carries the filled departments into the new tables.
  EXPECT_EQ(departments(), filled);
  // The end message still names the copy of the set replaced.
  ASSERT_GE(yes.size(), 2u);
  // The last log entry is "buttons:off", so the end message is the entry before it.
  const std::string& end_message = yes[yes.size() - 2];
  EXPECT_NE(end_message.find("Se ha guardado una copia en " + CopiesFolder(vtemp.string())), std::string::npos)
      << end_message;

  // "No" brings the same question, and DEPART comes back empty in every row.
  EXPECT_EQ(asked(run({false})), std::vector<std::string>{question});
  EXPECT_EQ(departments(), std::vector<std::string>(filled.size(), ""));
  // Blanked now: nothing left to ask about.
  EXPECT_EQ(asked(run({})), std::vector<std::string>{});

  tvs::test::UnsetEnvironment("TRANSVELMAR_VTEMP");
  std::filesystem::remove_all(vtemp);
  std::filesystem::remove(example);
  // The runs' report lies beside the example, outside the scratch folder.
  std::filesystem::remove(RunReportPath(example.string(), RunDirection::kExport));
}

// An import of a SOLUC without records writes its document and says so in
// the report the window leaves beside it.
TEST(TMFormOnTheEngineTest, ImportOfAnEmptySolucIsInTheReport) {
  const std::filesystem::path vtemp =
      std::filesystem::path(tvs::test::MakeScratchFolder("tvs_form_vtemp"));
  tvs::test::SetEnvironment("TRANSVELMAR_VTEMP", vtemp.string());
  const std::filesystem::path example = vtemp.string() + "_sauce-export.xml";
  std::filesystem::copy_file(std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml", example,
                             std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path beside = RunReportPath(example.string(), RunDirection::kImport);
  const std::unique_ptr<FormRuns> runs = MakeEngineRuns();
  testing::RunResultFile ini;
  {
    testing::FakeTMFormView view;
    // A hosted export first, so the working folder holds the tables the import reads; the ASSERT
    // stops the test if that export did not complete.
    TMForm form({"exportar", "1A2B"}, view, *runs);
    view.form = &form;
    view.file_answers = {example.string()};
    view.frame_answers = {{true, "JT01      "}};
    form.FormCreate();
    form.FormShow();
    ASSERT_EQ(ini.Written(), 1);
  }
  // The example's SOLUC with its record count at 0 and its records gone.
  std::string soluc = testing::ReadBytes(std::string(TVS_SOURCE_DIR) + "/examples/SOLUC.DBF");
  // Bytes 8 and 9 hold the header length, low byte first: the bytes 0x41 and 0x01 would give
  // 0x141, that is 321.
  const size_t header = static_cast<unsigned char>(soluc[8]) | static_cast<unsigned char>(soluc[9]) << 8;
  // Keeps only the header and adds the 0x1A end-of-file byte, so no records follow.
  soluc = soluc.substr(0, header) + "\x1A";
  // Bytes 4 to 7 hold the record count; zeroing all four sets it to 0.
  for (size_t i = 4; i < 8; ++i) soluc[i] = '\0';
  testing::WriteFile((vtemp / "SOLUC.DBF").string(), soluc);
  // Removes any earlier report, so the report read below is this import's own.
  std::filesystem::remove(beside);

  testing::FakeTMFormView view;
  TMForm form({"importar", "1A2B"}, view, *runs);
  view.form = &form;
  view.file_answers = {example.string()};
  form.FormCreate();
  // Cleared after creation, so the 1 checked below is the import's result and not the export's.
  ini.Remove();
  form.FormShow();
  EXPECT_EQ(ini.Written(), 1);
  const std::string report = testing::ReadBytes(beside.string());
  for (const char* line : {"Tabla SOLUC sin registros (ninguna sesión escrita) (1):",
                           "  - SOLUC: la tabla SOLUC no tiene registros: el documento no lleva ninguna sesión"})
    EXPECT_NE(report.find(line), std::string::npos) << report;
  tvs::test::UnsetEnvironment("TRANSVELMAR_VTEMP");
  std::filesystem::remove_all(vtemp);
  std::filesystem::remove(example);
  std::filesystem::remove(beside);
  // Removes the document the import wrote beside the example, named by the "ResultadoVelmar"
  // prefix before the example's file name.
  std::filesystem::remove(example.parent_path() / ("ResultadoVelmar" + example.filename().string()));
}

}  // namespace
}  // namespace tvs
