// QtMainWindow, the main window (named "MForm") in Qt: the export run and the import run side
// by side, each on a gradient panel with its caption and its button, and a
// strip along the bottom with the product line, "&Salir" and "F1 Ayuda", as
// the layout table (form/layout.h) lays them out.
//
// The window is the view of TMForm (form/tm_form.h), which decides: the
// parameters and hosted mode, the runs step by step, their messages, the
// button states and the run result. The window draws, shows Qt's dialogs and
// message boxes, places itself, and on X11 sits inside the host's window in
// hosted mode (see hosting.h), telling the form when that window goes away.
//
// Runs are synchronous on the user-interface thread; the only windows that
// take input meanwhile are the file dialog, the message boxes and the
// time-frame dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/hosting.h"
#include "form/tm_form.h"

QT_BEGIN_NAMESPACE
class QCloseEvent;
class QFileDialog;
class QWindow;
QT_END_NAMESPACE

namespace tvs {

class QtMainWindow : public QWidget, public TMFormView {
  Q_OBJECT

 public:
  // The help the window opens. Defaults to the program's help viewer; tests
  // put recorders in its place.
  struct HelpActions {
    std::function<void(QWidget* parent, const QString& chm_path)> contents;
    std::function<void(QWidget* parent, const QString& chm_path, int context)> context;
  };

  // `parameters`: the command line after the program's name, with Qt's own
  // options (-platform ...) already taken out by QApplication. Creating the
  // window runs FormCreate, which may show an error box for a bad window id.
  // The runs are the engine's, on the working folder.
  explicit QtMainWindow(const QStringList& parameters, QWidget* parent = nullptr);
  ~QtMainWindow() override;
  QtMainWindow(const QtMainWindow&) = delete;
  QtMainWindow& operator=(const QtMainWindow&) = delete;

  // The full path of the XML file of the last run that chose one; "" at start.
  QString ArchivoXML() const;
  // The time frames chosen by the last completed export run.
  const std::string& MarcosElegidos() const { return form_.MarcosElegidos(); }
  // The form's state: hosted mode, the run result.
  const TMForm& Form() const { return form_; }
  // True when the window sits inside a foreign (host) window.
  bool IsEmbedded() const { return host_window_ != nullptr; }

  void SetHelpActions(HelpActions actions);

  // The first showing runs FormShow before the window comes up: in hosted
  // mode the run's dialogs appear on their own, and a run that closes the
  // window leaves it unshown.
  void setVisible(bool visible) override;

  // TMFormView.
  void ShowMessage(const std::string& text) override;
  void ShowErrorMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  std::optional<std::string> ChooseXmlFile() override;
  // The hourglass is an application-wide override cursor; the normal cursor
  // takes it away.
  void SetCursorShape(CursorShape shape) override;
  void EnableRunButtons(bool enabled) override;
  void FocusControl(const std::string& name) override;
  void EmbedInHost(HostHandle handle) override;
  // Closes the window, running FormClose, also when it sits in a foreign
  // window (where QWidget::close() does nothing).
  void CloseWindow() override;
  void ShowHelpContents() override;
  void ShowHelpContext(int context) override;
  // QtPlantillasDialog, modal, with the arrow cursor over whatever the application
  // shows meanwhile.
  FrameChoice ShowFrameDialog(const std::string& xml_path) override;

 signals:
  // Emitted each time the window has closed, after FormClose. The program
  // ends on it.
  void windowClosed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void HelpKeyPressed();
  void HostWindowDestroyed();

 private:
  void CreateWindowFrame();
  void CreateOpenDialog();
  void PlaceOnFirstShow();

  const std::unique_ptr<FormRuns> runs_;
  TMForm form_;
  std::unique_ptr<QFileDialog> OpenDialogXML;
  HelpActions help_;

  QWindow* host_window_ = nullptr;  // the foreign parent, when embedded
  bool shown_once_ = false;
  bool closed_ = false;
  bool hourglass_ = false;     // the override cursor this window set
};

}  // namespace tvs
