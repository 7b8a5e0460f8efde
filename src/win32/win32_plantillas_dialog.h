// TPlantillas in plain Win32: the time-frame dialog's window. It draws and
// reports; TPlantillas (form/t_plantillas.h) decides. Laid out at its
// resolution, as the main window is (widgets.h), and again on WM_DPICHANGED;
// its fixed place is scaled too, kept on the screen.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "form/tm_form.h"
#include "form/t_plantillas.h"
#include "win32/widgets.h"

namespace tvs::win32 {

class Win32PlantillasDialog : public TPlantillasView {
 public:
  // Creates the dialog for `xml_path`, shows it modally over `owner` (null:
  // over no window) at its place, and returns what it handed back once it has
  // closed. `help_file`: SAUCE.chm, for F1.
  static FrameChoice ShowModal(HWND owner, const std::string& xml_path,
                               const std::wstring& help_file);

  // Creates the window without showing it (the layout tests look at it).
  Win32PlantillasDialog(HWND owner, const std::string& xml_path, std::wstring help_file);
  ~Win32PlantillasDialog() override;
  Win32PlantillasDialog(const Win32PlantillasDialog&) = delete;
  Win32PlantillasDialog& operator=(const Win32PlantillasDialog&) = delete;

  HWND Handle() const { return hwnd_; }
  const FormWidgets& Widgets() const { return *widgets_; }

  // TPlantillasView.
  void SetFrameCodes(const std::vector<std::string>& codes) override;
  void SetCurrentFrame(int index) override;
  void SetFrameDetails(const std::string& nombre, const std::string& fec1,
                       const std::string& fec2) override;
  void SetIntervalLines(const std::vector<std::string>& lines) override;
  int FocusedFrame() const override;
  std::vector<int> SelectedFrames() const override;
  void ShowMessage(const std::string& text) override;

 private:
  friend LRESULT CALLBACK FormWindowProc<Win32PlantillasDialog>(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  void OnCommand(int id, int notification);
  // Every way of closing: the button, Enter, the close box.
  void Close();
  FrameChoice RunModal(HWND owner);

  HWND hwnd_ = nullptr;
  std::unique_ptr<FormWidgets> widgets_;
  TPlantillas form_;
  std::wstring help_file_;
  bool closing_ = false;
  bool done_ = false;
};

}  // namespace tvs::win32
