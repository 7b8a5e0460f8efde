/*
 * Hosts the time-frame dialog as a plain Win32 popup window. The constructor registers the window
 * class once, creates the window, places and sizes it for the window's DPI, and builds the
 * widgets; RunModal then runs its own message loop until Close sets done_. Window messages reach
 * OnMessage, which lets the widgets handle theirs first and turns button, list and combo commands
 * into calls on the TPlantillas form. The form in turn drives the dialog through the view methods,
 * which fill and read the list boxes, the combo box and the labels.
 */
#include "win32/win32_plantillas_dialog.h"

#include <algorithm>

#include "form/layout.h"
#include "win32/system_dialogs.h"

namespace tvs::win32 {
namespace {

// The class name registered below and passed to CreateWindowExW; the two uses must match.
constexpr wchar_t kClass[] = L"TPlantillas";

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The function-local static runs its initialiser once per process, thread-safely by the language's
// rules, so the widget classes and this class are registered only when the first dialog is built.
void RegisterClassOnce() {
  static const bool registered = [] {
    RegisterWidgetClasses(Instance());
    const WNDCLASSEXW wc = FormWindowClass(kClass);
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

Win32PlantillasDialog::Win32PlantillasDialog(HWND owner, const std::string& xml_path,
                                   std::wstring help_file)
    : form_(*this, xml_path), help_file_(std::move(help_file)) {
  RegisterClassOnce();
  // The window is created at the layout's unscaled bounds because its DPI can only be read once it
  // exists on a monitor; the SetWindowPos below applies the scaled bounds.
  const layout::Form& form = layout::FrameDialog();
  // The system menu only: a close box, no minimise or maximise box, no sizing.
  hwnd_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClass,
                          Widen(form.caption).c_str(),
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, form.bounds.left,
                          form.bounds.top, form.bounds.width, form.bounds.height, owner, nullptr,
                          Instance(), nullptr);
  // Attached right after creation so that later messages reach OnMessage on this object; widgets_
  // is still null here, which OnMessage allows for.
  AttachFormWindow(hwnd_, this);
  // The place and outer size are the layout's at the window's resolution.
  const int dpi = WindowDpi(hwnd_);
  layout::Bounds b = Scale(form.bounds, dpi);
  // The place is fixed: on a small screen at a high resolution the scaled
  // place could put part of the dialog off the screen, so it is kept on it.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& area = monitor.rcWork;
    // Each axis is clamped with the far edge first and the near edge last. With a work area from 0
    // to 1366, a width of 900 and a left of 600, the left becomes min(600, 466) = 466. A dialog
    // wider than the area keeps its left edge on the area's left.
    b.left = std::max<int>(area.left, std::min<int>(b.left, area.right - b.width));
    b.top = std::max<int>(area.top, std::min<int>(b.top, area.bottom - b.height));
  }
  SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
  // The widgets are built at the same DPI as the bounds, once the window has its final size.
  widgets_ = std::make_unique<FormWidgets>(form, hwnd_, dpi);
}

Win32PlantillasDialog::~Win32PlantillasDialog() { DestroyFormWindow(hwnd_); }

FrameChoice Win32PlantillasDialog::ShowModal(HWND owner, const std::string& xml_path,
                                        const std::wstring& help_file) {
  // The dialog lives on the stack for the whole modal run, and its window is destroyed once the
  // choice has been read.
  Win32PlantillasDialog dialog(owner, xml_path, help_file);
  return dialog.RunModal(owner);
}

FrameChoice Win32PlantillasDialog::RunModal(HWND owner) {
  // Disabling the owner makes the dialog modal to it: the owner takes no input while the loop
  // runs.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  form_.FormActivate();
  // Focus starts on Continuar, the same control that DM_GETDEFID reports as the default.
  SetFocus(widgets_->Control(layout::kIdBitBtnContinuar));

  MSG msg;
  while (!done_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT and -1 on error, and either ends the modal loop. The quit
    // is posted again with its exit code so that the application's own loop still sees it.
    if (got <= 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      break;
    }
    // F1 is caught before IsDialogMessageW sees the key, and only when the key is aimed at the
    // dialog or one of its controls, so help opens for this dialog and the key goes no further.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 &&
        (msg.hwnd == hwnd_ || IsChild(hwnd_, msg.hwnd))) {
      ShowHelpContext(hwnd_, help_file_, kHelpContext);
      continue;
    }
    // IsDialogMessageW provides the dialog keys: Tab between controls, Enter for the default
    // button and Escape as IDCANCEL.
    if (IsDialogMessageW(hwnd_, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The owner is enabled before the dialog is hidden, so that activation can pass back to it.
  if (owner) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  ShowWindow(hwnd_, SW_HIDE);
  // The choice is read from the form after the loop, once FormClose has run.
  return {form_.SeleccionValida(), form_.MarcosSeleccionados()};
}

LRESULT Win32PlantillasDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // The widgets get the first look at every message. This is skipped while widgets_ is null, which
  // is the case for messages sent during the constructor.
  if (LRESULT result; widgets_ && widgets_->HandleFormMessage(msg, lp, result)) return result;
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    case DM_GETDEFID:
      // Tells IsDialogMessageW which control is the default, so that Enter arrives as a command
      // from the Continuar button.
      return MAKELRESULT(layout::kIdBitBtnContinuar, DC_HASDEFID);
    case WM_DPICHANGED: {
      // The system's suggested place; the size is the layout's at that DPI.
      const int dpi = HIWORD(wp);
      // The high word of wParam is the new vertical DPI, and lParam points at the system's
      // suggested rectangle. Only that rectangle's corner is used; the size comes from the layout
      // scaled to the new DPI.
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      const layout::Bounds b = Scale(layout::FrameDialog().bounds, dpi);
      if (widgets_) widgets_->SetDpi(dpi);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, b.width, b.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Win32PlantillasDialog::OnCommand(int id, int notification) {
  switch (id) {
    case IDOK:  // Enter
    case layout::kIdBitBtnContinuar:
      // A command from the button counts only when it is a click. IDOK closes the dialog whatever
      // its notification.
      if (id == IDOK || notification == BN_CLICKED) Close();
      break;
    case layout::kIdListBox2:
      if (notification == LBN_SELCHANGE) form_.ListBox2Click();
      break;
    case layout::kIdComboBoxPlantilla:
      if (notification == CBN_SELCHANGE) form_.ComboBoxPlantillaChange();
      break;
    default:  // IDCANCEL (Escape): the dialog has no cancel
      break;
  }
}

void Win32PlantillasDialog::Close() {
  // closing_ blocks a second close while FormClose is still running, for example a click on the
  // close box while its message is shown. done_ makes any later call do nothing.
  if (closing_ || done_) return;
  closing_ = true;
  // The closing test runs while the dialog is still up, so that its message
  // comes over it; the dialog closes whatever the test found.
  form_.FormClose();
  closing_ = false;
  // RunModal's loop tests done_ and ends after the current message.
  done_ = true;
}

void Win32PlantillasDialog::SetFrameCodes(const std::vector<std::string>& codes) {
  HWND list = widgets_->Control(layout::kIdListBox2);
  HWND combo = widgets_->Control(layout::kIdComboBoxPlantilla);
  // Both controls are cleared and refilled from the same list in the same order, so an index names
  // the same code in the list box and in the combo box.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& code : codes) {
    const std::wstring text = Widen(code);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void Win32PlantillasDialog::SetCurrentFrame(int index) {
  // An index of -1 clears the combo box's selection.
  SendMessageW(widgets_->Control(layout::kIdComboBoxPlantilla), CB_SETCURSEL,
               static_cast<WPARAM>(index), 0);
}

void Win32PlantillasDialog::SetFrameDetails(const std::string& nombre, const std::string& fec1,
                                       const std::string& fec2) {
  widgets_->SetLabelText(layout::kIdLabelNombre, Widen(nombre));
  widgets_->SetLabelText(layout::kIdLabelPlanFec1, Widen(fec1));
  widgets_->SetLabelText(layout::kIdLabelPlanFec2, Widen(fec2));
}

void Win32PlantillasDialog::SetIntervalLines(const std::vector<std::string>& lines) {
  HWND list = widgets_->Control(layout::kIdListBox1);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& line : lines) {
    const std::wstring text = Widen(line);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

int Win32PlantillasDialog::FocusedFrame() const {
  HWND list = widgets_->Control(layout::kIdListBox2);
  // An empty list reports -1 instead of asking for the caret index.
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0) return -1;
  return static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
}

std::vector<int> Win32PlantillasDialog::SelectedFrames() const {
  HWND list = widgets_->Control(layout::kIdListBox2);
  const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return {};
  std::vector<int> selected(static_cast<size_t>(count));
  // LB_GETSELITEMS writes at most count indices and returns how many it wrote, or LB_ERR (-1) for
  // a single-selection list. The vector is trimmed to that number, so a negative result gives an
  // empty vector.
  const LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                   reinterpret_cast<LPARAM>(selected.data()));
  selected.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return selected;
}

void Win32PlantillasDialog::ShowMessage(const std::string& text) {
  // The message box is owned by the dialog so that it appears over it.
  ShowMessageBox(hwnd_, Widen(text), false);
}

}  // namespace tvs::win32
