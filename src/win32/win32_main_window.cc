/*
 * Win32MainWindow is the Win32 view of TMForm. The constructor creates the framed window hidden,
 * routes its messages to OnMessage, sizes it to the layout at the window's resolution, builds the
 * FormWidgets and only then runs FormCreate. OnMessage offers each message to the widgets first,
 * then turns button clicks into TMForm handlers. Closing always passes WM_CLOSE → OnClose
 * (FormClose once, guarded by closed_) → DestroyWindow → OnDestroy, which clears hwnd_ and ends
 * the message loop. EmbedInHost restyles the window as a child of the host or as a borderless
 * popup and fits it again.
 */
#include "win32/win32_main_window.h"

#include "form/layout.h"
#include "platform/error.h"
#include "platform/process.h"
#include "win32/win32_plantillas_dialog.h"
#include "win32/system_dialogs.h"

namespace tvs::win32 {
namespace {

constexpr wchar_t kClass[] = L"TMForm";
constexpr DWORD kFramedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFramedExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterClassOnce() {
  // A function-local static is initialised once per process, so the widget classes and this class
  // are registered once however many windows are built; a failed registration is not retried.
  static const bool registered = [] {
    RegisterWidgetClasses(Instance());
    WNDCLASSEXW wc = FormWindowClass(kClass);
    wc.hIconSm = wc.hIcon;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

// form_ gets this view before the window exists, so its view calls must wait for FormCreate, which
// runs last, once hwnd_ and widgets_ are set.
Win32MainWindow::Win32MainWindow(std::vector<std::string> parameters, FormRuns& runs)
    : form_(std::move(parameters), *this, runs) {
  RegisterClassOnce();
  const layout::Form& layout = layout::MainWindow();
  // Created without WS_VISIBLE at the layout's 96-DPI size; FitToLayout then gives it the size for
  // its real resolution.
  hwnd_ = CreateWindowExW(kFramedExStyle, kClass, Widen(layout.caption).c_str(), kFramedStyle,
                          CW_USEDEFAULT, CW_USEDEFAULT, layout.bounds.width, layout.bounds.height,
                          nullptr, nullptr, Instance(), nullptr);
  // Messages sent during CreateWindowExW came before this and never reach OnMessage; widgets_ is
  // still null here, which OnMessage checks.
  AttachFormWindow(hwnd_, this);
  SetWindowContextHelpId(hwnd_, layout.help_context);
  // The resolution is the window's (its screen's), known once it exists.
  const int dpi = WindowDpi(hwnd_);
  // No position, so SWP_NOMOVE keeps the CW_USEDEFAULT place.
  FitToLayout(dpi, nullptr);
  widgets_ = std::make_unique<FormWidgets>(layout, hwnd_, dpi);
  form_.FormCreate();
}

// DestroyFormWindow detaches first, so this destruction never reaches OnDestroy or
// PostQuitMessage; it does nothing once hwnd_ is null.
Win32MainWindow::~Win32MainWindow() { DestroyFormWindow(hwnd_); }

std::wstring Win32MainWindow::ExecutableFolder() {
  const std::string folder = OsExecutableFolder();
  // With no folder the help file becomes a bare file name.
  return folder.empty() ? std::wstring() : Widen(folder) + L"\\";
}

void Win32MainWindow::Show() {
  if (!embedded_) CentreOnScreen();
  form_.FormShow();
  // FormShow may have closed the window, leaving hwnd_ null or closed_ set.
  if (!hwnd_ || closed_) return;
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  // A top-level window got it on activation already. Inside the host's
  // window the focus is the host's to give.
  if (!embedded_ && focus_ && GetFocus() != focus_) SetFocus(focus_);
}

SIZE Win32MainWindow::OuterSize(int dpi) const {
  const layout::Form& layout = layout::MainWindow();
  // For example, a 400×300 layout at 144 DPI asks for a 600×450 client area; a borderless window's
  // outer size is that client size.
  RECT outer{0, 0, Scale(layout.bounds.width, dpi), Scale(layout.bounds.height, dpi)};
  if (!borderless_) AdjustWindowRectForDpi(outer, kFramedStyle, kFramedExStyle, dpi);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

void Win32MainWindow::FitToLayout(int dpi, const POINT* position) {
  const SIZE outer = OuterSize(dpi);
  // The zeros are ignored under SWP_NOMOVE when no position is given.
  SetWindowPos(hwnd_, nullptr, position ? position->x : 0, position ? position->y : 0, outer.cx,
               outer.cy, SWP_NOZORDER | SWP_NOACTIVATE | (position ? 0 : SWP_NOMOVE));
  // A system that draws the frame at another resolution than the window's
  // (Wine draws it at the system's) leaves another client area: the
  // difference goes to the outer size.
  const layout::Form& layout = layout::MainWindow();
  RECT client;
  GetClientRect(hwnd_, &client);
  // For example, a client area 596 wide where 600 was wanted gives dx = 4, and the window is made
  // 4 pixels wider.
  const int dx = Scale(layout.bounds.width, dpi) - client.right;
  const int dy = Scale(layout.bounds.height, dpi) - client.bottom;
  if (dx != 0 || dy != 0) {
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx + dx, outer.cy + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32MainWindow::OnDpiChanged(int dpi, const POINT* position) {
  // Nothing before the widgets exist or when the resolution is unchanged.
  if (!widgets_ || dpi == widgets_->Dpi()) return;
  widgets_->SetDpi(dpi);
  FitToLayout(dpi, position);
}

void Win32MainWindow::OnActivate(bool active) {
  if (!active) {
    // What had the focus gets it back when the window is active again.
    const HWND focus = GetFocus();
    // Only a control inside this window is remembered; a focus elsewhere leaves focus_ as it was.
    if (focus && IsChild(hwnd_, focus)) focus_ = focus;
    return;
  }
  HWND target = focus_;
  // A remembered control that was destroyed or disabled gives way to the first control in tab
  // order.
  if (!target || !IsWindow(target) || !IsWindowEnabled(target)) {
    target = widgets_->Control(layout::FirstInTabOrder(layout::MainWindow())->id);
  }
  SetFocus(target);
}

void Win32MainWindow::CentreOnScreen() {
  RECT r;
  GetWindowRect(hwnd_, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Centred on the primary screen's metrics.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32MainWindow::PreTranslate(MSG& msg) {
  // Messages for other windows are left for the caller's loop.
  if (!hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) {
    // The context of the control with the focus, else of the nearest window
    // around it that has one.
    int context = kHelpContext;
    // Walks up from the focused control and stops at the form window even when it has no context
    // id, so kHelpContext is used only when no window on the way has one.
    for (HWND w = GetFocus(); w && (w == hwnd_ || IsChild(hwnd_, w)); w = GetParent(w)) {
      if (const DWORD id = GetWindowContextHelpId(w)) {
        context = static_cast<int>(id);
        break;
      }
      if (w == hwnd_) break;
    }
    form_.HelpKeyPressed(context);
    return true;
  }
  // IsDialogMessageW gives the Tab, arrow and Enter handling of a dialog.
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

LRESULT Win32MainWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // WM_GETFONT and WM_DRAWITEM for the buttons are answered here and never reach the switch.
  if (LRESULT result; widgets_ && widgets_->HandleFormMessage(msg, lp, result)) return result;
  switch (msg) {
    case WM_COMMAND:
      OnCommand(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_SETCURSOR:
      if (hourglass_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // An activation while minimised goes to DefWindowProcW with no focus change; a deactivation
      // still records the focus.
      if (LOWORD(wp) != WA_INACTIVE && HIWORD(wp)) break;  // minimised
      OnActivate(LOWORD(wp) != WA_INACTIVE);
      return 0;
    case WM_DPICHANGED: {
      // The system's suggested place; the size is the layout's at that DPI.
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      // Only the suggested top left corner is used, and the DPI comes from HIWORD(wp).
      const POINT position{suggested->left, suggested->top};
      OnDpiChanged(HIWORD(wp), &position);
      return 0;
    }
    case WM_DPICHANGED_AFTERPARENT:
      // Inside the host, whose screen changed.
      OnDpiChanged(WindowDpi(hwnd_), nullptr);
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void Win32MainWindow::OnCommand(int id, int notification) {
  // Only clicks; other notifications are ignored.
  if (notification != BN_CLICKED) return;
  switch (id) {
    case layout::kIdBExportar:
      form_.BExportarClick();
      break;
    case layout::kIdBImportar:
      form_.BImportarClick();
      break;
    case layout::kIdBClose:
      // The close button goes through WM_CLOSE like the system menu's Close.
      CloseWindow();
      break;
    case layout::kIdButton1:
      form_.Button1Click();
      break;
  }
}

void Win32MainWindow::OnClose() {
  // FormClose runs at most once, also when WM_CLOSE arrives again.
  if (closed_) return;
  closed_ = true;
  form_.FormClose();
  // DestroyWindow sends WM_DESTROY at once, so OnDestroy runs with closed_ already true.
  DestroyWindow(hwnd_);
}

void Win32MainWindow::OnDestroy() {
  // Also reached when the host's window goes away, taking ours with it: the
  // form then has the close finished (CloseWindow), at once or after the run
  // in progress.
  hwnd_ = nullptr;
  // hwnd_ is null from here, which CloseWindow relies on to finish without a window.
  if (!closed_) form_.HostWindowDestroyed();
  // Every destruction handled here, the host's included, ends the message loop.
  PostQuitMessage(0);
}

HWND Win32MainWindow::DialogOwner() const {
  // No owner while hosted, after destruction, or before the window is first shown, as with
  // messages from FormCreate or FormShow.
  return embedded_ || !hwnd_ || !IsWindowVisible(hwnd_) ? nullptr : hwnd_;
}

void Win32MainWindow::ShowMessage(const std::string& text) {
  ShowMessageBox(DialogOwner(), Widen(text), false);
}

void Win32MainWindow::ShowErrorMessage(const std::string& text) {
  ShowMessageBox(DialogOwner(), Widen(text), true);
}

bool Win32MainWindow::AskYesNo(const std::string& text) { return AskYesNoBox(DialogOwner(), Widen(text)); }

std::optional<std::string> Win32MainWindow::ChooseXmlFile() {
  const std::optional<std::wstring> chosen =
      win32::ChooseXmlFile(DialogOwner(), Widen(form_.XmlDialogFolder()));
  if (!chosen) return std::nullopt;
  return Narrow(*chosen);
}

void Win32MainWindow::SetCursorShape(CursorShape shape) {
  // hourglass_ also answers WM_SETCURSOR, so the shape holds while the mouse moves; SetCursor
  // applies it at once.
  hourglass_ = shape == CursorShape::kHourglass;
  SetCursor(LoadCursorW(nullptr, hourglass_ ? IDC_WAIT : IDC_ARROW));
}

void Win32MainWindow::EnableRunButtons(bool enabled) {
  EnableWindow(widgets_->Control(layout::kIdBExportar), enabled);
  EnableWindow(widgets_->Control(layout::kIdBImportar), enabled);
}

void Win32MainWindow::FocusControl(const std::string& name) {
  const layout::Control* control = layout::FindControl(layout::MainWindow(), name);
  if (!control) return;
  // Kept even while hidden, for Show or the next activation to apply.
  focus_ = widgets_->Control(control->id);
  // Not shown yet: the focus comes with the first activation (or Show).
  if (IsWindowVisible(hwnd_) && !embedded_) SetFocus(focus_);
}

void Win32MainWindow::EmbedInHost(HostHandle handle) {
  HWND host = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(handle));
  // A zero handle or one naming no window leaves a borderless top-level popup.
  embedded_ = handle != 0 && IsWindow(host);
  borderless_ = true;
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  // All frame bits and both WS_POPUP and WS_CHILD are cleared before exactly one of them is set.
  style &= ~static_cast<LONG_PTR>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DLGFRAME |
                                   WS_BORDER | WS_POPUP | WS_CHILD);
  style |= embedded_ ? WS_CHILD : WS_POPUP;
  SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
  LONG_PTR ex_style = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  ex_style &= ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE);
  SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex_style);
  if (embedded_) SetParent(hwnd_, host);
  // Inside the host: its top left corner, at the resolution it has there.
  const int dpi = WindowDpi(hwnd_);
  // After SetParent the window may be on the host's screen at another resolution.
  if (dpi != widgets_->Dpi()) widgets_->SetDpi(dpi);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  const POINT corner{0, 0};
  // (0,0) is the host's client corner for a child; a popup is centred right after.
  FitToLayout(dpi, &corner);
  if (!embedded_) CentreOnScreen();
}

void Win32MainWindow::CloseWindow() {
  if (closed_) return;
  if (hwnd_) {
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);
    return;
  }
  // The window went with the host's: only the close's handling is left.
  closed_ = true;
  form_.FormClose();
}

std::wstring Win32MainWindow::HelpFile() const { return ExecutableFolder() + L"SAUCE.chm"; }

void Win32MainWindow::ShowHelpContents() {
  // Shown when the help call fails, as it does without the help viewer.
  if (!win32::ShowHelpContents(hwnd_, HelpFile()))
    ShowErrorMessage("No se encuentra el visor de ayuda de Windows (hhctrl.ocx)");
}

void Win32MainWindow::ShowHelpContext(int context) {
  if (!win32::ShowHelpContext(hwnd_, HelpFile(), context))
    ShowErrorMessage("No se encuentra el visor de ayuda de Windows (hhctrl.ocx)");
}

FrameChoice Win32MainWindow::ShowFrameDialog(const std::string& xml_path) {
  // The frame dialog gets the same owner rule and help file as the rest.
  return Win32PlantillasDialog::ShowModal(DialogOwner(), xml_path, HelpFile());
}

}  // namespace tvs::win32
