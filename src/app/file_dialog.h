// The program's open-file dialog, in Spanish whatever the system's language.
//
// Qt's own dialog takes its labels, tool tips and menus from Qt's Spanish
// translations (loaded by SetUpApplication()), but its file list formats
// sizes and dates in the system's locale and calls every folder "Folder".
// SpanishFileDialogColumns puts those columns in Spanish; SetUpFileDialog()
// installs it and gives the columns room to be read.
#pragma once

#include <QIdentityProxyModel>

QT_BEGIN_NAMESPACE
class QFileDialog;
QT_END_NAMESPACE

namespace tvs {

// Sits between a file dialog and its QFileSystemModel: the size, type and
// date columns come out in Spanish ("7,96 KiB", "Carpeta", "12/12/26 15:55");
// everything else passes through.
class SpanishFileDialogColumns : public QIdentityProxyModel {
  Q_OBJECT

 public:
  enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3 };

  explicit SpanishFileDialogColumns(QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;
};

// A non-native dialog set up as the program shows it: the Spanish columns,
// a size in which they can be read, and each column wide enough for its
// usual content.
void SetUpFileDialog(QFileDialog* dialog);

}  // namespace tvs
