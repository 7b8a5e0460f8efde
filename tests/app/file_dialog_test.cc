// The open-file dialog of the main window as a user sees it: every text of
// it in Spanish, whatever the system's language (the widget tests run with an
// English LANG), and columns wide enough to read.
#include "app/file_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "app/qt_main_window.h"
#include "app_test_helpers.h"

namespace tvs {
namespace {

// Words of Qt's English file dialog (labels, tool tips, menus, columns, the
// places list, file types, dates) that must not show. Whole words, compared
// without letter case.
const QSet<QString> kEnglishWords = {
    "name", "size", "type", "date", "modified", "back", "forward", "parent", "directory",
    "create", "new", "folder", "list", "view", "detail", "show", "hidden", "files", "file",
    "computer", "recent", "places", "document", "look", "open", "cancel", "rename", "delete",
    "remove", "drive", "my", "of", "in", "the", "am", "pm", "jan", "feb", "apr", "jun", "jul",
    "aug", "sep", "oct", "nov", "dec", "bytes", "unknown", "text"};

struct Text {
  QString where;
  QString text;
};

void Add(std::vector<Text>* texts, const QString& where, const QString& text) {
  if (!text.isEmpty()) texts->push_back({where, text});
}

// Every text the dialog can show: labels, buttons and their tool tips, any
// widget's tool tip, combo box items, the header sections and cells of its
// views, and its actions (the context menus of the list and of the header).
std::vector<Text> DialogTexts(QFileDialog* dialog) {
  std::vector<Text> texts;
  Add(&texts, "title", dialog->windowTitle());
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    const QString where = QString::fromLatin1(w->metaObject()->className()) + " '" +
                          w->objectName() + "'";
    Add(&texts, where + " tool tip", w->toolTip());
    Add(&texts, where + " whats this", w->whatsThis());
    if (auto* label = qobject_cast<QLabel*>(w)) Add(&texts, where, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) Add(&texts, where, button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) Add(&texts, where, edit->placeholderText());
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) Add(&texts, where + " item", combo->itemText(i));
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      const QAbstractItemModel* model = view->model();
      if (model == nullptr) continue;
      const QModelIndex root = view->rootIndex();
      for (int c = 0; c < model->columnCount(root); ++c) {
        Add(&texts, where + " header", model->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < model->rowCount(root); ++r) {
          const QModelIndex cell = model->index(r, c, root);
          Add(&texts, where + " cell", cell.data(Qt::DisplayRole).toString());
          Add(&texts, where + " cell tip", cell.data(Qt::ToolTipRole).toString());
        }
      }
    }
    for (QAction* a : w->actions()) {
      Add(&texts, where + " action", a->text());
      Add(&texts, where + " action tip", a->toolTip());
    }
  }
  for (QAction* a : dialog->findChildren<QAction*>()) {
    Add(&texts, "action '" + a->objectName() + "'", a->text());
    Add(&texts, "action '" + a->objectName() + "' tip", a->toolTip());
  }
  return texts;
}

class FileDialogTest : public testing::AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    if (HasFatalFailure()) return;
    QDir folder(vtemp_.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("sauce/anteriores")));
    QFile xml(folder.filePath(QStringLiteral("sauce/horario.xml")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(QByteArray(3000, ' ').prepend("<?xml version=\"1.0\"?>\n<SERVICIO/>"));
    xml.close();

    form_ = std::make_unique<QtMainWindow>(QStringList{});
    dialog_ = form_->findChild<QFileDialog*>(QStringLiteral("OpenDialogXML"));
    ASSERT_NE(dialog_, nullptr);
    // A folder visited before: the folder list then offers "recent places".
    dialog_->setHistory({QDir::tempPath()});
    dialog_->setViewMode(QFileDialog::Detail);
    dialog_->show();
    view_ = dialog_->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view_, nullptr);
    // The folder is read in the background: wait for both entries and the
    // file's type.
    ASSERT_TRUE(QTest::qWaitFor([this] {
      const QAbstractItemModel* m = view_->model();
      const QModelIndex root = view_->rootIndex();
      if (m->rowCount(root) < 2) return false;
      for (int r = 0; r < m->rowCount(root); ++r) {
        if (m->index(r, SpanishFileDialogColumns::kType, root).data().toString().isEmpty())
          return false;
      }
      return true;
    }, 10000)) << "the dialog did not list its folder";
  }

  void TearDown() override {
    if (dialog_) dialog_->hide();
    form_.reset();
    AppFoldersTest::TearDown();
  }

  QString Cell(const QString& name, int column) const {
    const QAbstractItemModel* m = view_->model();
    const QModelIndex root = view_->rootIndex();
    for (int r = 0; r < m->rowCount(root); ++r) {
      if (m->index(r, 0, root).data().toString() == name)
        return m->index(r, column, root).data().toString();
    }
    return QStringLiteral("(no row %1)").arg(name);
  }

  std::unique_ptr<QtMainWindow> form_;
  QFileDialog* dialog_ = nullptr;
  QTreeView* view_ = nullptr;
};

TEST_F(FileDialogTest, NoEnglishTextAnywhere) {
  const std::vector<Text> texts = DialogTexts(dialog_);
  ASSERT_GT(texts.size(), 30u) << "the walk found too little to judge";
  const QRegularExpression words(QStringLiteral("[A-Za-z]+"));
  QStringList english;
  for (const Text& t : texts) {
    QString plain = t.text;
    plain.remove(u'&');
    for (auto it = words.globalMatch(plain); it.hasNext();) {
      const QString word = it.next().captured().toLower();
      if (kEnglishWords.contains(word)) {
        english << t.where + ": \"" + t.text + "\"";
        break;
      }
    }
  }
  EXPECT_TRUE(english.isEmpty()) << english.join(QStringLiteral("\n")).toStdString();

  // Spot checks of what was English before, now in Qt's Spanish.
  QStringList all;
  for (const Text& t : texts) all << t.text;
  for (const char* spanish : {"Nombre", "Tamaño", "Tipo", "Última modificación", "Atrás",
                              "Directorio superior", "Crear nueva carpeta", "Vista de lista",
                              "Vista detallada", "Equipo", "Carpeta", "documento XML"}) {
    EXPECT_TRUE(all.contains(QString::fromUtf8(spanish))) << spanish;
  }
}

TEST_F(FileDialogTest, SizeTypeAndDateInSpanish) {
  EXPECT_EQ(Cell(QStringLiteral("anteriores"), SpanishFileDialogColumns::kType),
            QStringLiteral("Carpeta"));
  EXPECT_EQ(Cell(QStringLiteral("anteriores"), SpanishFileDialogColumns::kSize), QString());
  EXPECT_EQ(Cell(QStringLiteral("horario.xml"), SpanishFileDialogColumns::kType),
            QStringLiteral("documento XML"));
  // 3033 bytes: a decimal comma.
  EXPECT_EQ(Cell(QStringLiteral("horario.xml"), SpanishFileDialogColumns::kSize),
            QStringLiteral("2,96 KiB"));
  const QDateTime modified =
      QFileInfo(QDir(vtemp_.path()).filePath(QStringLiteral("sauce/horario.xml"))).lastModified();
  EXPECT_EQ(Cell(QStringLiteral("horario.xml"), SpanishFileDialogColumns::kDate),
            modified.toString(QStringLiteral("dd/MM/yy H:mm")));
}

TEST_F(FileDialogTest, ColumnsAreWideEnoughToRead) {
  const QFontMetrics metrics(view_->font());
  const QAbstractItemModel* m = view_->model();
  const QModelIndex root = view_->rootIndex();
  for (int c = 0; c < m->columnCount(root); ++c) {
    if (view_->isColumnHidden(c)) continue;
    const int width = view_->header()->sectionSize(c);
    QStringList shown{m->headerData(c, Qt::Horizontal).toString()};
    for (int r = 0; r < m->rowCount(root); ++r) shown << m->index(r, c, root).data().toString();
    for (const QString& text : shown) {
      // Room for the text, the item's margins and, in the first column, the
      // icon.
      const int needed = metrics.horizontalAdvance(text) + (c == 0 ? 40 : 12);
      EXPECT_GE(width, needed) << "column " << c << " cuts \"" << text.toStdString() << "\"";
    }
  }
  // The header's text fits too, and the dialog shows all four columns.
  EXPECT_EQ(m->columnCount(root), 4);
  EXPECT_GE(dialog_->width(), view_->header()->length());
}

}  // namespace
}  // namespace tvs
