#include "app/application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QWindow>

#include "form/tm_form.h"

namespace tvs {
namespace {

// Qt centres a box over its parent, also over one not yet on the screen (the
// main window while it is being created sits at 0, 0): a box whose owner is
// not shown goes to the centre of the screen.
QWidget* BoxOwner(QWidget* parent) {
  QWidget* owner = DialogParentFor(parent);
  return owner != nullptr && !owner->window()->isVisible() ? nullptr : owner;
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::NoButton, BoxOwner(parent));
  QPushButton* accept = box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
  box.setDefaultButton(accept);
  box.setEscapeButton(accept);
  box.exec();
}

}  // namespace

bool LoadQtSpanishTranslations() {
  // Qt's own texts (the file dialog's columns, tool tips and menus, the
  // standard context menus) in Spanish, whatever the system's language: the
  // program speaks Spanish only. Debian ships them in qt6-translations-l10n.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

void SetUpApplication() {
  // Only the name, not setApplicationDisplayName(): on X11 Qt appends a
  // display name to every window title, and the main window's caption must
  // stay as it is. applicationDisplayName() still answers the name.
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  // The installed desktop entry and icon (transvelmar.desktop, transvelmar.svg).
  QGuiApplication::setDesktopFileName(QStringLiteral("transvelmar"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("transvelmar")));

  // The windows are laid out for the Windows fonts MS Sans Serif and Arial.
  // Arial resolves to the metric-compatible Liberation Sans through
  // fontconfig; MS Sans Serif would fall to DejaVu Sans, whose wider letters
  // overflow the fixed label bounds (the product line, 220 pixels), so it is
  // sent to Liberation Sans as well.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});

  // Spanish for what Qt words or formats by locale (the file types of the file
  // dialog, numbers and dates) whatever LANG says.
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  if (!LoadQtSpanishTranslations()) {
    qWarning("TransVelmarSauce: no se encontraron las traducciones de Qt al español "
             "(paquete qt6-translations-l10n); algunos textos de Qt saldrán en inglés");
  }
}

QWidget* DialogParentFor(QWidget* owner) {
  if (!owner) return nullptr;
  const QWindow* window = owner->window()->windowHandle();
  return window && window->parent() ? nullptr : owner;
}

void ShowMessage(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::NoIcon, text);
}

void ShowErrorMessage(QWidget* parent, const QString& text) {
  ShowBox(parent, QMessageBox::Critical, text);
}

bool AskYesNo(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                  BoxOwner(parent));
  QPushButton* yes = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace tvs
