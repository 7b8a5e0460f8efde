// QtPlantillasDialog: the time-frame selection dialog ("Planillas, Marcos o Jornadas
// Horarias") in Qt, as the layout table (form/layout.h) lays it out. Shown by
// the export run when the document holds two or more time frames, so that
// the user picks the one or two the timetable will use.
//
// The dialog is the view of TPlantillas (form/t_plantillas.h), which
// decides what is listed and shown and runs the closing test. The dialog
// draws, places itself, and forwards its events: the first showing, a click
// or a change of selection in ListBox2, and every way of closing (the button,
// Enter, the close box), which all run the closing test. It has no cancel:
// Escape does nothing.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <string>
#include <vector>

#include "form/t_plantillas.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
QT_END_NAMESPACE

namespace tvs {

class QtPlantillasDialog : public QDialog, public TPlantillasView {
  Q_OBJECT

 public:
  // `owner` is the main window (the dialog's parent unless it sits inside
  // another program's window, see DialogParentFor); `archivo_xml` the file the
  // export run loaded.
  QtPlantillasDialog(QWidget* owner, std::string archivo_xml);
  ~QtPlantillasDialog() override;

  // The form's designed bounds on the screen, border and caption included:
  // 378 x 315 at 424, 285. The client area is what the frame leaves inside.
  static QRect FormBounds();
  // The border (left, right, bottom) and border plus caption (top) taken
  // around the client area while no window manager tells the real ones (no
  // window manager, Qt's offscreen platform, or before the window is framed):
  // 4 pixels at the sides and bottom, 30 at the top. The form minus the
  // gradient panel leaves 9 x 34 pixels; 34 is taken whole, so the panel fills
  // the client area's height, and the 9 in width are shared out evenly as
  // 4 + 4 (a frame is symmetric), leaving a 1-pixel strip at the right. These
  // are also about a usual X11 frame (a thin border and a caption of some
  // 20-26 pixels) and a Windows dialog frame.
  static constexpr QMargins kAssumedFrame{4, 30, 4, 4};

  // Set when the dialog closes: see TPlantillas.
  bool SeleccionValida() const { return form_.SeleccionValida(); }
  const std::string& MarcosSeleccionados() const { return form_.MarcosSeleccionados(); }

  // TPlantillasView.
  void SetFrameCodes(const std::vector<std::string>& codes) override;
  void SetCurrentFrame(int index) override;
  void SetFrameDetails(const std::string& nombre, const std::string& fec1,
                       const std::string& fec2) override;
  void SetIntervalLines(const std::vector<std::string>& lines) override;
  int FocusedFrame() const override;
  std::vector<int> SelectedFrames() const override;
  void ShowMessage(const std::string& text) override;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public slots:
  // Every way of closing ends here (close(), the close box, accept()).
  void done(int result) override;

 private:
  void FindComponents();
  // Sizes and places the window so that its frame covers FormBounds().
  void PlaceForm();
  // Once the window manager has framed the window, resizes the client area
  // so that the real frame covers FormBounds().
  void FitFrame();

  // The components the dialog talks to (all of them carry their names as
  // object names, for the tests).
  QLabel* LabelNombre = nullptr;
  QLabel* LabelPlanFec1 = nullptr;
  QLabel* LabelPlanFec2 = nullptr;
  QPushButton* BitBtnContinuar = nullptr;
  QComboBox* ComboBoxPlantilla = nullptr;
  QListWidget* ListBox1 = nullptr;
  QListWidget* ListBox2 = nullptr;

  TPlantillas form_;
  QPointer<QWidget> owner_;  // the main window: the help's owner
  bool framed_by_manager_ = false;  // a window manager draws the frame
  bool activated_ = false;
  bool closing_ = false;
};

}  // namespace tvs
