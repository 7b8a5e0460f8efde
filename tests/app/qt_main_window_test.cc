/*
 * Tests the main window: its frame, panels, controls, tab order and F1 help, the file dialog
 * opened by the run buttons, and how export and import runs end, by hand or hosted from the
 * command line, including what the ini file holds once the window has closed. Each test builds the
 * window through MakeForm, which swaps the help actions for recorders. Modal dialogs are driven by
 * a ModalScript set up in a block around the click or show that opens them, and what each box or
 * dialog showed comes back in SeenMessageBox and SeenFileDialog. AppFoldersTest supplies the
 * working and ini folders, SetUp adds the dialog's folder where documents are written, and
 * TearDown fails a test that leaves an override cursor up.
 */
#include "app/qt_main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/gradient_panel.h"
#include "app/help_viewer.h"
#include "app/main_loop.h"
#include "app_test_helpers.h"
#include "form/tm_form.h"
#include "formats/dbf.h"
#include "platform/files.h"

namespace tvs {
namespace {

using testing::AppFoldersTest;
using testing::ModalScript;
using testing::SeenFileDialog;
using testing::SeenMessageBox;

// The trailing blank is part of the caption the window must show.
const QString kCaption = QStringLiteral("Exportar e importar datos entre Tavoleno y Sauce ");
const QString kTitle = QStringLiteral("TransVelmarSauce");
const QString kFinished = QStringLiteral("Proceso finalizado");
const QString kNoFile = QStringLiteral("No existe archivo");
// What IniContent gives when the file cannot be opened, so "never written" differs from any
// content the window writes.
constexpr char kNoIni[] = "(no file)";

// The smallest export that completes: one time frame with one interval (the
// other lists empty), so that no frame dialog is asked.
constexpr char kSmallExport[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<SERVICIO><SALIDAS>
 <listasal seq="JORNADAS"><listasal>
  <salida>M</salida><salida>Mañana</salida><salida>L-V</salida>
 </listasal></listasal>
 <listasal seq="INTERVALOS"><listasal>
  <salida dato="CODIGO_SAUCE">101</salida><salida dato="NOMBRE">Primera</salida>
  <salida dato="INICIO">8:00</salida><salida dato="FIN">8:55</salida>
  <salida dato="ORDEN">1</salida><salida dato="CLAVE_JORNADA">M</salida>
 </listasal></listasal>
</SALIDAS></SERVICIO>
)";

// The same with a start time the slot builder cannot read: the run fails in
// its last builder, after the hourglass was set.
constexpr char kFailingExport[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<SERVICIO><SALIDAS>
 <listasal seq="JORNADAS"><listasal><salida>M</salida></listasal></listasal>
 <listasal seq="INTERVALOS"><listasal>
  <salida dato="CODIGO_SAUCE">101</salida><salida dato="INICIO">8h</salida>
  <salida dato="FIN">8:55</salida><salida dato="ORDEN">1</salida>
  <salida dato="CLAVE_JORNADA">M</salida>
 </listasal></listasal>
</SALIDAS></SERVICIO>
)";

// The closing tag does not match the inner open one, so the document fails to parse before any
// table is built.
constexpr char kNotWellFormed[] = "<SERVICIO><SALIDAS></SERVICIO>";

// The ini text a finished session writes, with CRLF line ends, e.g. IniWith("-1") gives
// "[Transformadores]\r\nTransformado=-1\r\n".
std::string IniWith(const char* value) {
  return std::string("[Transformadores]\r\nTransformado=") + value + "\r\n";
}

class QtMainWindowTest : public AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    // A fatal failure in the base SetUp returns only from that call, so it is checked here before
    // the folders are used.
    if (HasFatalFailure()) return;
    // The dialog's folder, spelt as a user's disk may have it.
    ASSERT_TRUE(QDir(vtemp_.path()).mkdir(QStringLiteral("Sauce")));
  }

  void TearDown() override {
    AppFoldersTest::TearDown();
    // The base teardown runs first; any cursor still overridden then fails the test, and all of
    // them are popped so the next test starts clean.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hourglass left behind";
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

  QString SauceFolder() const { return vtemp_.filePath(QStringLiteral("Sauce")); }

  // Writes a document into the dialog's folder; returns its full path.
  QString WriteDocument(const QString& name, const char* content) const {
    // EXPECT rather than ASSERT: a file that cannot be opened is reported, and the path is still
    // returned.
    const QString path = QDir(SauceFolder()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  // Reads a file in the ini folder as raw bytes; a missing or unreadable file gives kNoIni.
  std::string IniContent(const QString& name = QStringLiteral("Tavoleno.ini")) const {
    QFile file(ini_dir_.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return kNoIni;
    return file.readAll().toStdString();
  }

  // Tables are looked for in the working folder, one level above the dialog's folder.
  bool WorkingTableExists(const QString& file_name) const {
    return QFileInfo::exists(vtemp_.filePath(file_name));
  }

  // The real help actions are replaced by recorders, so requests are counted rather than shown:
  // the contents action records the path, the context action the path and number.
  std::unique_ptr<QtMainWindow> MakeForm(const QStringList& parameters) {
    auto form = std::make_unique<QtMainWindow>(parameters);
    form->SetHelpActions(
        {[this](QWidget*, const QString& path) { help_contents_.push_back(path); },
         [this](QWidget*, const QString& path, int context) {
           help_contexts_.emplace_back(path, context);
         }});
    return form;
  }

  template <typename T>
  static T* Child(QtMainWindow& form, const char* name) {
    // Finds a child of the given type and name anywhere under the window; a missing one is a
    // non-fatal failure and gives nullptr, so callers ASSERT on it where they must use it.
    T* w = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  std::vector<QString> help_contents_;
  std::vector<std::pair<QString, int>> help_contexts_;
};

// A plain box, shown with the program's title, the given text and only "Aceptar"; its icon is not
// checked.
void ExpectPlainBox(const SeenMessageBox& seen, const QString& text) {
  EXPECT_TRUE(seen.shown) << text.toStdString();
  EXPECT_EQ(seen.title, kTitle);
  EXPECT_EQ(seen.text, text);
  EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("Aceptar")});
}

// Any error box: the program's title, a critical icon, a non-empty text and only "Aceptar"; the
// text itself is left to the caller.
void ExpectErrorBox(const SeenMessageBox& seen) {
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.title, kTitle);
  EXPECT_FALSE(seen.text.isEmpty());
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("Aceptar")});
}

// ---------------------------------------------------------------- layout --

TEST_F(QtMainWindowTest, WindowFrameCaptionSizeAndFont) {
  auto form = MakeForm({});
  EXPECT_EQ(form->windowTitle(), kCaption);
  // Equal minimum and maximum sizes keep the window at the table's size; the messages name
  // resizing as the cause if they differ.
  const QSize size = testing::QRectOf(layout::MainWindow().bounds).size();
  EXPECT_EQ(form->size(), size);
  EXPECT_EQ(form->minimumSize(), size) << "resizable";
  EXPECT_EQ(form->maximumSize(), size) << "resizable";
  // A fixed dialog border: caption and close box only. Without
  // CustomizeWindowHint Qt would add its default minimise and maximise boxes.
  const Qt::WindowFlags flags = form->windowFlags();
  // Only the type bits are compared, so the window must be a plain top-level Qt::Window, not a
  // dialog or tool window.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window) << "its own entry in the task bar";
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_FALSE(flags & Qt::FramelessWindowHint);
  EXPECT_EQ(form->font().family(), QString::fromLatin1(layout::MainWindow().font.family));
  EXPECT_EQ(form->font().pointSize(), layout::MainWindow().font.size);
  // The main window is the top-level window named "MForm".
  QWidget* main_window = nullptr;
  // The last top-level widget named "MForm" must be this form, so no other window takes that name.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("MForm")) main_window = w;
  }
  EXPECT_EQ(main_window, form.get());
}

// The panels' places and colours are checked against the layout table in
// form_layout_test.cc; here, that they paint them.
TEST_F(QtMainWindowTest, PanelsPaintTheirThreeColours) {
  auto form = MakeForm({});
  for (const layout::Panel& c : layout::MainWindow().panels) {
    SCOPED_TRACE(c.name);
    auto* panel = Child<TDraw3D>(*form, c.name);
    ASSERT_NE(panel, nullptr);
    // Painted: first row the start colour, the middle row the middle one, the
    // last row the end colour (column 2 holds no control on any panel).
    const QImage image = panel->grab().toImage();
    const int h = image.height();
    const std::pair<int, QColor> rows[] = {
        {0, testing::QColorOf(c.start)}, {h / 2, testing::QColorOf(c.middle)}, {h - 1, testing::QColorOf(c.end)}};
    for (const auto& [y, want] : rows) {
      const QColor got = image.pixelColor(2, y);
      EXPECT_LE(std::abs(got.red() - want.red()), 3) << "row " << y;
      EXPECT_LE(std::abs(got.green() - want.green()), 3) << "row " << y;
      EXPECT_LE(std::abs(got.blue() - want.blue()), 3) << "row " << y;
    }
  }
}

// The controls' places, texts, fonts and colours are checked against the
// layout table in form_layout_test.cc; here, how they show them.
TEST_F(QtMainWindowTest, ControlsAsLaidOut) {
  auto form = MakeForm({});
  for (const layout::Control& c : layout::MainWindow().controls) {
    SCOPED_TRACE(c.name);
    auto* w = Child<QWidget>(*form, c.name);
    ASSERT_NE(w, nullptr);
    // Both Windows faces resolve to the metric-compatible Liberation Sans.
    EXPECT_EQ(QFontInfo(w->font()).family(), QStringLiteral("Liberation Sans"));
    auto* label = qobject_cast<QLabel*>(w);
    if (!label) continue;
    // Labels must not fill their background, so the panel's gradient shows through them.
    EXPECT_FALSE(label->autoFillBackground()) << "not transparent";
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // The text shows whole within the bounds.
    const QRect bounds = testing::QRectOf(c.bounds);
    const QFontMetrics metrics(label->font());
    // A wrapping label must fit its height at the table's width; a single-line label must fit both
    // the width of its text and one line's height.
    if (c.word_wrap) {
      EXPECT_LE(label->heightForWidth(bounds.width()), bounds.height());
    } else {
      EXPECT_LE(metrics.horizontalAdvance(label->text()), bounds.width());
      EXPECT_LE(metrics.height(), bounds.height());
    }
  }
}

TEST_F(QtMainWindowTest, ButtonsCarryTheStockGlyphs) {
  auto form = MakeForm({});
  QStyle* style = form->style();
  const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
  const QImage ok = image(style->standardIcon(QStyle::SP_DialogOkButton));
  const QImage close = image(style->standardIcon(QStyle::SP_DialogCloseButton));
  ASSERT_FALSE(ok.isNull());
  ASSERT_FALSE(close.isNull());
  // The two run buttons show the OK glyph and the close button the close glyph, each compared with
  // the style's own rendering; the help button has no icon.
  const std::pair<const char*, QImage> cases[] = {
      {"BExportar", ok}, {"BImportar", ok}, {"BClose", close}};
  for (const auto& [name, want] : cases) {
    auto* button = Child<QPushButton>(*form, name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(image(button->icon()), want) << name;
  }
  EXPECT_TRUE(Child<QPushButton>(*form, "Button1")->icon().isNull());
}

TEST_F(QtMainWindowTest, TabOrderRunsFromTheBottomStrip) {
  auto form = MakeForm({});
  QStringList chain;
  QWidget* w = form.get();
  // Walks at most 50 focus steps and, unlike the form layout check, keeps unnamed widgets, so any
  // extra tab stop shows up as an empty name.
  for (int i = 0; i < 50; ++i) {
    w = w->nextInFocusChain();
    if (w == form.get()) break;
    if (w->window() == form.get() && (w->focusPolicy() & Qt::TabFocus)) chain << w->objectName();
  }
  EXPECT_EQ(chain, (QStringList{"BClose", "Button1", "BExportar", "BImportar"}));

  // Once shown and active, the first control of the tab order has the focus.
  form->show();
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*form, "BClose"));
}

TEST_F(QtMainWindowTest, ByHandTheWindowIsCentredAndNoRunStarts) {
  ModalScript script;  // any modal window would be unexpected
  auto form = MakeForm({});
  form->show();
  const QRect screen = form->screen()->geometry();
  // Centred on the full screen geometry by integer halves of the free space: a 1920×1080 screen at
  // the origin gives (644, 407).
  EXPECT_EQ(form->pos(), QPoint(screen.x() + (screen.width() - 632) / 2,
                                screen.y() + (screen.height() - 266) / 2));
  EXPECT_TRUE(form->isVisible());
  // Without parameters nothing is hosted: no parameters counted, no result, and no document
  // chosen.
  EXPECT_EQ(form->Form().NumParametros(), 0);
  EXPECT_EQ(form->Form().Transformado(), 0);
  EXPECT_TRUE(form->ArchivoXML().isEmpty());
}

// ------------------------------------------------------------------ help --

TEST_F(QtMainWindowTest, HelpButtonOpensTheContents) {
  auto form = MakeForm({});
  form->show();
  // The help button asks for the contents of HelpFilePath once and for no context.
  Child<QPushButton>(*form, "Button1")->click();
  EXPECT_EQ(help_contents_, std::vector<QString>{HelpFilePath()});
  EXPECT_TRUE(help_contexts_.empty());
}

TEST_F(QtMainWindowTest, F1OpensContextThreeFromEveryControl) {
  auto form = MakeForm({});
  form->show();
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const char* const focused[] = {"BClose", "Button1", "BExportar", "BImportar"};
  // F1 on each of the four focusable controls gives exactly one context request, number 3, for the
  // same help file, and never a contents request.
  for (const char* name : focused) {
    SCOPED_TRACE(name);
    help_contexts_.clear();
    auto* w = Child<QWidget>(*form, name);
    w->setFocus();
    QTest::keyClick(w, Qt::Key_F1);
    ASSERT_EQ(help_contexts_.size(), 1u);
    EXPECT_EQ(help_contexts_[0].first, HelpFilePath());
    EXPECT_EQ(help_contexts_[0].second, 3);
  }
  EXPECT_TRUE(help_contents_.empty());
}

// ---------------------------------------------------- the file dialog ----

TEST_F(QtMainWindowTest, FileDialogOpensInTheSauceFolderWhateverItsCase) {
  // A second folder of another case is passed over when the exact one exists.
  struct FolderCase {
    const char* label;
    QString create;       // besides "Sauce" made by SetUp; "" for none
    bool remove_sauce;
    QString expected;     // relative to the working folder; "" the folder itself
  };
  // The cases set up the lookup: a folder of exactly the name asked for beats the mixed-case one
  // made by SetUp; with that one removed, an upper-case one is found; with no such folder, the
  // dialog opens in the working folder itself.
  const FolderCase cases[] = {
      {"mixed case", "", false, "Sauce"},
      {"exact name wins", "sauce", false, "sauce"},
      {"upper case", "SAUCE", true, "SAUCE"},
      {"none: the working folder", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QDir working(vtemp_.path());
    if (!c.create.isEmpty()) {
      ASSERT_TRUE(working.mkdir(c.create));
    }
    if (c.remove_sauce) {
      ASSERT_TRUE(working.rmdir(QStringLiteral("Sauce")));
    }
    SeenFileDialog seen;
    SeenMessageBox missing;
    {
      ModalScript script;
      // The dialog is cancelled and the "No existe archivo" box answered, so each case ends as a
      // run with no file.
      script.CancelFileDialog(&seen).AnswerMessageBox(&missing);
      auto form = MakeForm({});
      form->show();
      Child<QPushButton>(*form, "BExportar")->click();
    }
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Archivo XML"));
    EXPECT_EQ(seen.name_filters, QStringList{QStringLiteral("*.xml")});
    EXPECT_EQ(seen.default_suffix, QStringLiteral("xml"));
    EXPECT_EQ(seen.file_mode, QFileDialog::AnyFile);
    EXPECT_TRUE(seen.non_native);
    // Folders are compared by canonical path, so differences in separators or links do not matter.
    EXPECT_EQ(QDir(seen.directory).canonicalPath(),
              QDir(working.filePath(c.expected)).canonicalPath());
    ExpectPlainBox(missing, kNoFile);
    // Put the folders back as SetUp left them.
    if (!c.create.isEmpty()) {
      ASSERT_TRUE(working.rmdir(c.create));
    }
    if (c.remove_sauce) {
      ASSERT_TRUE(working.mkdir(QStringLiteral("Sauce")));
    }
  }
}

TEST_F(QtMainWindowTest, TypedNameGetsTheDefaultSuffixAndAMissingOneIsReported) {
  WriteDocument(QStringLiteral("muestra.xml"), kSmallExport);
  struct TypedCase {
    QString typed;
    QString expected_file;  // in the Sauce folder
    QString message;
  };
  // A name typed without a suffix gets ".xml": "falta" becomes a missing "falta.xml" and reports
  // no file, while "muestra" finds the written document and completes. The chosen path is kept
  // even when the file is missing.
  const TypedCase cases[] = {
      {"falta", "falta.xml", kNoFile},
      {"muestra", "muestra.xml", kFinished},
  };
  auto form = MakeForm({});
  form->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    SeenMessageBox box;
    {
      ModalScript script;
      script.TypeFileName(c.typed).AnswerMessageBox(&box);
      Child<QPushButton>(*form, "BExportar")->click();
    }
    ExpectPlainBox(box, c.message);
    EXPECT_EQ(form->ArchivoXML(), QDir(SauceFolder()).filePath(c.expected_file));
  }
}

// ----------------------------------------------------------- the runs ----

TEST_F(QtMainWindowTest, ExportByHandCompletesAndDisablesTheRunButtons) {
  const QString path = WriteDocument(QStringLiteral("muestra.xml"), kSmallExport);
  auto form = MakeForm({});
  // The spy counts windowClosed from here on, so the single close at the end can be checked.
  QSignalSpy closed(form.get(), &QtMainWindow::windowClosed);
  form->show();
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  SeenMessageBox finished;
  {
    ModalScript script;
    script.TypeFileName(QStringLiteral("muestra.xml")).AnswerMessageBox(&finished);
    Child<QPushButton>(*form, "BExportar")->click();
  }
  ExpectPlainBox(finished, kFinished);
  // The override cursor must already be restored when the finishing box comes up.
  EXPECT_TRUE(finished.cursor_restored) << "hourglass still up at \"Proceso finalizado\"";
  EXPECT_EQ(form->Form().Transformado(), 1);
  EXPECT_EQ(form->ArchivoXML(), path);
  EXPECT_EQ(form->MarcosElegidos(), "M");
  EXPECT_TRUE(WorkingTableExists(QStringLiteral("DIASHORAST.DBF")));
  // Nothing renamed or lost: no report beside the document.
  EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files), QStringList{QStringLiteral("muestra.xml")});
  EXPECT_FALSE(Child<QPushButton>(*form, "BExportar")->isEnabled());
  // The pressed button is disabled now: the focus is on the first of the tab
  // order, where Enter closes the window (the window active again, as the
  // offscreen platform leaves none active after a modal box).
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*form, "BClose"));
  EXPECT_FALSE(Child<QPushButton>(*form, "BImportar")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(*form, "BClose")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(*form, "Button1")->isEnabled());
  EXPECT_TRUE(form->isVisible()) << "by hand the window stays open";

  Child<QPushButton>(*form, "Button1")->click();  // help still works
  EXPECT_EQ(help_contents_.size(), 1u);
  // Closing by hand emits windowClosed once and hides the window, and the ini file is not written.
  Child<QPushButton>(*form, "BClose")->click();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(IniContent(), kNoIni) << "by hand nothing is written";
}

// An export over values filled in Tavoleno asks first, in a question box with
// "Sí" and "No" and the arrow while it is up: "No" blanks them, "Sí" keeps
// them. The first export, into an empty folder, asks nothing; nor does one
// over a set whose values are blank.
TEST_F(QtMainWindowTest, ExportOverTavolenosValuesAsksAndTheAnswerDecides) {
  WriteDocument(QStringLiteral("muestra.xml"), kSmallExport);
  const std::string diashorast = vtemp_.filePath(QStringLiteral("DIASHORAST.DBF")).toStdString();
  // One export in a new window: the question box is answered only when the case asks for it, then
  // the finishing box, whose text may go on after "Proceso finalizado".
  auto export_once = [&](SeenMessageBox* question, const QString& answer) {
    auto form = MakeForm({});
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    SeenMessageBox finished;
    {
      ModalScript script;
      script.TypeFileName(QStringLiteral("muestra.xml"));
      if (question != nullptr) script.AnswerMessageBox(question, answer);
      script.AnswerMessageBox(&finished);
      Child<QPushButton>(*form, "BExportar")->click();
    }
    EXPECT_TRUE(finished.text.startsWith(kFinished)) << finished.text.toStdString();
    EXPECT_EQ(form->Form().Transformado(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  };
  auto textodia = [&] {
    // Reads the TEXTODIA value of every record of the working table.
    const DbfTable t = ParseDbf(ReadFile(diashorast), "DIASHORAST");
    std::vector<std::string> column;
    for (size_t r = 0; r < t.RecordCount(); ++r) column.emplace_back(t.Text(r, t.FieldIndex("TEXTODIA")));
    return column;
  };
  auto fill = [&] {
    DbfTable t = ParseDbf(ReadFile(diashorast), "DIASHORAST");
    // Writes "Dia 0", "Dia 1", and so on into every record's TEXTODIA, saves the table and returns
    // the column as read back.
    for (size_t r = 0; r < t.RecordCount(); ++r) t.SetText(r, t.FieldIndex("TEXTODIA"), "Dia " + std::to_string(r));
    WriteFileDurably(diashorast, EncodeDbf(t));
    return textodia();
  };

  // Two exports with no question: the first into an empty folder, the second over blank values.
  export_once(nullptr, {});
  export_once(nullptr, {});
  const std::vector<std::string> filled = fill();
  ASSERT_FALSE(filled.empty());
  // The expected question comes from ConservarQuestionText for this table and field, with the
  // count of filled values.
  const QString text =
      QString::fromStdString(ConservarQuestionText({{"DIASHORAST", "TEXTODIA", filled.size()}}));
  for (const QString& answer : {QStringLiteral("No"), QStringLiteral("Sí")}) {
    SCOPED_TRACE(answer.toStdString());
    fill();
    SeenMessageBox question;
    export_once(&question, answer);
    EXPECT_TRUE(question.shown);
    EXPECT_EQ(question.title, kTitle);
    EXPECT_EQ(question.text, text);
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Sí"), QStringLiteral("No")}));
    EXPECT_TRUE(question.cursor_restored) << "hourglass up at the question";
    // "No" must leave every value blank and "Sí" must keep them all as filled.
    EXPECT_EQ(textodia(), answer == QStringLiteral("Sí") ? filled : std::vector<std::string>(filled.size()));
  }
}

TEST_F(QtMainWindowTest, FailingRunRestoresTheCursorAndCanBeRepeated) {
  const QString path = WriteDocument(QStringLiteral("mala.xml"), kFailingExport);
  auto form = MakeForm({});
  form->show();
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  SeenMessageBox first, second;
  {
    ModalScript script;
    script.TypeFileName(QStringLiteral("mala.xml")).AnswerMessageBox(&first);
    Child<QPushButton>(*form, "BExportar")->click();
  }
  ExpectErrorBox(first);
  // After the box, the button that started the run has the focus again.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*form, "BExportar"));
  // The error must name the unreadable value "8h" taken from the document.
  EXPECT_TRUE(first.text.contains(QStringLiteral("8h"))) << first.text.toStdString();
  EXPECT_TRUE(first.cursor_restored) << "hourglass still up at the error box";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A failed run leaves the result at 0 and both run buttons enabled, so it can be run again.
  EXPECT_EQ(form->Form().Transformado(), 0);
  EXPECT_TRUE(Child<QPushButton>(*form, "BExportar")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(*form, "BImportar")->isEnabled());
  // No table may be left behind by a run that fails in its last builder.
  EXPECT_FALSE(WorkingTableExists(QStringLiteral("DIASHORAST.DBF"))) << "tables all or none";

  // Cancelling the dialog now repeats the run with the file chosen before.
  {
    ModalScript script;
    script.CancelFileDialog().AnswerMessageBox(&second);
    Child<QPushButton>(*form, "BExportar")->click();
  }
  ExpectErrorBox(second);
  // The repeated run reads the same document and gives the same error.
  EXPECT_EQ(second.text, first.text);
  EXPECT_EQ(form->ArchivoXML(), path);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtMainWindowTest, DocumentThatIsNotWellFormedFailsBeforeAnyTable) {
  WriteDocument(QStringLiteral("rota.xml"), kNotWellFormed);
  auto form = MakeForm({});
  form->show();
  SeenMessageBox error;
  {
    ModalScript script;
    script.TypeFileName(QStringLiteral("rota.xml")).AnswerMessageBox(&error);
    Child<QPushButton>(*form, "BExportar")->click();
  }
  ExpectErrorBox(error);
  EXPECT_TRUE(error.text.contains(QStringLiteral("rota.xml"))) << error.text.toStdString();
  EXPECT_EQ(form->Form().Transformado(), 0);
  // Neither upper- nor lower-case DBF files may be in the working folder.
  EXPECT_TRUE(QDir(vtemp_.path()).entryList({"*.DBF", "*.dbf"}, QDir::Files).isEmpty());
}

// How each run ends, by hand and hosted, and what Tavoleno.ini holds after
// the window has closed. Hosted runs start from the first showing; by hand the
// test presses the button. A window that did not close itself is closed with
// "&Salir".
TEST_F(QtMainWindowTest, RunResultTable) {
  enum class FileAction { kCancel, kTypeMissing, kTypeGood, kTypeFailing, kNone };
  enum class Outcome { kFinished, kNoFile, kError, kNoRun };
  struct RunCase {
    const char* label;
    QStringList parameters;
    const char* button;  // by hand: the run button pressed
    FileAction file;
    Outcome outcome;
    int transformado;
    bool closes_itself;
    std::string ini;
  };
  // By hand the ini is never written. Hosted runs write the final result: 1 on success, -1 when
  // the dialog is cancelled or the typed file is missing, 0 on failure or with no direction. Only
  // hosted runs that complete or find no file close the window themselves.
  const RunCase cases[] = {
      {"by hand, cancelled", {}, "BExportar", FileAction::kCancel, Outcome::kNoFile, 0, false,
       kNoIni},
      {"by hand, typed missing", {}, "BExportar", FileAction::kTypeMissing, Outcome::kNoFile, 0,
       false, kNoIni},
      {"by hand, completed", {}, "BExportar", FileAction::kTypeGood, Outcome::kFinished, 1, false,
       kNoIni},
      {"by hand, failed", {}, "BExportar", FileAction::kTypeFailing, Outcome::kError, 0, false,
       kNoIni},
      {"by hand, import of a folder without tables fails", {}, "BImportar", FileAction::kTypeGood,
       Outcome::kError, 0, false, kNoIni},
      {"hosted, completed", {"exportar", "0"}, nullptr, FileAction::kTypeGood,
       Outcome::kFinished, 1, true, IniWith("1")},
      {"hosted, cancelled", {"exportar", "0"}, nullptr, FileAction::kCancel, Outcome::kNoFile, -1,
       true, IniWith("-1")},
      {"hosted, typed missing", {"exportar", "0"}, nullptr, FileAction::kTypeMissing,
       Outcome::kNoFile, -1, true, IniWith("-1")},
      {"hosted, failed", {"exportar", "0"}, nullptr, FileAction::kTypeFailing, Outcome::kError, 0,
       false, IniWith("0")},
      {"hosted import, cancelled", {"importar", "0"}, nullptr, FileAction::kCancel,
       Outcome::kNoFile, -1, true, IniWith("-1")},
      {"hosted import fails", {"importar", "0"}, nullptr, FileAction::kTypeGood, Outcome::kError,
       0, false, IniWith("0")},
      {"hosted, no direction", {"nada", "0"}, nullptr, FileAction::kNone, Outcome::kNoRun, 0,
       false, IniWith("0")},
  };
  WriteDocument(QStringLiteral("muestra.xml"), kSmallExport);
  WriteDocument(QStringLiteral("mala.xml"), kFailingExport);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts with no ini, an emptied working folder and both documents rewritten, so
    // tables from a completed case do not reach the next one.
    QFile::remove(ini_dir_.filePath(QStringLiteral("Tavoleno.ini")));
    QDir(vtemp_.path()).removeRecursively();
    QDir().mkpath(SauceFolder());
    WriteDocument(QStringLiteral("muestra.xml"), kSmallExport);
    WriteDocument(QStringLiteral("mala.xml"), kFailingExport);

    SeenMessageBox box;
    auto form = MakeForm(c.parameters);
    QSignalSpy closed(form.get(), &QtMainWindow::windowClosed);
    {
      ModalScript script;
      switch (c.file) {
        case FileAction::kCancel: script.CancelFileDialog(); break;
        case FileAction::kTypeMissing: script.TypeFileName(QStringLiteral("falta.xml")); break;
        case FileAction::kTypeGood: script.TypeFileName(QStringLiteral("muestra.xml")); break;
        case FileAction::kTypeFailing: script.TypeFileName(QStringLiteral("mala.xml")); break;
        case FileAction::kNone: break;
      }
      // The no-run case scripts no box, and none may be shown.
      if (c.outcome != Outcome::kNoRun) script.AnswerMessageBox(&box);
      // Hosted runs start from this first show, inside the script's block; by hand the button is
      // pressed right after.
      form->show();
      if (c.button) Child<QPushButton>(*form, c.button)->click();
    }
    switch (c.outcome) {
      case Outcome::kFinished: ExpectPlainBox(box, kFinished); break;
      case Outcome::kNoFile: ExpectPlainBox(box, kNoFile); break;
      case Outcome::kError: ExpectErrorBox(box); break;
      case Outcome::kNoRun: EXPECT_FALSE(box.shown); break;
    }
    EXPECT_EQ(form->Form().Transformado(), c.transformado);
    const bool completed = c.outcome == Outcome::kFinished;
    // A completed run leaves both run buttons disabled; any other ending leaves them enabled.
    EXPECT_EQ(Child<QPushButton>(*form, "BExportar")->isEnabled(), !completed);
    EXPECT_EQ(Child<QPushButton>(*form, "BImportar")->isEnabled(), !completed);
    EXPECT_EQ(closed.count(), c.closes_itself ? 1 : 0);
    EXPECT_EQ(form->isVisible(), !c.closes_itself);
    // A window left open must not have written the ini yet; closing it with the close button
    // writes it and emits windowClosed once.
    if (!c.closes_itself) {
      EXPECT_EQ(IniContent(), kNoIni) << "written before the close";
      Child<QPushButton>(*form, "BClose")->click();
      EXPECT_EQ(closed.count(), 1);
    }
    EXPECT_EQ(IniContent(), c.ini);
  }
}

// The two parameters: which mean hosted mode, which start a run, and what a
// bad window id does. Each run here is cancelled at its dialog.
TEST_F(QtMainWindowTest, CommandLineTable) {
  struct CommandLineCase {
    const char* label;
    QStringList parameters;
    bool error_box;   // a bad window id
    bool run_starts;
    bool hosted;
  };
  // Hosted needs exactly two parameters. The direction must be "exportar" or "importar", with only
  // A-Z letters compared without case and no blanks, or no run starts. The id must be bare hex
  // digits up to FFFFFFFF; a bad id gives an error box and no hosting, though a good direction
  // still starts a run.
  const CommandLineCase cases[] = {
      {"none", {}, false, false, false},
      {"one parameter", {"exportar"}, false, false, false},
      {"three parameters", {"exportar", "0", "x"}, false, false, false},
      {"letter case ignored", {"EXPORTAR", "1A2B"}, false, true, true},
      {"import, lower-case hex", {"Importar", "1a2b"}, false, true, true},
      {"handle 0", {"exportar", "0"}, false, true, true},
      {"leading blank: no run", {" exportar", "0"}, false, false, true},
      {"trailing blank: no run", {"exportar ", "0"}, false, false, true},
      {"neither direction", {"exportarx", "0"}, false, false, true},
      // U+0130 lowers to a plain "i" in Unicode, but only A-Z count.
      {"only A-Z are lowered", {QChar(0x130) + QStringLiteral("MPORTAR"), "0"}, false, false,
       true},
      {"leading zeros", {"exportar", "00000001A2B"}, false, true, true},
      {"largest id", {"exportar", "FFFFFFFF"}, false, true, true},
      {"0x prefix", {"exportar", "0x1A2B"}, true, true, false},
      {"dollar prefix", {"exportar", "$1A2B"}, true, true, false},
      {"sign", {"exportar", "-1"}, true, true, false},
      {"blank inside", {"exportar", "1A 2B"}, true, true, false},
      {"empty id", {"exportar", ""}, true, true, false},
      {"too large", {"exportar", "100000000"}, true, true, false},
      {"bad id, no direction", {"nada", "G1"}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QFile::remove(ini_dir_.filePath(QStringLiteral("Tavoleno.ini")));
    SeenMessageBox error, missing;
    SeenFileDialog dialog;
    // The form and its spy are declared outside the block so they outlive the script.
    std::unique_ptr<QtMainWindow> form;
    std::unique_ptr<QSignalSpy> closed;
    {
      ModalScript script;
      if (c.error_box) script.AnswerMessageBox(&error);
      if (c.run_starts) script.CancelFileDialog(&dialog).AnswerMessageBox(&missing);
      form = MakeForm(c.parameters);
      closed = std::make_unique<QSignalSpy>(form.get(), &QtMainWindow::windowClosed);
      form->show();
    }
    if (c.error_box) {
      ExpectErrorBox(error);
      EXPECT_TRUE(error.text.contains(c.parameters[1])) << error.text.toStdString();
      // Shown while the window is being created: centred on the screen, not
      // over the window not yet placed at the top left corner.
      const QPoint off = error.geometry.center() - error.screen_area.center();
      EXPECT_LE(off.manhattanLength(), 2)
          << "box at " << error.geometry.x() << "," << error.geometry.y();
    }
    EXPECT_EQ(dialog.shown, c.run_starts);
    if (c.run_starts) ExpectPlainBox(missing, kNoFile);
    // Hosting shows as two counted parameters and a frameless window.
    EXPECT_EQ(form->Form().NumParametros(), c.hosted ? 2 : 0);
    EXPECT_EQ(bool(form->windowFlags() & Qt::FramelessWindowHint), c.hosted);
    // Only a hosted run that starts closes the window by itself, as its dialog is cancelled,
    // leaving -1; other hosted windows are closed here and write 0; windows that are not hosted
    // write nothing.
    const bool closes_itself = c.hosted && c.run_starts;
    EXPECT_EQ(form->Form().Transformado(), closes_itself ? -1 : 0);
    EXPECT_EQ(closed->count(), closes_itself ? 1 : 0);
    if (!closes_itself) form->close();
    EXPECT_EQ(IniContent(), c.hosted ? IniWith(closes_itself ? "-1" : "0") : kNoIni);
  }
}

TEST_F(QtMainWindowTest, IniFileNamedInAnotherCaseIsTheOneWrittenAndKept) {
  const QString other = ini_dir_.filePath(QStringLiteral("TAVOLENO.INI"));
  {
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An ini whose name differs only in case, with another section before the result.
    file.write("[Tavoleno]\r\nIdioma=ES\r\n[Transformadores]\r\nTransformado=1\r\n");
  }
  {
    ModalScript script;
    // The box is answered without being recorded.
    script.CancelFileDialog().AnswerMessageBox(nullptr);
    auto form = MakeForm({"exportar", "0"});
    form->show();
  }
  // Only the result value changes; the other section and the file's upper-case name are kept, and
  // no lower-case file is made.
  EXPECT_EQ(IniContent(QStringLiteral("TAVOLENO.INI")),
            "[Tavoleno]\r\nIdioma=ES\r\n[Transformadores]\r\nTransformado=-1\r\n");
  EXPECT_FALSE(QFileInfo::exists(ini_dir_.filePath(QStringLiteral("Tavoleno.ini"))));
}

TEST_F(QtMainWindowTest, IniWriteFailureIsShownAndTheCloseGoesAhead) {
  // The result file's name taken by a folder: the write cannot replace it.
  ASSERT_TRUE(QDir(ini_dir_.path()).mkpath(QStringLiteral("Tavoleno.ini/dentro")));
  // Hosted with no direction, so only the close writes the ini.
  SeenMessageBox error;
  auto form = MakeForm({"nada", "0"});
  QSignalSpy closed(form.get(), &QtMainWindow::windowClosed);
  form->show();
  {
    ModalScript script;
    script.AnswerMessageBox(&error);
    // The close tries to write the ini, the error box names the file, and the window closes
    // anyway.
    Child<QPushButton>(*form, "BClose")->click();
  }
  ExpectErrorBox(error);
  EXPECT_TRUE(error.text.contains(QStringLiteral("Tavoleno.ini"))) << error.text.toStdString();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace tvs

namespace tvs {
namespace {

// The program's event loop ends when the main window closes, by the close
// button or by a hosted run that closes the window as it is first shown
// (before the loop has begun), and no window of the program is left on the
// screen: the help window goes with the main window.
TEST_F(QtMainWindowTest, ClosingTheWindowEndsTheEventLoopWithNoWindowLeft) {
  struct Case {
    const char* label;
    QStringList parameters;
    bool closes_itself;  // a hosted run whose dialog is cancelled
  };
  const Case cases[] = {
      {"by hand, \"&Salir\"", {}, false},
      {"hosted run closing the window as it is shown", {"exportar", "0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto form = MakeForm(c.parameters);
    // Another window of the program (as the help window is), open at the close.
    QWidget other(form.get(), Qt::Window);
    other.setObjectName(QStringLiteral("HelpWindow"));
    other.show();
    ModalScript script;
    // The hosted run closes the window during the first show inside RunUntilClosed, before its
    // loop starts.
    if (c.closes_itself) script.CancelFileDialog().AnswerMessageBox(nullptr);
    auto* close = Child<QPushButton>(*form, "BClose");
    // By hand, the click is queued so that it runs once the event loop is running.
    if (!c.closes_itself) QTimer::singleShot(0, close, [close] { close->click(); });
    // Should the loop not end, this ends it with another code.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(20000);

    // RunUntilClosed must return 0, the code of a loop ended by the window's close.
    EXPECT_EQ(RunUntilClosed(*form), 0) << "the event loop did not end with the window";
    EXPECT_FALSE(form->isVisible());
    QStringList left;
    // Every top-level widget still visible is listed by name; the list must be empty.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible()) left << w->objectName();
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(QStringLiteral(", ")).toStdString();
  }
}

}  // namespace
}  // namespace tvs
