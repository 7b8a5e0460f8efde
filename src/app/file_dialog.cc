#include "app/file_dialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QSplitter>
#include <QTreeView>

namespace tvs {
namespace {

// The dialog's first size: room for the places list and the four columns.
constexpr int kDialogWidth = 780, kDialogHeight = 460;
constexpr int kSidebarWidth = 150;
// Padding of a header section around its text (sort arrow, margins).
constexpr int kColumnPadding = 28;

QLocale Spanish() { return QLocale(QLocale::Spanish, QLocale::Spain); }

const QFileSystemModel* FileModel(const QAbstractItemModel* model) {
  return qobject_cast<const QFileSystemModel*>(model);
}

}  // namespace

SpanishFileDialogColumns::SpanishFileDialogColumns(QObject* parent) : QIdentityProxyModel(parent) {}

QVariant SpanishFileDialogColumns::data(const QModelIndex& index, int role) const {
  const QFileSystemModel* files = FileModel(sourceModel());
  if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
    return QIdentityProxyModel::data(index, role);
  const QModelIndex source = mapToSource(index);
  switch (index.column()) {
    case kSize:
      if (files->isDir(source)) return QString();
      return Spanish().formattedDataSize(files->size(source));
    case kType:
      // Files keep the model's description: the type's name in the default
      // locale's language (Spanish, see SetUpApplication()).
      if (files->isDir(source)) return QStringLiteral("Carpeta");
      break;
    case kDate:
      return Spanish().toString(files->lastModified(source), QLocale::ShortFormat);
    default:
      break;
  }
  return QIdentityProxyModel::data(index, role);
}

void SetUpFileDialog(QFileDialog* dialog) {
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setProxyModel(new SpanishFileDialogColumns(dialog));
  dialog->resize(kDialogWidth, kDialogHeight);

  // Qt restores the last widths of any Qt program's dialog from the user's
  // settings; these are the program's own.
  if (auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"))) {
    splitter->setSizes({kSidebarWidth, kDialogWidth - kSidebarWidth});
  }
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;
  const QFontMetrics metrics(view->font());
  const QLocale spanish = Spanish();
  auto fit = [&](int column, const QString& widest) {
    const int header_text =
        metrics.horizontalAdvance(view->model()->headerData(column, Qt::Horizontal).toString());
    view->header()->resizeSection(
        column, std::max(metrics.horizontalAdvance(widest), header_text) + kColumnPadding);
  };
  fit(SpanishFileDialogColumns::kSize, spanish.formattedDataSize(1023 * 1024 + 1000));
  fit(SpanishFileDialogColumns::kType, QStringLiteral("documento de texto"));
  fit(SpanishFileDialogColumns::kDate,
      spanish.toString(QDateTime(QDate(2026, 12, 30), QTime(23, 59)), QLocale::ShortFormat));
  // The name takes what is left.
  const int others = view->header()->sectionSize(SpanishFileDialogColumns::kSize) +
                     view->header()->sectionSize(SpanishFileDialogColumns::kType) +
                     view->header()->sectionSize(SpanishFileDialogColumns::kDate);
  view->header()->resizeSection(SpanishFileDialogColumns::kName,
                                std::max(200, kDialogWidth - kSidebarWidth - others - 40));
}

}  // namespace tvs
