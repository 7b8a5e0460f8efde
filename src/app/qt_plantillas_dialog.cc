#include "app/qt_plantillas_dialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QWindow>

#include "app/application.h"
#include "app/help_viewer.h"
#include "app/hosting.h"
#include "app/layout_widgets.h"
#include "form/layout.h"
#include "form/tm_form.h"

namespace tvs {
namespace {

QString Shown(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

QtPlantillasDialog::QtPlantillasDialog(QWidget* owner, std::string archivo_xml)
    // A fixed dialog border: the caption with the system menu and the close
    // box, no minimise or maximise box, no resizing.
    : QDialog(DialogParentFor(owner), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                          Qt::MSWindowsFixedSizeDialogHint),
      form_(*this, std::move(archivo_xml)),
      owner_(owner) {
  CreateLayoutWidgets(layout::FrameDialog(), this);
  PlaceForm();
  FindComponents();
}

QRect QtPlantillasDialog::FormBounds() {
  const layout::Bounds& b = layout::FrameDialog().bounds;
  return QRect(b.left, b.top, b.width, b.height);
}

void QtPlantillasDialog::PlaceForm() {
  // The form's bounds include its border and caption; the client area is what
  // is left inside. Until the window manager tells the real frame (FitFrame)
  // the frame is taken to be kAssumedFrame.
  const QRect form = FormBounds();
  setFixedSize(form.size().shrunkBy(kAssumedFrame));
  framed_by_manager_ = WindowManagerRunning();
  if (framed_by_manager_) {
    // The window manager puts the frame's corner where a top-level widget is
    // moved to (north-west gravity).
    move(form.topLeft());
  } else {
    // No frame is drawn: the client area goes where it sits inside the form
    // (setGeometry places the client area, move() the frame). Marks the
    // position as chosen, too: QDialog does not centre it.
    setGeometry(QRect(form.topLeft() + QPoint(kAssumedFrame.left(), kAssumedFrame.top()), size()));
  }
}

void QtPlantillasDialog::FitFrame() {
  // Only a window manager's frame counts (Qt's offscreen platform makes up
  // one of its own).
  if (!framed_by_manager_ || !isVisible() || windowHandle() == nullptr) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame.isNull()) return;  // no frame (no window manager), or not known yet
  const QSize client = FormBounds().size().shrunkBy(frame);
  if (size() != client) setFixedSize(client);  // the frame's corner stays where it is
}

bool QtPlantillasDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      FitFrame();
      break;
    default:
      break;
  }
  return handled;
}

QtPlantillasDialog::~QtPlantillasDialog() = default;

void QtPlantillasDialog::FindComponents() {
  const auto find = [this]<typename T>(T*& component, const char* name) {
    component = findChild<T*>(QString::fromLatin1(name));
  };
  find(LabelNombre, "LabelNombre");
  find(LabelPlanFec1, "LabelPlanFec1");
  find(LabelPlanFec2, "LabelPlanFec2");
  find(BitBtnContinuar, "BitBtnContinuar");
  find(ComboBoxPlantilla, "ComboBoxPlantilla");
  find(ListBox1, "ListBox1");
  find(ListBox2, "ListBox2");
  BitBtnContinuar->setFocus();

  connect(BitBtnContinuar, &QPushButton::clicked, this, &QtPlantillasDialog::close);
  // A click, also one that takes the item out of the selection, and a change
  // of the focused item or of the selection from the keyboard.
  const auto clicked = [this] { form_.ListBox2Click(); };
  connect(ListBox2, &QListWidget::itemClicked, this, clicked);
  connect(ListBox2, &QListWidget::currentRowChanged, this, clicked);
  connect(ListBox2, &QListWidget::itemSelectionChanged, this, clicked);
  connect(ComboBoxPlantilla, &QComboBox::activated, this,
          [this] { form_.ComboBoxPlantillaChange(); });

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WindowShortcut);
  // The help belongs to the main window, not to this dialog: it stays open
  // when the dialog closes.
  connect(f1, &QShortcut::activated, this, [this] {
    ShowHelpContext(owner_ ? owner_.data() : this, HelpFilePath(), kHelpContext);
  });
}

void QtPlantillasDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous() || activated_) return;
  activated_ = true;
  form_.FormActivate();
  BitBtnContinuar->setFocus();
}

void QtPlantillasDialog::keyPressEvent(QKeyEvent* event) {
  // The dialog has no cancel: Escape neither closes it nor skips the test.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void QtPlantillasDialog::done(int result) {
  // close(), the close box and the default button all arrive here, once per
  // closing; the closing test runs while the dialog is still on the screen,
  // so that its message appears over it.
  if (closing_) return;
  closing_ = true;
  form_.FormClose();
  QDialog::done(result);
  closing_ = false;
}

// --- TPlantillasView ---------------------------------------------------------

void QtPlantillasDialog::SetFrameCodes(const std::vector<std::string>& codes) {
  // Refilling the list is no click of the user's.
  const QSignalBlocker block_list(ListBox2);
  ComboBoxPlantilla->clear();
  ListBox2->clear();
  for (const std::string& code : codes) {
    ComboBoxPlantilla->addItem(Shown(code));
    ListBox2->addItem(Shown(code));
  }
}

void QtPlantillasDialog::SetCurrentFrame(int index) { ComboBoxPlantilla->setCurrentIndex(index); }

void QtPlantillasDialog::SetFrameDetails(const std::string& nombre, const std::string& fec1,
                                  const std::string& fec2) {
  LabelNombre->setText(Shown(nombre));
  LabelPlanFec1->setText(Shown(fec1));
  LabelPlanFec2->setText(Shown(fec2));
}

void QtPlantillasDialog::SetIntervalLines(const std::vector<std::string>& lines) {
  ListBox1->clear();
  for (const std::string& line : lines) ListBox1->addItem(Shown(line));
}

int QtPlantillasDialog::FocusedFrame() const { return ListBox2->currentRow(); }

std::vector<int> QtPlantillasDialog::SelectedFrames() const {
  std::vector<int> rows;
  for (int i = 0; i < ListBox2->count(); ++i) {
    if (ListBox2->item(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

void QtPlantillasDialog::ShowMessage(const std::string& text) { tvs::ShowMessage(this, Shown(text)); }

}  // namespace tvs
