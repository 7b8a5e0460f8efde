// TMForm in plain Win32: the main window's window. It draws, shows the
// system's dialogs and reports the user's actions; TMForm
// (form/tm_form.h) decides.
//
// Hosted mode takes the Windows handle of Tavoleno's window: the window loses
// its border and becomes a child of that window (SetParent); a handle that
// names no window leaves it a borderless top-level window. Its dialogs then
// have no owner, as a window of another program cannot own them.
//
// The window is laid out at its own resolution (widgets.h), and again when
// it moves to a screen of another one (WM_DPICHANGED). Like a dialog, it
// keeps the control with the focus while another window is active and gives
// it back on activation.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "form/tm_form.h"
#include "win32/widgets.h"

namespace tvs::win32 {

class Win32MainWindow : public TMFormView {
 public:
  // Creates the window, hidden, and runs FormCreate. `runs` must outlive it.
  Win32MainWindow(std::vector<std::string> parameters, FormRuns& runs);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // The first showing: FormShow (which may run and close the window), then
  // the window comes up where it belongs.
  void Show();
  // Handles the keys the window takes from anywhere inside it (F1, Tab,
  // Enter); true when `msg` was taken.
  bool PreTranslate(MSG& msg);
  // False once the window has closed.
  bool IsOpen() const { return hwnd_ != nullptr; }

  HWND Handle() const { return hwnd_; }
  const FormWidgets& Widgets() const { return *widgets_; }
  TMForm& Form() { return form_; }

  // The folder of the executable, ending in a separator.
  static std::wstring ExecutableFolder();

  // TMFormView.
  void ShowMessage(const std::string& text) override;
  void ShowErrorMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  std::optional<std::string> ChooseXmlFile() override;
  void SetCursorShape(CursorShape shape) override;
  void EnableRunButtons(bool enabled) override;
  void FocusControl(const std::string& name) override;
  void EmbedInHost(HostHandle handle) override;
  void CloseWindow() override;
  void ShowHelpContents() override;
  void ShowHelpContext(int context) override;
  FrameChoice ShowFrameDialog(const std::string& xml_path) override;

 private:
  friend LRESULT CALLBACK FormWindowProc<Win32MainWindow>(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void OnCommand(int id, int notification);
  void OnClose();
  void OnDestroy();
  void OnActivate(bool active);
  // Lays the window out at `dpi`; a framed window keeps its top left corner
  // at `position` when given.
  void OnDpiChanged(int dpi, const POINT* position);
  // The size of the whole window for the layout's client area at `dpi`.
  SIZE OuterSize(int dpi) const;
  // Sizes the window so that its client area is the layout's at `dpi`, its
  // top left corner at `position` when given.
  void FitToLayout(int dpi, const POINT* position);
  // The owner of dialogs and message boxes: the window, or none when hosted.
  HWND DialogOwner() const;
  std::wstring HelpFile() const;
  void CentreOnScreen();

  HWND hwnd_ = nullptr;
  std::unique_ptr<FormWidgets> widgets_;
  HWND focus_ = nullptr;  // the control that has or gets the focus
  TMForm form_;
  bool embedded_ = false;   // a child of the host's window
  bool borderless_ = false;
  bool closed_ = false;     // FormClose has run
  bool hourglass_ = false;
};

}  // namespace tvs::win32
