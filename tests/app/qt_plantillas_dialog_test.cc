// The time-frame dialog QtPlantillasDialog, its chooser, and an export by hand that
// goes through it.
#include "app/qt_plantillas_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt_main_window.h"
#include "app/gradient_panel.h"
#include "app_test_helpers.h"
#include "formats/dbf.h"
#include "platform/files.h"
#include "export/sauce_document.h"
#include "support/time_frame_doc.h"

// Readable failure messages for lists of texts.
static void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  // Each text is printed in quotes, so that leading or trailing blanks, as in " M1 ", show in a
  // failure message.
  for (const QString& s : list) *os << " \"" << s.toStdString() << '"';
  *os << " }";
}

namespace tvs {
namespace {

using testing::AppFoldersTest;
using testing::ModalScript;
using testing::SeenMessageBox;

// The caption expected on every message box the closing check brings up; it is compared with
// seen.title.
const QString kTitle = QStringLiteral("TransVelmarSauce");
// Compared exactly with the box's text, so the \r\n between the two sentences is part of what is
// expected.
const QString kTooMany = QStringLiteral(
    "Demasiados Marcos Horarios seleccionados.\r\nComo máximo puede seleccionar 2 Marcos Horarios");
const QString kNoneSelected = QStringLiteral("Debe al menos seleccionar 1 Marco Horario.");

// --- Documents ------------------------------------------------------------

using Doc = testing::TimeFrameDoc;
// The shared document; the tests rely on its frames coming in the order M, T, N and on the hour
// lines each of them shows.
Doc ThreeFrames() { return testing::ThreeTimeFrames(); }

// Each test gets a fresh temporary directory; the dialog reads its document from a file path, so
// every document is written there first.
class QtPlantillasDialogTest : public ::testing::Test {
 protected:
  // Without a valid directory the writes below would go nowhere and every later check would
  // mislead.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Writes the document's XML under `name` and returns the path in the local 8-bit file-name
  // encoding, as a std::string for the dialog and SauceDocument::Load; with the default name each
  // call overwrites the same file.
  std::string Write(const Doc& doc, const QString& name = QStringLiteral("sauce.xml")) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT because the function returns a value; a failed open is recorded
    // and nothing is written.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(doc.Xml()));
    return QFile::encodeName(path).toStdString();
  }

  // A dialog over `doc`, shown (not modally, so that the test drives it).
  std::unique_ptr<QtPlantillasDialog> Show(const Doc& doc) {
    // With no parent the dialog is a top-level window owned only by the returned pointer.
    auto dialog = std::make_unique<QtPlantillasDialog>(nullptr, Write(doc));
    dialog->show();
    // Waiting for exposure makes geometry, focus and synthetic clicks act on a mapped window.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }

  QTemporaryDir dir_;
};

// Finds a descendant by object name at any depth. On a miss it records a failure naming the widget
// but still returns null, so callers that go on to use the result assert first.
template <typename T>
T* Child(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The frame list is ListBox2 and the hour lines of the shown frame are ListBox1, as the tests
// below fill them.
QListWidget* Frames(QWidget* d) { return Child<QListWidget>(d, "ListBox2"); }
QListWidget* Hours(QWidget* d) { return Child<QListWidget>(d, "ListBox1"); }

QStringList Texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The row is scrolled into view first, since visualItemRect of a row outside the viewport gives no
// point that can be clicked; the click goes to the viewport, which receives the list's mouse
// events.
void ClickItem(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QListWidgetItem* item = list->item(row);
  ASSERT_NE(item, nullptr) << "row " << row;
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(item).center());
}

// Clicks the first row plainly, the others with Ctrl held: the selection
// becomes exactly `rows`.
void SelectRows(QListWidget* list, const std::vector<int>& rows) {
  // With an empty `rows` no click happens, so a fresh dialog keeps its empty selection.
  for (size_t i = 0; i < rows.size(); ++i)
    ClickItem(list, rows[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
}

// The three ways a user can end the dialog; each must run the same closing check.
enum class CloseBy { kButton, kEnter, kCloseBox };

// The final return is reached only for a value outside the enum; the name is used in SCOPED_TRACE.
const char* Name(CloseBy how) {
  switch (how) {
    case CloseBy::kButton: return "button";
    case CloseBy::kEnter: return "Enter";
    case CloseBy::kCloseBox: return "close box";
  }
  return "";
}

void Close(QWidget* dialog, CloseBy how) {
  switch (how) {
    case CloseBy::kButton:
      // click() emits the button's signal without a mouse event.
      Child<QPushButton>(dialog, "BitBtnContinuar")->click();
      break;
    case CloseBy::kEnter: {
      // From the frame list, where the user clicked last: the key reaches the
      // dialog, which presses its default button.
      QTest::keyClick(Frames(dialog), Qt::Key_Return);
      break;
    }
    case CloseBy::kCloseBox:
      // What the window manager's close box does: a close request to the
      // window.
      dialog->windowHandle()->close();
      break;
  }
}

// --- Layout ---------------------------------------------------------------

TEST_F(QtPlantillasDialogTest, FormFrameCaptionPlaceAndPanel) {
  auto dialog = Show(ThreeFrames());
  EXPECT_EQ(dialog->objectName(), QStringLiteral("Plantillas"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Planillas, Marcos o Jornadas Horarias"));
  // 378 x 315 at 424, 285 is the form with its border and caption. With no
  // window manager (here) no frame is drawn: the client area is the form less
  // the assumed frame, where it sits inside the form.
  const QRect form(424, 285, 378, 315);
  // FormBounds is the whole form, border and caption included.
  EXPECT_EQ(QtPlantillasDialog::FormBounds(), form);
  const QMargins frame = QtPlantillasDialog::kAssumedFrame;
  // Adding the assumed frame back to the client geometry must give the form: the client's x is 424
  // plus frame.left(), and its width is 378 less both sides.
  EXPECT_EQ(dialog->geometry().marginsAdded(frame), form)
      << "client area " << dialog->geometry().x() << "," << dialog->geometry().y() << " "
      << dialog->width() << "x" << dialog->height();
  // Equal minimum and maximum sizes leave the user nothing to resize.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "resizable";
  // The panel (369 x 281) about fills the client area: no strip of more than
  // a few pixels is left at the right or the bottom.
  EXPECT_GE(dialog->width(), 369);
  EXPECT_LE(dialog->width() - 369, 2);
  EXPECT_GE(dialog->height(), 281);
  EXPECT_LE(dialog->height() - 281, 2);
  // A frame any window manager might draw: thin sides, a caption on top.
  EXPECT_GE(frame.top(), 18);
  EXPECT_LE(frame.left() + frame.right(), 9);
  EXPECT_EQ(frame.left(), frame.right());

  // A fixed dialog border: caption, system menu and close box, nothing else.
  const Qt::WindowFlags flags = dialog->windowFlags();
  // WindowType_Mask keeps only the window-type bits, so Qt::Dialog is compared without the hints.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  // Without CustomizeWindowHint Qt supplies its default title-bar buttons and ignores the hints
  // checked below.
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "Qt would add its default buttons";
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
  // This is the requested family; the family actually resolved is checked with QFontInfo in the
  // next test.
  EXPECT_EQ(dialog->font().family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(dialog->font().pixelSize(), 11);

  auto* panel = Child<TDraw3D>(dialog.get(), "Draw3D4");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), dialog.get());
  // The panel's bounds, three gradient colours and help context must match its entry in the layout
  // table.
  const layout::Panel& laid_out = *layout::FindPanel(layout::FrameDialog(), "Draw3D4");
  EXPECT_EQ(panel->geometry(), testing::QRectOf(laid_out.bounds));
  EXPECT_EQ(panel->StartColor(), testing::QColorOf(laid_out.start));
  EXPECT_EQ(panel->MiddleColor(), testing::QColorOf(laid_out.middle));
  EXPECT_EQ(panel->EndColor(), testing::QColorOf(laid_out.end));
  EXPECT_EQ(panel->property("helpContext").toInt(), laid_out.help_context);
}

// The components' places, texts, fonts and colours are checked against the
// layout table in form_layout_test.cc; here, how they show them.
TEST_F(QtPlantillasDialogTest, ComponentsAsLaidOut) {
  auto dialog = Show(ThreeFrames());
  for (const layout::Control& c : layout::FrameDialog().controls) {
    SCOPED_TRACE(c.name);
    auto* w = Child<QWidget>(dialog.get(), c.name);
    ASSERT_NE(w, nullptr);
    // QFontInfo reports the font actually matched, so this expects the requested font to resolve
    // to Liberation Sans.
    EXPECT_EQ(QFontInfo(w->font()).family(), QStringLiteral("Liberation Sans"));
    auto* label = qobject_cast<QLabel*>(w);
    // Only labels get the checks below; other controls only need to exist with the expected font.
    if (!label) continue;
    const QRect bounds = testing::QRectOf(c.bounds);
    // Fixed captions show whole; the frame's texts are the document's.
    if (label->text() == QString::fromUtf8(c.text)) {
      // Its lines fit, but for the descent below the last one.
      EXPECT_LE(label->heightForWidth(bounds.width()), bounds.height() + QFontMetrics(label->font()).descent())
          << "text cut";
    }
    EXPECT_TRUE(label->wordWrap());
    // Without autofill the label paints no background, so the panel's gradient shows through it.
    EXPECT_FALSE(label->autoFillBackground()) << "not transparent";
    EXPECT_EQ(label->minimumSize(), bounds.size()) << "not of fixed size";
    EXPECT_EQ(label->maximumSize(), bounds.size()) << "not of fixed size";
  }
  // Frames can be picked several at a time with Ctrl; hour lines only one at a time.
  EXPECT_EQ(Frames(dialog.get())->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(Hours(dialog.get())->selectionMode(), QAbstractItemView::SingleSelection);

  auto* combo = Child<QComboBox>(dialog.get(), "ComboBoxPlantilla");
  // The hidden combo box still holds every frame code and the current one.
  EXPECT_FALSE(combo->isVisible());
  EXPECT_EQ(combo->palette().color(QPalette::Base), QColor(255, 255, 0));

  auto* button = Child<QPushButton>(dialog.get(), "BitBtnContinuar");
  // Being the default button is what lets Enter, pressed in the frame list, close the dialog.
  EXPECT_TRUE(button->isDefault());
  EXPECT_EQ(button->property("helpContext").toInt(), 3);
  // The images of 16-pixel pixmaps are compared, since icons cannot be compared directly.
  const QImage ok = dialog->style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage();
  ASSERT_FALSE(ok.isNull());
  EXPECT_EQ(button->icon().pixmap(16).toImage(), ok) << "not the OK glyph";
}

TEST_F(QtPlantillasDialogTest, TabOrderStartsAtTheButtonWhichHasTheFocus) {
  auto dialog = Show(ThreeFrames());
  QStringList chain;
  QWidget* w = Child<QWidget>(dialog.get(), "BitBtnContinuar");
  // Walks the focus chain from the button for at most 50 steps, so a chain that never returns
  // cannot loop forever. It keeps only named widgets of this window that accept Tab focus, and
  // stops when the button comes around again.
  for (int i = 0; i < 50; ++i) {
    if (w->window() == dialog.get() && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
      chain << w->objectName();
    w = w->nextInFocusChain();
    if (w->objectName() == QStringLiteral("BitBtnContinuar")) break;
  }
  EXPECT_EQ(chain, (QStringList{"BitBtnContinuar", "ComboBoxPlantilla", "ListBox1", "ListBox2"}));
  // The button, first in the chain, also holds the focus when the dialog appears.
  EXPECT_EQ(dialog->focusWidget(), Child<QWidget>(dialog.get(), "BitBtnContinuar"));
}

// --- Showing the frames ---------------------------------------------------

TEST_F(QtPlantillasDialogTest, ListsTheFramesAndShowsTheFirst) {
  auto dialog = Show(ThreeFrames());
  EXPECT_EQ(Texts(Frames(dialog.get())), (QStringList{"M", "T", "N"}));
  auto* combo = Child<QComboBox>(dialog.get(), "ComboBoxPlantilla");
  QStringList combo_items;
  for (int i = 0; i < combo->count(); ++i) combo_items << combo->itemText(i);
  EXPECT_EQ(combo_items, (QStringList{"M", "T", "N"}));
  // The first frame is current and shown in the labels even though the list itself has nothing
  // selected.
  EXPECT_EQ(combo->currentText(), QStringLiteral("M"));
  EXPECT_TRUE(Frames(dialog.get())->selectedItems().isEmpty());
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Mañana"));
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelPlanFec1")->text(), QStringLiteral("Lunes a viernes"));
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelPlanFec2")->text(), QStringLiteral("-"));
  // ORDEN-NOMBRE-INICIO-FIN, cut to 20 characters.
  EXPECT_EQ(Texts(Hours(dialog.get())),
            (QStringList{"1-Primera-8:00-8:55", "3-Tercera hora-10:30"}));
}

TEST_F(QtPlantillasDialogTest, ClickedFrameIsShown) {
  auto dialog = Show(ThreeFrames());
  ClickItem(Frames(dialog.get()), 1);
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Tarde"));
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelPlanFec1")->text(), QStringLiteral("Lunes a jueves"));
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelPlanFec2")->text(), QStringLiteral("-"));
  // "1-Tarde 1-15:00-15:5" is its line cut to 20 characters, which drops the last digit of 15:55.
  EXPECT_EQ(Texts(Hours(dialog.get())), (QStringList{"1-Tarde 1-15:00-15:5", "2-Recreo-16:00-16:30"}));
  ClickItem(Frames(dialog.get()), 2);
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Noche"));
  EXPECT_EQ(Texts(Hours(dialog.get())), (QStringList{"1-Noche-20:00-21:00"}));
}

// The labels follow the last row clicked, not the selection: Ctrl-clicking T again deselects it
// yet still shows it.
TEST_F(QtPlantillasDialogTest, FrameTakenOutOfTheSelectionIsStillShown) {
  auto dialog = Show(ThreeFrames());
  QListWidget* frames = Frames(dialog.get());
  ClickItem(frames, 1);
  ClickItem(frames, 0, Qt::ControlModifier);
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Mañana"));
  ClickItem(frames, 1, Qt::ControlModifier);  // removes T from the selection
  EXPECT_FALSE(frames->item(1)->isSelected());
  EXPECT_TRUE(frames->item(0)->isSelected());
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Tarde"));
  EXPECT_EQ(Texts(Hours(dialog.get())), (QStringList{"1-Tarde 1-15:00-15:5", "2-Recreo-16:00-16:30"}));
}

TEST_F(QtPlantillasDialogTest, TextsAsTheDocumentGivesThemThroughTheCodePage) {
  Doc doc;
  doc.frames = {{" M1 ", " Mañana ", "Łódź Ж"}, {"T", "Tarde", "-"}};
  // The second interval's key "M1" lacks the blanks of the frame code " M1 ", so it matches no
  // frame.
  doc.intervals = {{"1", "Ñu", " 8:00", "8:55", "1", " M1 "},
                   {"2", "Otra", "9:00", "9:55", "2", "M1"}};
  auto dialog = Show(doc);
  EXPECT_EQ(Texts(Frames(dialog.get())), (QStringList{" M1 ", "T"}));
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral(" Mañana "));
  // Characters outside the code page are replaced: Ł gives L, ź gives z and Ж gives ?, while ó,
  // which the code page holds, stays.
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelPlanFec1")->text(), QStringLiteral("L\u00F3dz ?"));
  // Only the interval whose CLAVE_JORNADA is " M1 " as it stands.
  EXPECT_EQ(Texts(Hours(dialog.get())), (QStringList{"1-Ñu- 8:00-8:55"}));
}

// Frame "m" and the interval key "M" differ only in case, and that is enough for no hour line to
// show.
TEST_F(QtPlantillasDialogTest, IntervalLinesNeedTheFrameCodeInTheSameCase) {
  Doc doc;
  doc.frames = {{"m", "Mañana", "L-V"}, {"T", "Tarde", "L-J"}};
  doc.intervals = {{"1", "Primera", "8:00", "8:55", "1", "M"}, {"2", "Tarde", "15:00", "15:55", "1", "T"}};
  auto dialog = Show(doc);
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Mañana"));
  EXPECT_TRUE(Texts(Hours(dialog.get())).isEmpty());
}

// A document with a single interval shows no hour lines for any frame clicked, even the one its
// key names.
TEST_F(QtPlantillasDialogTest, IntervalListOfOneElementLeavesTheHoursEmpty) {
  Doc doc;
  doc.frames = {{"M", "Mañana", "L-V"}, {"T", "Tarde", "L-J"}};
  doc.intervals = {{"1", "Primera", "8:00", "8:55", "1", "M"}};
  auto dialog = Show(doc);
  for (int row : {0, 1, 0}) {
    ClickItem(Frames(dialog.get()), row);
    EXPECT_EQ(Hours(dialog.get())->count(), 0) << "row " << row;
  }
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Mañana"));
}

TEST_F(QtPlantillasDialogTest, IncompleteElementsArePassedOver) {
  Doc doc;
  // The empty frame is dropped from the list; {"T"} has a code, so it is listed although it has no
  // name or dates.
  doc.frames = {{"M", "Mañana", "L-V"}, {}, {"T"}, {"N", "Noche", "Martes"}};
  // The second interval has only five fields and is left out; the others are listed by frame as
  // usual, cut to 20 characters.
  doc.intervals = {{"1", "Primera", "8:00", "8:55", "1", "M"},
                   {"2", "Sin clave", "9:00", "9:55", "2"},
                   {"3", "Tercera", "10:00", "10:55", "3", "M"},
                   {"4", "Tarde", "15:00", "15:55", "1", "T"}};
  auto dialog = Show(doc);
  EXPECT_EQ(Texts(Frames(dialog.get())), (QStringList{"M", "T", "N"}));
  EXPECT_EQ(Texts(Hours(dialog.get())), (QStringList{"1-Primera-8:00-8:55", "3-Tercera-10:00-10:5"}));
  // T has a code but neither name nor further text: its hours show, the
  // labels keep "-".
  ClickItem(Frames(dialog.get()), 1);
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("-"));
  EXPECT_EQ(Texts(Hours(dialog.get())), (QStringList{"1-Tarde-15:00-15:55"}));
  ClickItem(Frames(dialog.get()), 2);
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("Noche"));
}

// A single frame gives an empty list, and the labels keep "-".
TEST_F(QtPlantillasDialogTest, SingleFrameDocumentListsNothing) {
  Doc doc;
  doc.frames = {{"M", "Mañana", "L-V"}};
  doc.intervals = {{"1", "Primera", "8:00", "8:55", "1", "M"}, {"2", "Segunda", "9:00", "9:55", "2", "M"}};
  auto dialog = Show(doc);
  EXPECT_EQ(Frames(dialog.get())->count(), 0);
  EXPECT_EQ(Child<QLabel>(dialog.get(), "LabelNombre")->text(), QStringLiteral("-"));
  // The combo box has no current text: no interval has an empty CLAVE_JORNADA.
  EXPECT_EQ(Hours(dialog.get())->count(), 0);
}

// --- Closing --------------------------------------------------------------

TEST_F(QtPlantillasDialogTest, EveryWayOfClosingRunsTheClosingTest) {
  struct Case {
    std::vector<int> rows;
    std::optional<QString> message;
    bool valid;
    std::string codes;
  } cases[] = {
      {{}, kNoneSelected, false, ""},
      {{1}, std::nullopt, true, "T         "},
      {{0, 2}, std::nullopt, true, "M         N         "},
      {{0, 1, 2}, kTooMany, false, "M         T         N         "},
  };
  // Each case gets a fresh dialog, so no selection carries over from the case before.
  for (const CloseBy how : {CloseBy::kButton, CloseBy::kEnter, CloseBy::kCloseBox}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(how)) + ", " + std::to_string(c.rows.size()) + " selected");
      auto dialog = Show(ThreeFrames());
      SelectRows(Frames(dialog.get()), c.rows);
      // Filled in by the script when it answers the box; left as it is when no box comes.
      SeenMessageBox seen;
      {
        // The script lives only while Close runs, and an answer is scripted only for the cases
        // that expect a box.
        ModalScript script;
        if (c.message) script.AnswerMessageBox(&seen);
        Close(dialog.get(), how);
      }
      EXPECT_FALSE(dialog->isVisible()) << "the dialog closes in every case";
      EXPECT_EQ(dialog->SeleccionValida(), c.valid);
      EXPECT_EQ(dialog->MarcosSeleccionados(), c.codes);
      if (c.message) {
        EXPECT_EQ(seen.title, kTitle);
        EXPECT_EQ(seen.text, *c.message);
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("Aceptar")});
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
      }
    }
  }
}

// The frame list has the focus here, as with Enter, so the Escape key reaches the dialog.
TEST_F(QtPlantillasDialogTest, EscapeDoesNotClose) {
  auto dialog = Show(ThreeFrames());
  ModalScript script;  // no message may come up
  QTest::keyClick(Frames(dialog.get()), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
}

// Codes come in list order whatever the click order, each cut or padded to 10 characters:
// "ABCDEFGHIJKL" gives "ABCDEFGHIJ", and "ABCD" gets six blanks.
TEST_F(QtPlantillasDialogTest, CodesComeInListOrderAsTenCharacters) {
  struct Case {
    std::vector<int> clicks;  // first plain, then with Ctrl
    std::string codes;
  } cases[] = {
      {{0, 1}, "ABCD      ABCDEFGHIJ"},
      {{1, 0}, "ABCD      ABCDEFGHIJ"},
      {{2, 0}, "ABCD      Ñandú     "},
      {{1}, "ABCDEFGHIJ"},
      {{2}, "Ñandú     "},
  };
  Doc doc;
  doc.frames = {{"ABCD", "Cuatro", "-"}, {"ABCDEFGHIJKL", "Doce", "-"}, {"Ñandú", "Cinco", "-"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    auto dialog = Show(doc);
    SelectRows(Frames(dialog.get()), c.clicks);
    Close(dialog.get(), CloseBy::kButton);
    EXPECT_TRUE(dialog->SeleccionValida());
    // Windows-1252 bytes, 10 per code.
    std::string want;
    // toLatin1 gives one byte per character; for Ñ and ú, Latin-1 and Windows-1252 have the same
    // bytes.
    for (unsigned char ch : QString::fromStdString(c.codes).toLatin1()) want += static_cast<char>(ch);
    EXPECT_EQ(dialog->MarcosSeleccionados(), want);
  }
}

// --- The chooser ----------------------------------------------------------

// Runs `select` on a modal frame dialog and then presses its button, from an
// event of its own (so that the closing test's message can be answered).
std::function<void(QWidget*)> SelectAndContinue(std::vector<int> rows,
                                                bool* started_empty = nullptr,
                                                std::optional<Qt::CursorShape>* cursor = nullptr) {
  // Returned as a step for ModalScript::Then. Optional outputs record whether the fresh dialog
  // started with no selection and which override cursor was set when it came up.
  return [rows, started_empty, cursor](QWidget* modal) {
    auto* dialog = qobject_cast<QtPlantillasDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << testing::Describe(modal).toStdString();
    if (started_empty) *started_empty = Frames(dialog)->selectedItems().isEmpty();
    // With no override cursor, `cursor` stays empty, and a later comparison with Qt::ArrowCursor
    // fails.
    if (cursor && QApplication::overrideCursor())
      *cursor = QApplication::overrideCursor()->shape();
    SelectRows(Frames(dialog), rows);
    QPushButton* button = Child<QPushButton>(dialog, "BitBtnContinuar");
    // A zero-time single shot posts the click, so this step returns to the modal loop first; the
    // click then brings up any message box, which the script's next step answers.
    QTimer::singleShot(0, button, &QPushButton::click);
  };
}

TEST_F(QtPlantillasDialogTest, ChooserShowsTheDialogAgainUntilTheChoiceIsValid) {
  const std::string path = Write(ThreeFrames());
  SauceDocument doc;
  doc.Load(path);
  QtMainWindow owner(QStringList{});
  DialogFrameChooser chooser(owner);
  SeenMessageBox too_many, none;
  bool second_empty = false, third_empty = false;
  std::string chosen;
  {
    ModalScript script;
    // Steps run in order: three frames give the too-many box, an empty choice gives the
    // none-selected box, and T with N, clicked as N then T, is accepted.
    script.Then(SelectAndContinue({0, 1, 2}))
        .AnswerMessageBox(&too_many)
        .Then(SelectAndContinue({}, &second_empty))
        .AnswerMessageBox(&none)
        .Then(SelectAndContinue({2, 1}, &third_empty));
    chosen = chooser.ChooseFrames(doc, path);
  }
  // The result lists T before N, the list's order, although N was clicked first.
  EXPECT_EQ(chosen, "T         N         ");
  EXPECT_EQ(too_many.text, kTooMany);
  EXPECT_EQ(none.text, kNoneSelected);
  EXPECT_TRUE(second_empty) << "a new dialog starts without selection";
  EXPECT_TRUE(third_empty);
  // No dialog is left as a child of the owner after ChooseFrames returns.
  EXPECT_TRUE(owner.findChildren<QtPlantillasDialog*>().isEmpty()) << "dialogs not released";
}

// During the dialog the arrow replaces the hourglass; afterwards the hourglass must be back as an
// override cursor.
TEST_F(QtPlantillasDialogTest, ChooserShowsTheArrowDuringTheRunsHourglass) {
  const std::string path = Write(ThreeFrames());
  SauceDocument doc;
  doc.Load(path);
  QtMainWindow owner(QStringList{});
  DialogFrameChooser chooser(owner);
  std::optional<Qt::CursorShape> cursor;
  owner.SetCursorShape(CursorShape::kHourglass);  // the run's
  {
    ModalScript script;
    script.Then(SelectAndContinue({0}, nullptr, &cursor));
    EXPECT_EQ(chooser.ChooseFrames(doc, path), "M         ");
  }
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "hourglass not back";
  // Setting the normal shape removes the override entirely, so none is left.
  owner.SetCursorShape(CursorShape::kNormal);  // the run's end
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(cursor, Qt::ArrowCursor);
}

// --- An export by hand through the dialog ----------------------------------

class ExportThroughDialogTest : public AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    // When the base setup has already failed, the folder is not created.
    if (HasFatalFailure()) return;
    // The document is written into this folder below.
    ASSERT_TRUE(QDir(vtemp_.path()).mkdir(QStringLiteral("Sauce")));
  }
  void TearDown() override {
    AppFoldersTest::TearDown();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

};

TEST_F(ExportThroughDialogTest, TwoFramesChosenInTheDialogGetTheirMarks) {
  Doc doc;
  // T comes first in the document, so the dialog's rows 0, 1 and 2 are T, M and N.
  doc.frames = {{"T", "Tarde", "L-J"}, {"M", "Mañana", "L-V"}, {"N", "Noche", "Martes"}};
  doc.intervals = {{"201", "Tarde 1", "15:00", "15:55", "1", "T"},
                   {"101", "Primera", "8:00", "8:55", "2", "M"},
                   {"301", "Noche", "20:00", "21:00", "1", "N"}};
  // The report is expected in the document's own folder, under a name built from "dos".
  const QString path = QDir(vtemp_.filePath(QStringLiteral("Sauce"))).filePath("dos.xml");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(doc.Xml()));
  }
  QtMainWindow form(QStringList{});
  form.show();
  SeenMessageBox finished;
  std::optional<Qt::CursorShape> cursor;
  {
    ModalScript script;
    // The script types the document's name, chooses M and then T in the frame dialog, and answers
    // the box that ends the export.
    script.TypeFileName(QStringLiteral("dos.xml"))
        .Then(SelectAndContinue({1, 0}, nullptr, &cursor))
        .AnswerMessageBox(&finished);
    // The whole export, with its modal windows, runs inside this click while the script is alive.
    form.findChild<QPushButton*>(QStringLiteral("BExportar"))->click();
  }
  // The night frame was not chosen: its interval is reported beside the
  // document, and the message says where.
  const QString report = QDir(vtemp_.filePath(QStringLiteral("Sauce"))).filePath("InformeExportaciondos.txt");
  EXPECT_EQ(finished.text, QStringLiteral("Proceso finalizado\n\nHay un aviso sobre datos cambiados o que no se "
                                          "pudieron pasar. Están en:\n") + report);
  QFile report_file(report);
  ASSERT_TRUE(report_file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(report_file.readAll())
                  .contains(QStringLiteral("Intervalos de marcos horarios no elegidos (1):\r\n"
                                           "  - INTERVALOS, entrada 3, CLAVE_JORNADA «N»")));
  EXPECT_EQ(cursor, Qt::ArrowCursor);
  EXPECT_EQ(form.Form().Transformado(), 1);
  // The chosen codes come in list order, T then M, each padded to 10 characters.
  EXPECT_EQ(form.MarcosElegidos(), "T         M         ");

  // The table is looked up without regard to case; an empty result means it was not found.
  const std::string file = FindIgnoringCase(QFile::encodeName(vtemp_.path()).toStdString(), "DIASHORAST.DBF");
  ASSERT_FALSE(file.empty());
  const DbfTable table = ParseDbf(ReadFile(file), "DIASHORAST");
  // 21 records make three blocks of 7 in the document's frame order: T, M, then N.
  ASSERT_EQ(table.RecordCount(), 21u);
  const size_t diho = table.FieldIndex("DIHO"), marco = table.FieldIndex("MARCO");
  // Row 9, for instance, falls in the second block, M's, so MARCO must be "0" and DIHO "31": day 9
  // % 7 + 1 = 3, followed by "1".
  for (size_t r = 0; r < 21; ++r) {
    SCOPED_TRACE(r);
    const std::string day = std::to_string(r % 7 + 1);
    // T starts later than M: M gets "0", T "1"; N was not chosen.
    const char* want_marco[] = {"1", "0", ""};
    EXPECT_EQ(table.Text(r, marco), want_marco[r / 7]);
    EXPECT_EQ(table.Text(r, diho), day + "1");
  }
}

}  // namespace
}  // namespace tvs
