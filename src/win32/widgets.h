// Building a form's panels and controls from its layout table in plain Win32,
// and what they need to look as laid out: the gradient panel TDraw3D, fonts,
// colours, the OK-kind and close-kind buttons with their glyphs, transparent
// labels.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "form/layout.h"
#include "platform/win32/wide.h"  // Widen and Narrow, the program's text and Windows'

namespace tvs::win32 {

// The colour, resolving a system colour through GetSysColor.
COLORREF ToColorRef(const layout::Colour& colour);

// Resolution. The layout table's figures are for 96 dots per inch (100 %);
// a window scales them by its own resolution, as a program that declares
// itself aware of each monitor's resolution (its manifest) must.
inline constexpr int kLayoutDpi = 96;

// `value` (pixels at 96 DPI) at `dpi`, rounded.
int Scale(int value, int dpi);
layout::Bounds Scale(const layout::Bounds& bounds, int dpi);

// The resolution of `window`: GetDpiForWindow where the system has it
// (Windows 10 1607 on; looked up at run time, as Windows 7 lacks it), else
// the screen's logical pixels per inch.
int WindowDpi(HWND window);

// AdjustWindowRectEx at `dpi` (AdjustWindowRectExForDpi where the system has
// it): the outer rectangle of a window whose client area is `rect`.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD ex_style, int dpi);

// The font as laid out at `dpi`: points at that resolution, or the 96-DPI
// character height in pixels scaled to it.
HFONT CreateLayoutFont(const layout::Font& font, int dpi);

// Registers the window classes of the panels ("TDraw3D"). Once per process.
void RegisterWidgetClasses(HINSTANCE instance);

// The class of a form's own window: arrow cursor, button-face background, the
// program's icon. Its procedure is set per window (AttachFormWindow).
WNDCLASSEXW FormWindowClass(const wchar_t* name);

// The procedure of a form's own window whose GWLP_USERDATA holds its `Window`:
// the messages go to Window::OnMessage (a friend of this procedure).
template <typename Window>
LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->OnMessage(msg, wp, lp);
}

// From now on `hwnd`'s messages go to `window`.
template <typename Window>
void AttachFormWindow(HWND hwnd, Window* window) {
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormWindowProc<Window>));
}

// Detaches a form's own window from its object (its last messages go to the
// default procedure) and destroys it; nothing for null.
void DestroyFormWindow(HWND hwnd);

// The panels and controls of one form, children of `form_window`, at `dpi`.
// Panels pass their controls' commands and drawing requests on to the form
// window.
class FormWidgets {
 public:
  FormWidgets(const layout::Form& form, HWND form_window, int dpi);
  ~FormWidgets();
  FormWidgets(const FormWidgets&) = delete;
  FormWidgets& operator=(const FormWidgets&) = delete;

  HWND Control(int id) const;
  HWND Panel(std::string_view name) const;
  HFONT FormFont() const { return form_font_; }
  int Dpi() const { return dpi_; }

  // Lays the panels and controls out again at `dpi` (bounds, fonts, glyphs),
  // as on WM_DPICHANGED; the form window sizes itself.
  void SetDpi(int dpi);

  // Sets a label's text and repaints the gradient behind it.
  void SetLabelText(int id, const std::wstring& text);
  // Draws an owner-drawn button (WM_DRAWITEM); false when `item` is not one
  // of this form's buttons.
  bool DrawButton(const DRAWITEMSTRUCT& item) const;
  // The form window's messages that are the widgets' business: WM_GETFONT
  // (the form's font, which the controls that have none take) and
  // WM_DRAWITEM for its buttons. True, with `result` set, when handled.
  bool HandleFormMessage(UINT msg, LPARAM lp, LRESULT& result) const;

 private:
  HFONT FontFor(const layout::Font& font);
  // Creates the fonts at dpi_ and gives them to the form window and controls.
  void ApplyFonts();

  const layout::Form& form_;
  HWND form_window_;
  int dpi_;
  HFONT form_font_ = nullptr;
  std::vector<HFONT> fonts_;
  std::map<std::string, HWND, std::less<>> panels_;
  std::map<int, HWND> controls_;
  std::map<int, const layout::Control*> control_layouts_;
};

// The layout entry a child window was built from; null for others.
const layout::Control* ControlLayoutOf(HWND control);

}  // namespace tvs::win32
