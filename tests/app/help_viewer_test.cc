/*
 * Tests the help viewer against the help file built with the program. The cases cover opening on
 * the contents or on a numbered context, the contents tree and keyword index that choose the page
 * shown, resources read out of the file, the messages for a missing file or an unmapped context,
 * ownership by the main window, placement and line widths, and where the help file is looked for.
 * Each test opens the window through ShowHelpContents or ShowHelpContext, and TakeParts then finds
 * the single top-level "HelpWindow" and its tree and browser. A help window stays alive between
 * tests unless one is deleted, so the later tests delete any earlier window before opening theirs.
 * Expected titles and paths come from the help file itself through ChmFile rather than being
 * written out.
 */
#include "app/help_viewer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QListWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/qt_plantillas_dialog.h"
#include "formats/chm_reader.h"

namespace tvs {
namespace {

// The path is fixed at build time from TVS_BINARY_DIR; SetUp skips every fixture test when no file
// is there.
QString BuiltHelpFile() { return QStringLiteral(TVS_BINARY_DIR "/SAUCE.chm"); }

// Scans every top-level widget for the name "HelpWindow": two or more fail the test, because the
// viewer must reuse its one window, and none gives nullptr.
QWidget* FindHelpWindow() {
  QWidget* found = nullptr;
  int count = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("HelpWindow")) {
      found = w;
      ++count;
    }
  }
  EXPECT_LE(count, 1) << "the help window is not reused";
  return found;
}

// Gives the browser's current source as a decoded path, such as "/ventana_principal.htm", so it
// can be compared with paths inside the help file.
QString ShownPath(QTextBrowser* browser) { return browser->source().path(QUrl::FullyDecoded); }

// The iterator visits nested items too, in tree order, so the first item anywhere whose first
// column matches is returned; with duplicate titles the earlier one wins.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0) == text) return *it;
  return nullptr;
}

// The title the contents give to `internal_path`.
QString ContentsTitle(const ChmFile& chm, const std::string& internal_path) {
  // Only the entry's local path goes through NormalizeChmPath, so callers must pass an already
  // normalised path; an unmatched path gives an empty string.
  for (const TocEntry& e : chm.TableOfContents())
    if (NormalizeChmPath(e.local) == internal_path) return QString::fromStdString(e.title);
  return {};
}

// What a message box showed; shown stays false if no box came up during the action.
struct SeenBox {
  bool shown = false;
  QString title;
  QString text;
  QStringList buttons;
};

// Runs `action`, which may open a modal message box; answers the box with its
// first button and reports what it showed.
SeenBox AnswerMessageBox(const std::function<void()>& action) {
  SeenBox seen;
  // A modal box runs its own event loop, which keeps this timer firing while `action` is blocked,
  // so the check runs every 10 ms until a box appears.
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Ticks with no modal widget, or with a modal widget that is not a message box, are ignored,
    // and the next tick tries again.
    if (box == nullptr) return;
    // The timer stops before the click, so one call answers at most one box.
    timer.stop();
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
    // Clicking the first button closes the box and lets `action` return; the lambda captures
    // `seen` and `timer` by reference, and both live until this function returns.
    box->buttons().first()->click();
  });
  timer.start();
  action();
  timer.stop();
  return seen;
}

class HelpViewerTest : public ::testing::Test {
 protected:
  // The widget tests need a QApplication made before the tests run; when the help file was not
  // built, every test is skipped rather than failed.
  void SetUp() override {
    ASSERT_NE(qApp, nullptr) << "the widget tests need a QApplication";
    if (!QFileInfo::exists(BuiltHelpFile())) GTEST_SKIP() << "SAUCE.chm was not built (needs chmcmd)";
  }
  // The help window's parts, after it has been opened.
  void TakeParts() {
    // Fills the three members from the single help window, taking the first QTreeWidget and the
    // first QTextBrowser under it as the contents tree and the page.
    window_ = FindHelpWindow();
    ASSERT_NE(window_, nullptr);
    tree_ = window_->findChild<QTreeWidget*>();
    browser_ = window_->findChild<QTextBrowser*>();
    ASSERT_NE(tree_, nullptr);
    ASSERT_NE(browser_, nullptr);
  }

  QWidget* window_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QTextBrowser* browser_ = nullptr;
};

TEST_F(HelpViewerTest, ContentsOpenTheWindowOnTheContents) {
  const ChmFile chm = ChmFile::Open(BuiltHelpFile().toStdString());
  ShowHelpContents(nullptr, BuiltHelpFile());
  TakeParts();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ayuda de TransVelmarSauce"));

  // The tree holds the contents, in order and nested as the file gives them.
  const std::vector<TocEntry> toc = chm.TableOfContents();
  // Rebuilds TocEntry values from the tree in iteration order: the title from the item, the depth
  // by counting parents, and the local path taken from the file's entry at the same position,
  // since the tree shows no paths; the comparison therefore checks titles, order and nesting.
  // toc.at throws if the tree holds more items than the contents.
  std::vector<TocEntry> shown;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    int depth = 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p != nullptr; p = p->parent()) ++depth;
    shown.push_back({(*it)->text(0).toStdString(), toc.at(shown.size()).local, depth});
  }
  EXPECT_EQ(shown, toc);
  // The contents are compiled in Windows-1252: the accents come through.
  ASSERT_NE(tree_->topLevelItem(0), nullptr);
  EXPECT_EQ(tree_->topLevelItem(0)->text(0), QStringLiteral("Qué hace TransVelmarSauce"));

  // The page on the right is the default topic, taken out of the file.
  const std::string start = NormalizeChmPath(chm.DefaultTopic());
  // The first page is the file's default topic, and both its document title and its text carry the
  // title the contents give that topic.
  EXPECT_EQ(ShownPath(browser_).toStdString(), start);
  EXPECT_EQ(browser_->documentTitle(), ContentsTitle(chm, start));
  EXPECT_TRUE(browser_->toPlainText().contains(ContentsTitle(chm, start)));

  // The page's style sheet came out of the file too: the heading has the
  // colour the sheet gives it.
  const std::string css = chm.Read("/estilo.css").value_or("");
  // The regex takes the first six-digit hex colour inside the style sheet's h1 rule, so "h1 {
  // color: #336699 }" yields "#336699"; a sheet without one fails the test here.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(css, m, std::regex(R"(h1\s*\{[^}]*\bcolor:\s*(#[0-9a-fA-F]{6}))")));
  QTextCursor heading(browser_->document());
  // Moving one character forward leaves the cursor after the first character, and charFormat()
  // then reports that character's format, which is the heading's while the page opens with it.
  heading.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(heading.charFormat().foreground().color(), QColor(QString::fromStdString(m[1])));

  // Asking again reuses the one window.
  ShowHelpContents(nullptr, BuiltHelpFile());
  // A second request must find the same window object rather than open another.
  EXPECT_EQ(FindHelpWindow(), window_);
}

TEST_F(HelpViewerTest, ContextThreeShowsTheMainWindowPage) {
  const ChmFile chm = ChmFile::Open(BuiltHelpFile().toStdString());
  // Context 3 is mapped to the main window's page; the browser shows it and the tree's current
  // item moves to that page's entry.
  ShowHelpContext(nullptr, BuiltHelpFile(), 3);
  TakeParts();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(ShownPath(browser_), QStringLiteral("/ventana_principal.htm"));
  const QString title = ContentsTitle(chm, "/ventana_principal.htm");
  EXPECT_EQ(browser_->documentTitle(), title);
  ASSERT_NE(tree_->currentItem(), nullptr);
  EXPECT_EQ(tree_->currentItem()->text(0), title);
}

TEST_F(HelpViewerTest, ContentsItemsAndLinksShowTheirPages) {
  const ChmFile chm = ChmFile::Open(BuiltHelpFile().toStdString());
  ShowHelpContents(nullptr, BuiltHelpFile());
  TakeParts();

  // Choosing an entry of the contents.
  const QString tables = ContentsTitle(chm, "/tablas_trabajo.htm");
  QTreeWidgetItem* item = FindItem(tree_, tables);
  ASSERT_NE(item, nullptr);
  // Making the item current is enough to show its page; no click is simulated.
  tree_->setCurrentItem(item);
  EXPECT_EQ(ShownPath(browser_), QStringLiteral("/tablas_trabajo.htm"));
  EXPECT_EQ(browser_->documentTitle(), tables);

  // Following a link of that page (relative, as the pages write them), then
  // going back.
  emit browser_->anchorClicked(QUrl(QStringLiteral("importar.htm")));
  EXPECT_EQ(ShownPath(browser_), QStringLiteral("/importar.htm"));
  ASSERT_NE(tree_->currentItem(), nullptr);
  EXPECT_EQ(tree_->currentItem()->text(0), ContentsTitle(chm, "/importar.htm"));
  EXPECT_TRUE(browser_->isBackwardAvailable());
  browser_->backward();
  EXPECT_EQ(ShownPath(browser_), QStringLiteral("/tablas_trabajo.htm"));

  // Choosing a keyword of the index.
  auto* index = window_->findChild<QListWidget*>();
  ASSERT_NE(index, nullptr);
  const std::vector<TocEntry> keywords = chm.Index();
  // The list must hold exactly the file's keywords, in the file's order; the last item carries the
  // last keyword's title, and activating it shows that keyword's page.
  ASSERT_EQ(index->count(), int(keywords.size()));
  const int last = index->count() - 1;
  EXPECT_EQ(index->item(last)->text().toStdString(), keywords.back().title);
  emit index->itemActivated(index->item(last));
  EXPECT_EQ(ShownPath(browser_).toStdString(), NormalizeChmPath(keywords.back().local));

  // The style sheet and other files come out of the help file; a name it
  // does not hold gives nothing.
  const QVariant css = browser_->loadResource(QTextDocument::StyleSheetResource, QUrl("estilo.css"));
  EXPECT_EQ(css.toString().toStdString(), chm.Read("/estilo.css").value_or("?"));
  // A name the file does not hold gives a null variant for an image and empty text for HTML.
  EXPECT_TRUE(browser_->loadResource(QTextDocument::ImageResource, QUrl("no-esta.png")).isNull());
  EXPECT_TRUE(browser_->loadResource(QTextDocument::HtmlResource, QUrl("no-esta.htm")).toString().isEmpty());
}

TEST_F(HelpViewerTest, MissingFileOrContextGivesAMessage) {
  // The file sits under a temp subfolder that the test never creates, so it cannot exist.
  const QString missing = QDir::temp().filePath(QStringLiteral("tvs-no-esta/SAUCE.chm"));
  struct Case {
    const char* label;
    std::function<void()> action;
    QString text;
  };
  const Case cases[] = {
      {"contents, missing file", [&] { ShowHelpContents(nullptr, missing); },
       QStringLiteral("No se encuentra el archivo de ayuda «%1»").arg(missing)},
      {"context, missing file", [&] { ShowHelpContext(nullptr, missing, 3); },
       QStringLiteral("No se encuentra el archivo de ayuda «%1»").arg(missing)},
      {"context the file does not map", [&] { ShowHelpContext(nullptr, BuiltHelpFile(), 999); },
       QStringLiteral("El archivo de ayuda «%1» no tiene ningún tema para el contexto número 999.")
           .arg(BuiltHelpFile())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A help window left over from an earlier case is hidden first, so the visibility check after
    // the box is about this case alone.
    if (QWidget* w = FindHelpWindow()) w->hide();
    // Each action is expected to open one box; AnswerMessageBox clicks its only button and reports
    // its title, text and buttons.
    const SeenBox seen = AnswerMessageBox(c.action);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.title, QApplication::applicationDisplayName());
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("Aceptar")});
    // Nothing else: no help window comes up.
    if (QWidget* w = FindHelpWindow()) {
      EXPECT_FALSE(w->isVisible());
    }
  }
}

// The window the help belongs to, as the program's main window: top-level,
// shown.
std::unique_ptr<QWidget> MainWindowStandIn() {
  auto main = std::make_unique<QWidget>();
  main->setObjectName(QStringLiteral("MForm"));
  main->setGeometry(196, 251, 632, 266);
  main->show();
  return main;
}

TEST_F(HelpViewerTest, F1InTheFrameDialogOpensAHelpThatOutlivesTheDialog) {
  delete FindHelpWindow();  // a window of an earlier test, owned by nobody
  auto main = MainWindowStandIn();
  // The QPointer turns null once the dialog is gone, so later uses of it can tell.
  QPointer<QtPlantillasDialog> dialog = new QtPlantillasDialog(main.get(), "/no/existe.xml");
  dialog->show();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // F1 goes to the dialog's focus widget if it has one, otherwise to the dialog itself.
  QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog.data(), Qt::Key_F1);
  TakeParts();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(ShownPath(browser_), QStringLiteral("/ventana_principal.htm"));
  // The dialog's own parent is the main window, but the help must be the main window's child
  // rather than the dialog's, or it would be deleted with the dialog.
  EXPECT_EQ(window_->parentWidget(), main.get()) << "the help belongs to the main window";

  // The dialog goes, as the export run deletes it; the help stays.
  QPointer<QWidget> help = window_;
  delete dialog;
  // Deferred deletions run now, so a deleteLater() tied to the dialog would already have removed
  // the help window before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(help.isNull()) << "the help window went with the dialog";
  EXPECT_TRUE(help->isVisible());

  // It goes with the main window.
  main.reset();
  // Destroying the main widget deletes its children, the help window among them, and the QPointer
  // becomes null.
  EXPECT_TRUE(help.isNull());
}

TEST_F(HelpViewerTest, OpensCentredOnTheScreenNotOverTheCorner) {
  delete FindHelpWindow();
  auto main = MainWindowStandIn();
  ShowHelpContents(main.get(), BuiltHelpFile());
  TakeParts();
  const QRect area = window_->screen()->availableGeometry();
  const QRect shown = window_->frameGeometry();
  // The frame's top-left must not sit at the available area's corner, and its centre must be
  // within 2 pixels of the area's centre counted as |dx| + |dy|: if the area's centre is (x, y), a
  // frame centred at (x+1, y+1) passes but one at (x+2, y+1) fails.
  EXPECT_NE(shown.topLeft(), area.topLeft());
  EXPECT_LE((shown.center() - area.center()).manhattanLength(), 2)
      << "at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
  // The whole frame, title bar included, must lie within the available area.
  EXPECT_TRUE(area.contains(shown)) << "larger than the screen";
}

TEST_F(HelpViewerTest, IndexAndCodeExamplesNeedNoSidewaysScrolling) {
  const ChmFile chm = ChmFile::Open(BuiltHelpFile().toStdString());
  delete FindHelpWindow();
  auto main = MainWindowStandIn();
  ShowHelpContents(main.get(), BuiltHelpFile());
  TakeParts();
  // Widths depend on the finished layout, so the window must be exposed first, and processEvents()
  // below lets the page lay out before the scroll bar's range is read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));

  // The command-line page: its code examples are its widest lines.
  QTreeWidgetItem* item = FindItem(tree_, ContentsTitle(chm, "/linea_ordenes.htm"));
  ASSERT_NE(item, nullptr);
  tree_->setCurrentItem(item);
  ASSERT_EQ(ShownPath(browser_), QStringLiteral("/linea_ordenes.htm"));
  QCoreApplication::processEvents();
  // A horizontal scroll bar maximum of 0 means the page fits the viewport's width; the message
  // prints both widths.
  EXPECT_EQ(browser_->horizontalScrollBar()->maximum(), 0)
      << "page " << browser_->document()->idealWidth() << " wide in "
      << browser_->viewport()->width();

  // The index, opened: every keyword is shown whole within the pane's width.
  auto* tabs = window_->findChild<QTabWidget*>();
  auto* index = window_->findChild<QListWidget*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_NE(index, nullptr);
  tabs->setCurrentWidget(index);
  QCoreApplication::processEvents();
  EXPECT_EQ(index->horizontalScrollBar()->maximum(), 0);
  const QFontMetrics metrics(index->font());
  const int line = metrics.lineSpacing();
  // Each keyword must end within the viewport, and one whose text is wider than its rect must be
  // at least two lines high, which tells a wrapped item from one cut short.
  for (int i = 0; i < index->count(); ++i) {
    const QRect rect = index->visualItemRect(index->item(i));
    const QString text = index->item(i)->text();
    EXPECT_LE(rect.right(), index->viewport()->width()) << text.toStdString();
    // Either it fits on one line or it was wrapped onto more.
    if (metrics.horizontalAdvance(text) > rect.width()) {
      EXPECT_GE(rect.height(), 2 * line) << "cut, not wrapped: " << text.toStdString();
    }
  }
}

TEST_F(HelpViewerTest, F1MovesTheOpenPaneToTheTopic) {
  const ChmFile chm = ChmFile::Open(BuiltHelpFile().toStdString());
  delete FindHelpWindow();
  auto main = MainWindowStandIn();
  ShowHelpContents(main.get(), BuiltHelpFile());
  TakeParts();
  auto* tabs = window_->findChild<QTabWidget*>();
  auto* index = window_->findChild<QListWidget*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_NE(index, nullptr);
  // Maps a stored local path to the same normalised form that ShownPath gives, so the two can be
  // compared.
  auto page_of = [](const QString& local) {
    return QString::fromStdString(NormalizeChmPath(local.toStdString()));
  };

  struct Case {
    const char* label;
    const char* keyword_page;  // the page of the keyword chosen first
    int context;
    const char* topic;
  };
  // Context 3 is the main window's page; the index has keywords for it.
  const Case cases[] = {
      {"index on another page", "/linea_ordenes.htm", 3, "/ventana_principal.htm"},
      {"index on the same page", "/ventana_principal.htm", 3, "/ventana_principal.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tabs->setCurrentWidget(index);
    QListWidgetItem* chosen = nullptr;
    // Takes the first keyword whose page, stored under Qt::UserRole, is the case's page; the loop
    // ends at the first match.
    for (int i = 0; i < index->count() && chosen == nullptr; ++i) {
      if (page_of(index->item(i)->data(Qt::UserRole).toString()) ==
          QString::fromLatin1(c.keyword_page)) {
        chosen = index->item(i);
      }
    }
    ASSERT_NE(chosen, nullptr);
    index->setCurrentItem(chosen);
    // The item is made current and itemClicked is emitted, and its page must then be shown.
    emit index->itemClicked(chosen);
    ASSERT_EQ(ShownPath(browser_), QString::fromLatin1(c.keyword_page));

    // With the index open on some keyword, a context request must show the topic and move
    // whichever pane is in view: the index to a keyword of the topic scrolled into sight, or else
    // the contents to the topic's entry.
    ShowHelpContext(main.get(), BuiltHelpFile(), c.context);
    ASSERT_EQ(ShownPath(browser_), QString::fromLatin1(c.topic));
    // The pane in view points at the topic: a keyword of it in the index, or
    // its entry in the contents.
    if (tabs->currentWidget() == index) {
      ASSERT_NE(index->currentItem(), nullptr);
      EXPECT_EQ(page_of(index->currentItem()->data(Qt::UserRole).toString()),
                QString::fromLatin1(c.topic));
      EXPECT_TRUE(index->viewport()->rect().intersects(index->visualItemRect(index->currentItem())));
    } else {
      EXPECT_EQ(tabs->currentWidget(), tree_);
      ASSERT_NE(tree_->currentItem(), nullptr);
      EXPECT_EQ(tree_->currentItem()->text(0), ContentsTitle(chm, c.topic));
    }
  }
}

TEST(HelpFilePathTest, BesideTheProgramThenTheInstalledDataFolder) {
  // HelpFilePathIn prefers the file in the given folder, then the one under share/transvelmar
  // beside it, and with neither it still gives the path in the given folder; the three calls cover
  // none, the installed one only, and both.
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QDir root(prefix.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
  const QString bin = root.filePath(QStringLiteral("bin"));
  const QString beside = root.filePath(QStringLiteral("bin/SAUCE.chm"));
  const QString installed = root.filePath(QStringLiteral("share/transvelmar/SAUCE.chm"));
  // Creates an empty file along with any missing folders above it; the return is whether it could
  // be opened for writing.
  auto touch = [](const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
  };

  EXPECT_EQ(HelpFilePathIn(bin), beside) << "neither exists: the path beside the program";
  ASSERT_TRUE(touch(installed));
  EXPECT_EQ(HelpFilePathIn(bin), installed);
  ASSERT_TRUE(touch(beside));
  EXPECT_EQ(HelpFilePathIn(bin), beside);
  // HelpFilePath runs the same search from the running program's folder.
  EXPECT_EQ(HelpFilePath(), HelpFilePathIn(QCoreApplication::applicationDirPath()));
}

}  // namespace
}  // namespace tvs
