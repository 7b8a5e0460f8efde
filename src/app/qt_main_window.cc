#include "app/qt_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <vector>

#include "app/qt_plantillas_dialog.h"
#include "app/application.h"
#include "app/file_dialog.h"
#include "app/help_viewer.h"
#include "app/layout_widgets.h"
#include "platform/error.h"

namespace tvs {

namespace {

// A path as the engine takes it: the file system's bytes.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::vector<std::string> Utf8(const QStringList& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const QString& t : texts) out.push_back(t.toStdString());
  return out;
}

// The arrow over whatever cursor the application shows, while alive.
class ArrowCursor {
 public:
  ArrowCursor() { QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
  ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
  ArrowCursor(const ArrowCursor&) = delete;
  ArrowCursor& operator=(const ArrowCursor&) = delete;
};

}  // namespace

QtMainWindow::QtMainWindow(const QStringList& parameters, QWidget* parent)
    : QWidget(parent),
      runs_(MakeEngineRuns()),
      form_(Utf8(parameters), *this, *runs_),
      help_{&tvs::ShowHelpContents, &tvs::ShowHelpContext} {
  CreateWindowFrame();
  CreateOpenDialog();
  form_.FormCreate();
}

QtMainWindow::~QtMainWindow() {
  SetCursorShape(CursorShape::kNormal);  // its hourglass goes with the window
  if (host_window_) {
    // Our native window is a child of the foreign window object, which would
    // delete it behind QWidget's back: ours goes first. Deleting the foreign
    // object leaves the other program's window alone.
    destroy();
    delete host_window_;
  }
}

void QtMainWindow::SetHelpActions(HelpActions actions) { help_ = std::move(actions); }

QString QtMainWindow::ArchivoXML() const {
  return QFile::decodeName(QByteArray::fromStdString(form_.ArchivoXML()));
}

void QtMainWindow::CreateWindowFrame() {
  const layout::Form& layout = layout::MainWindow();
  // A fixed dialog border: a title and a close box, no minimise or maximise
  // box, no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(layout.bounds.width, layout.bounds.height);
  CreateLayoutWidgets(layout, this);

  const auto button = [this](const char* name) {
    return findChild<QPushButton*>(QString::fromLatin1(name));
  };
  connect(button("BExportar"), &QPushButton::clicked, this, [this] { form_.BExportarClick(); });
  connect(button("BImportar"), &QPushButton::clicked, this, [this] { form_.BImportarClick(); });
  connect(button("BClose"), &QPushButton::clicked, this, &QtMainWindow::CloseWindow);
  connect(button("Button1"), &QPushButton::clicked, this, [this] { form_.Button1Click(); });

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WindowShortcut);
  connect(f1, &QShortcut::activated, this, &QtMainWindow::HelpKeyPressed);
}

void QtMainWindow::CreateOpenDialog() {
  OpenDialogXML = std::make_unique<QFileDialog>(this, QStringLiteral("Archivo XML"));
  OpenDialogXML->setObjectName(QStringLiteral("OpenDialogXML"));
  // Qt's own dialog, the same on every desktop (and one tests can drive),
  // in Spanish with readable columns.
  SetUpFileDialog(OpenDialogXML.get());
  OpenDialogXML->setAcceptMode(QFileDialog::AcceptOpen);
  // Any name is accepted, also one of a file that does not exist: the run
  // itself reports it ("No existe archivo").
  OpenDialogXML->setFileMode(QFileDialog::AnyFile);
  OpenDialogXML->setNameFilter(QStringLiteral("*.xml"));
  OpenDialogXML->setDefaultSuffix(QStringLiteral("xml"));
  OpenDialogXML->setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
  OpenDialogXML->setLabelText(QFileDialog::FileName, QStringLiteral("Nombre:"));
  OpenDialogXML->setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  OpenDialogXML->setLabelText(QFileDialog::Accept, QStringLiteral("&Abrir"));
  OpenDialogXML->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));

  // Where it opens is the form's choice; later showings open where the user
  // left it.
  const std::string folder = form_.XmlDialogFolder();
  if (!folder.empty())
    OpenDialogXML->setDirectory(QFile::decodeName(QByteArray::fromStdString(folder)));
}

void QtMainWindow::setVisible(bool visible) {
  if (visible && !shown_once_) {
    shown_once_ = true;
    PlaceOnFirstShow();
    form_.FormShow();
    if (closed_) return;
  }
  QWidget::setVisible(visible);
}

void QtMainWindow::PlaceOnFirstShow() {
  if (host_window_) {
    move(0, 0);  // the top left corner of the host window
    return;
  }
  if (const QScreen* s = screen()) {
    const QRect area = s->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  form_.FormClose();
  event->accept();
  closed_ = true;
  emit windowClosed();
}

void QtMainWindow::HostWindowDestroyed() { form_.HostWindowDestroyed(); }

void QtMainWindow::HelpKeyPressed() {
  // The context of the focused control, else of the nearest parent that has
  // one; every control of this window carries the window's.
  int context = kHelpContext;
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    const QVariant value = w->property(kHelpContextProperty);
    if (value.isValid()) {
      context = value.toInt();
      break;
    }
    if (w == this) break;
  }
  form_.HelpKeyPressed(context);
}

// --- TMFormView ----------------------------------------------------------

void QtMainWindow::ShowMessage(const std::string& text) {
  tvs::ShowMessage(this, QString::fromStdString(text));
}

void QtMainWindow::ShowErrorMessage(const std::string& text) {
  tvs::ShowErrorMessage(this, QString::fromStdString(text));
}

bool QtMainWindow::AskYesNo(const std::string& text) { return tvs::AskYesNo(this, QString::fromStdString(text)); }

std::optional<std::string> QtMainWindow::ChooseXmlFile() {
  if (OpenDialogXML->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = OpenDialogXML->selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return LocalPath(QFileInfo(files.first()).absoluteFilePath());
}

void QtMainWindow::SetCursorShape(CursorShape shape) {
  const bool hourglass = shape == CursorShape::kHourglass;
  if (hourglass == hourglass_) return;
  hourglass_ = hourglass;
  if (hourglass) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtMainWindow::EnableRunButtons(bool enabled) {
  for (const char* name : {"BExportar", "BImportar"}) {
    findChild<QPushButton*>(QString::fromLatin1(name))->setEnabled(enabled);
  }
}

void QtMainWindow::FocusControl(const std::string& name) {
  // A window not shown yet keeps it as its focus widget until it comes up.
  if (auto* control = findChild<QWidget*>(QString::fromStdString(name))) control->setFocus();
}

void QtMainWindow::EmbedInHost(HostHandle handle) {
  // The border goes first: changing the window flags recreates the native
  // window, which would lose a foreign parent given before.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // Handle 0, an id that names no window, or a platform other than X11: the
  // window stays top-level (borderless, in hosted mode all the same).
  if (!ForeignWindowExists(handle)) return;
  host_window_ = QWindow::fromWinId(handle);
  winId();  // the native window, so that it can be given its parent
  windowHandle()->setParent(host_window_);
  // The file dialog becomes a top-level window of its own (see
  // DialogParentFor); message boxes do the same by themselves.
  OpenDialogXML->setParent(nullptr, OpenDialogXML->windowFlags());

  // Tavoleno closing its window ends the program, as closing ours does.
  auto* watcher = new ForeignWindowWatcher(handle, this);
  connect(watcher, &ForeignWindowWatcher::foreignWindowDestroyed, this,
          &QtMainWindow::HostWindowDestroyed);
}

void QtMainWindow::CloseWindow() {
  if (!host_window_) {
    close();
    return;
  }
  // QWindow::close() refuses a window that has a parent window, so the close
  // is delivered here the way Qt delivers it to a top-level window.
  QCloseEvent event;
  QCoreApplication::sendEvent(this, &event);
  if (event.isAccepted()) hide();
}

void QtMainWindow::ShowHelpContents() {
  if (help_.contents) help_.contents(this, HelpFilePath());
}

void QtMainWindow::ShowHelpContext(int context) {
  if (help_.context) help_.context(this, HelpFilePath(), context);
}

FrameChoice QtMainWindow::ShowFrameDialog(const std::string& xml_path) {
  ArrowCursor arrow;
  // (Hosted inside a foreign window this window cannot parent a dialog; the
  // dialog sees to that.)
  QPointer<QtPlantillasDialog> dialog = new QtPlantillasDialog(this, xml_path);
  dialog->exec();
  if (!dialog)  // destroyed with its owner meanwhile: the run cannot go on
    throw Error(ErrorKind::kBadInput, "La ventana de selección de marcos horarios se cerró sin elegir ningún marco");
  const FrameChoice choice{dialog->SeleccionValida(), dialog->MarcosSeleccionados()};
  delete dialog;
  return choice;
}

}  // namespace tvs
