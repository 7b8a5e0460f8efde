/*
 * Builds and paints a form's child windows from a layout description. The constructor makes one
 * panel window of the class registered here for each layout panel, then each control as a child of
 * its panel, both in tab order. A panel's window data holds its PanelData, and each control's
 * holds a pointer to its layout::Control, which ControlLayoutOf reads back, so the layout must
 * outlive the windows. The panel procedure paints the gradient, colours labels and the hidden
 * combo box, and passes commands up to the form window. FormWidgets owns the fonts, rebuilds
 * bounds and fonts in SetDpi, and draws the owner-drawn OK and close buttons through
 * HandleFormMessage.
 */
#include "win32/widgets.h"

#include <algorithm>

namespace tvs::win32 {
namespace {

// RegisterWidgetClasses registers this name, and ControlLayoutOf compares a parent's class against
// it to tell our panels from other windows.
constexpr wchar_t kPanelClass[] = L"TDraw3D";

// What a panel paints and how its controls look.
struct PanelData {
  // The gradient's colours: top row, middle row, bottom row.
  COLORREF start, middle, end;
  // Created by the FormWidgets constructor when a hidden combo box is placed on the panel; deleted
  // at WM_NCDESTROY.
  HBRUSH combo_brush = nullptr;  // the combo box's background
  COLORREF combo_colour = 0;
};

// `t` runs from 0 to 1, and the 0.5 rounds to nearest: a=0, b=255, t=0.5 gives 127.5 + 0.5 = 128.
BYTE Mix(BYTE a, BYTE b, double t) { return static_cast<BYTE>(a + (b - a) * t + 0.5); }

// Mixes each channel on its own.
COLORREF Mix(COLORREF a, COLORREF b, double t) {
  return RGB(Mix(GetRValue(a), GetRValue(b), t), Mix(GetGValue(a), GetGValue(b), t),
             Mix(GetBValue(a), GetBValue(b), t));
}

// The gradient runs from top (start) through the middle row (middle) to the
// bottom (end).
void PaintGradient(HWND panel, HDC dc, const PanelData& data) {
  RECT client;
  GetClientRect(panel, &client);
  const int h = client.bottom;
  // One brush and one one-pixel row for each y. With h=101, y=50 gives t=0.5, which is the second
  // half at 0, so the middle colour. A one-row panel takes t=0, so the start colour.
  for (int y = 0; y < h; ++y) {
    const double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0.0;
    const COLORREF c = t < 0.5 ? Mix(data.start, data.middle, t * 2) : Mix(data.middle, data.end, (t - 0.5) * 2);
    HBRUSH brush = CreateSolidBrush(c);
    const RECT row{0, y, client.right, y + 1};
    FillRect(dc, &row, brush);
    DeleteObject(brush);
  }
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until the constructor sets the data just after creation; messages that come before that
  // paint nothing.
  auto* data = reinterpret_cast<PanelData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_ERASEBKGND:
      if (data) PaintGradient(hwnd, reinterpret_cast<HDC>(wp), *data);
      // Returning 1 marks the background as erased, so the gradient stays.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The gradient was drawn at erase time and the children paint themselves, so this only
      // validates the update region.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // Labels: their own colour, on the gradient.
      const layout::Control* control = ControlLayoutOf(reinterpret_cast<HWND>(lp));
      HDC dc = reinterpret_cast<HDC>(wp);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, control ? ToColorRef(control->colour) : GetSysColor(COLOR_WINDOWTEXT));
      // The null brush and the transparent mode let the gradient show through. This is why
      // SetLabelText must erase under a label whose text changes.
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      // The combo box's edit and list (the list boxes keep the window colour).
      HWND child = reinterpret_cast<HWND>(lp);
      // A child whose parent is this panel is taken as the control itself; otherwise its parent is
      // taken as the control.
      HWND combo = GetParent(child) == hwnd ? child : GetParent(child);
      const layout::Control* control = ControlLayoutOf(combo);
      if (data && control && control->kind == layout::Kind::kComboHidden) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkColor(dc, data->combo_colour);
        return reinterpret_cast<LRESULT>(data->combo_brush);
      }
      // Anything other than the hidden combo box gets the default colours.
      break;
    }
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_HELP:
      // The form handles its controls.
      return SendMessageW(GetParent(hwnd), msg, wp, lp);
    case WM_NCDESTROY:
      // The last message a window gets: the brush and the data go, and the pointer is cleared.
      if (data) {
        if (data->combo_brush) DeleteObject(data->combo_brush);
        delete data;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The glyphs are drawn on a 16-pixel square at 96 DPI; `s` scales a figure
// of that square to the button's resolution.
struct GlyphScale {
  int dpi;
  // Scale divides by kLayoutDpi, so at the layout's own resolution a figure keeps its size.
  int operator()(int value) const { return Scale(value, dpi); }
};

// The OK glyph: a green tick.
void DrawOkGlyph(HDC dc, int x, int y, bool enabled, GlyphScale s) {
  // A pen is made for each draw. The old object is selected back before the pen is deleted.
  HPEN pen = CreatePen(PS_SOLID, s(3), enabled ? RGB(0, 128, 0) : GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  const POINT tick[] = {{x + s(2), y + s(8)}, {x + s(6), y + s(12)}, {x + s(14), y + s(3)}};
  Polyline(dc, tick, 3);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The close glyph: a door ajar with a red arrow going out of it.
void DrawCloseGlyph(HDC dc, int x, int y, bool enabled, GlyphScale s) {
  const COLORREF frame = enabled ? RGB(96, 64, 0) : GetSysColor(COLOR_GRAYTEXT);
  const COLORREF arrow = enabled ? RGB(192, 0, 0) : GetSysColor(COLOR_GRAYTEXT);
  HPEN frame_pen = CreatePen(PS_SOLID, s(1), frame);
  HGDIOBJ old_pen = SelectObject(dc, frame_pen);
  // The null brush makes Rectangle draw only the outline.
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, x + s(1), y + s(1), x + s(10), y + s(15));  // the door frame
  const POINT door[] = {{x + s(1), y + s(1)}, {x + s(6), y + s(3)}, {x + s(6), y + s(16)},
                        {x + s(1), y + s(14)}};
  Polyline(dc, door, 4);
  HPEN arrow_pen = CreatePen(PS_SOLID, s(2), arrow);
  SelectObject(dc, arrow_pen);
  // The arrow's shaft first, then its two-stroke head meeting at the tip.
  MoveToEx(dc, x + s(8), y + s(8), nullptr);
  LineTo(dc, x + s(15), y + s(8));
  MoveToEx(dc, x + s(12), y + s(5), nullptr);
  LineTo(dc, x + s(15), y + s(8));
  LineTo(dc, x + s(12), y + s(11));
  // Both old objects go back into the DC before the pens are deleted.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(frame_pen);
  DeleteObject(arrow_pen);
}

}  // namespace

COLORREF ToColorRef(const layout::Colour& colour) {
  switch (colour.system) {
    case layout::SystemColour::kWindowText: return GetSysColor(COLOR_WINDOWTEXT);
    case layout::SystemColour::kButtonFace: return GetSysColor(COLOR_BTNFACE);
    case layout::SystemColour::kInactiveCaptionText: return GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    case layout::SystemColour::kNone: break;
  }
  // kNone, like any colour not named above, takes the explicit RGB value.
  return RGB(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

// MulDiv rounds to nearest and uses a 64-bit product.
int Scale(int value, int dpi) { return MulDiv(value, dpi, kLayoutDpi); }

layout::Bounds Scale(const layout::Bounds& b, int dpi) {
  return {Scale(b.left, dpi), Scale(b.top, dpi), Scale(b.width, dpi), Scale(b.height, dpi)};
}

int WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up once at run time, so the program still starts on a system without GetDpiForWindow;
  // the pointer is then null.
  static const GetDpiForWindowFunction get_dpi = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<GetDpiForWindowFunction>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                  : nullptr;
  }();
  if (get_dpi && window) {
    // Zero, as for an invalid window, falls through to the device's vertical pixel density; a null
    // window reads it from the screen's DC.
    if (const UINT dpi = get_dpi(window)) return static_cast<int>(dpi);
  }
  HDC dc = GetDC(window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(window, dc);
  return dpi > 0 ? dpi : kLayoutDpi;
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD ex_style, int dpi) {
  using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const AdjustForDpiFunction adjust = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<AdjustForDpiFunction>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")))
                  : nullptr;
  }();
  // Without the per-DPI call, or when it fails, the rectangle is adjusted with the system's
  // metrics; FALSE means no menu.
  if (adjust && adjust(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi))) return;
  AdjustWindowRectEx(&rect, style, FALSE, ex_style);
}

HFONT CreateLayoutFont(const layout::Font& font, int dpi) {
  // Points: the negative height asks for the character height, so 9 points at 96 DPI give
  // -MulDiv(9, 96, 72) = -12. Otherwise the size is in layout pixels and is scaled.
  const int height = font.points ? -MulDiv(font.size, dpi, 72) : -Scale(font.size, dpi);
  const std::wstring face = Widen(font.family);
  return CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

void RegisterWidgetClasses(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // No background brush: WM_ERASEBKGND paints all of it.
  wc.lpfnWndProc = PanelProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPanelClass;
  RegisterClassExW(&wc);
}

WNDCLASSEXW FormWindowClass(const wchar_t* name) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one stands for that colour's brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  // The executable's icon resource with the identifier 1.
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = name;
  return wc;
}

void DestroyFormWindow(HWND hwnd) {
  if (!hwnd) return;
  // Cleared before destruction so messages sent while the window is destroyed find no pointer in
  // its data.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}

const layout::Control* ControlLayoutOf(HWND control) {
  if (!control) return nullptr;
  // Only our own controls carry a layout entry, and only on our panels.
  wchar_t parent_class[32] = {};
  GetClassNameW(GetParent(control), parent_class, 32);
  // Another parent's child may keep something else in its user data.
  if (lstrcmpW(parent_class, kPanelClass) != 0) return nullptr;
  return reinterpret_cast<const layout::Control*>(GetWindowLongPtrW(control, GWLP_USERDATA));
}

FormWidgets::FormWidgets(const layout::Form& form, HWND form_window, int dpi)
    : form_(form), form_window_(form_window), dpi_(dpi) {
  // Instance of the module that made the form window, used for every child.
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(form_window, GWLP_HINSTANCE));

  // The tab order follows the order of creation: panels by their first
  // control in the tab order, controls by theirs, labels last.
  const auto tab_key = [](const layout::Control& c) {
    // Controls without a tab index come after every indexed one. Panels whose controls have no
    // index get 1000, and empty panels get 2000. A panel with controls at 3 and 5 sorts by 3.
    // stable_sort keeps layout order for ties.
    return c.tab_index < 0 ? 1000 : c.tab_index;
  };
  std::vector<const layout::Panel*> panels;
  for (const layout::Panel& p : form.panels) panels.push_back(&p);
  const auto first_tab = [&](const layout::Panel* p) {
    int first = 2000;
    for (const layout::Control& c : form.controls)
      if (std::string_view(c.panel) == p->name) first = std::min(first, tab_key(c));
    return first;
  };
  std::stable_sort(panels.begin(), panels.end(),
                   [&](auto* a, auto* b) { return first_tab(a) < first_tab(b); });

  for (const layout::Panel* p : panels) {
    const layout::Bounds b = Scale(p->bounds, dpi_);
    HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, Widen(p->name).c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, b.left, b.top, b.width,
                                 b.height, form_window, nullptr, instance, nullptr);
    // Panel messages that arrive during CreateWindowExW see no data yet.
    auto* data = new PanelData{ToColorRef(p->start), ToColorRef(p->middle), ToColorRef(p->end)};
    SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    SetWindowContextHelpId(panel, p->help_context);
    panels_.emplace(p->name, panel);
  }

  std::vector<const layout::Control*> controls;
  for (const layout::Control& c : form.controls) controls.push_back(&c);
  std::stable_sort(controls.begin(), controls.end(),
                   [&](auto* a, auto* b) { return tab_key(*a) < tab_key(*b); });
  for (const layout::Control* c : controls) {
    const wchar_t* window_class = L"BUTTON";
    // The hidden combo box replaces the style outright, leaving out WS_VISIBLE, so it starts
    // hidden.
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    switch (c->kind) {
      case layout::Kind::kLabel:
        window_class = L"STATIC";
        style |= (c->word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP) | SS_NOPREFIX;
        break;
      case layout::Kind::kOkButton:
      case layout::Kind::kCloseButton:
        style |= WS_TABSTOP | BS_OWNERDRAW;
        break;
      case layout::Kind::kPlainButton:
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case layout::Kind::kListExtended:
        window_class = L"LISTBOX";
        style |= WS_TABSTOP | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case layout::Kind::kListSingle:
        window_class = L"LISTBOX";
        style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case layout::Kind::kComboHidden:
        window_class = L"COMBOBOX";
        style = WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN;
        break;
    }
    HWND panel = Panel(c->panel);
    const layout::Bounds b = Scale(c->bounds, dpi_);
    // The layout id, passed as the menu argument, is the child identifier that comes back in
    // WM_COMMAND and as the CtlID of WM_DRAWITEM.
    HWND control = CreateWindowExW(ex_style, window_class, Widen(c->text).c_str(), style, b.left,
                                   b.top, b.width, b.height, panel,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(c->id)), instance,
                                   nullptr);
    // A pointer into form_.controls, read back by ControlLayoutOf.
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    if (c->help_context) SetWindowContextHelpId(control, c->help_context);
    if (c->kind == layout::Kind::kComboHidden) {
      auto* data = reinterpret_cast<PanelData*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
      // Kept in the panel's data, where WM_CTLCOLOREDIT and WM_CTLCOLORLISTBOX find it.
      data->combo_colour = ToColorRef(c->colour);
      data->combo_brush = CreateSolidBrush(data->combo_colour);
    }
    controls_.emplace(c->id, control);
    control_layouts_.emplace(c->id, c);
  }
  ApplyFonts();
}

FormWidgets::~FormWidgets() {
  for (HFONT font : fonts_) DeleteObject(font);
}

void FormWidgets::ApplyFonts() {
  // Every call makes one font for the form and one for each control, all owned by fonts_; the
  // previous set is deleted only after the controls have switched.
  std::vector<HFONT> old_fonts = std::move(fonts_);
  fonts_.clear();
  form_font_ = FontFor(form_.font);
  SendMessageW(form_window_, WM_SETFONT, reinterpret_cast<WPARAM>(form_font_), FALSE);
  for (const auto& [id, control] : controls_) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(control_layouts_.at(id)->font)),
                 FALSE);
  }
  // The controls hold the new fonts now: the old ones can go.
  for (HFONT font : old_fonts) DeleteObject(font);
}

// Panels move first, then the fonts, then the controls; the final erase repaints the gradients at
// the new size.
void FormWidgets::SetDpi(int dpi) {
  dpi_ = dpi;
  for (const layout::Panel& p : form_.panels) {
    const layout::Bounds b = Scale(p.bounds, dpi_);
    SetWindowPos(Panel(p.name), nullptr, b.left, b.top, b.width, b.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ApplyFonts();
  for (const auto& [id, control] : controls_) {
    const layout::Bounds b = Scale(control_layouts_.at(id)->bounds, dpi_);
    SetWindowPos(control, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(form_window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HFONT FormWidgets::FontFor(const layout::Font& font) {
  // A fresh font on each call, even for equal layouts, deleted by ApplyFonts or the destructor.
  HFONT handle = CreateLayoutFont(font, dpi_);
  fonts_.push_back(handle);
  return handle;
}

HWND FormWidgets::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

HWND FormWidgets::Panel(std::string_view name) const {
  const auto it = panels_.find(name);
  return it == panels_.end() ? nullptr : it->second;
}

void FormWidgets::SetLabelText(int id, const std::wstring& text) {
  HWND label = Control(id);
  if (!label) return;
  SetWindowTextW(label, text.c_str());
  // A transparent label leaves its old text behind: the panel repaints the
  // gradient under it, then the label itself.
  HWND panel = GetParent(label);
  RECT bounds;
  GetWindowRect(label, &bounds);
  // The two corners are turned from screen coordinates into the panel's client coordinates.
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&bounds), 2);
  RedrawWindow(panel, &bounds, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// False leaves the message to the form's own handling; `result` is set only when true.
bool FormWidgets::HandleFormMessage(UINT msg, LPARAM lp, LRESULT& result) const {
  switch (msg) {
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(form_font_);
      return true;
    case WM_DRAWITEM:
      if (!DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp))) return false;
      result = TRUE;
      return true;
  }
  return false;
}

bool FormWidgets::DrawButton(const DRAWITEMSTRUCT& item) const {
  const auto it = control_layouts_.find(static_cast<int>(item.CtlID));
  // Only owner-drawn buttons from this layout; any kind other than the OK button gets the close
  // glyph.
  if (it == control_layouts_.end() || item.CtlType != ODT_BUTTON) return false;
  const layout::Control& c = *it->second;
  HDC dc = item.hDC;
  RECT rc = item.rcItem;
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool enabled = !(item.itemState & ODS_DISABLED);
  UINT face = DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE);
  const GlyphScale s{dpi_};
  if (c.default_button) {
    // The default button's dark outline.
    FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&rc, -1, -1);
  }
  DrawFrameControl(dc, &rc, DFC_BUTTON, face);

  wchar_t text[64] = {};
  // Text past 63 characters is cut off.
  GetWindowTextW(item.hwndItem, text, 64);
  HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  RECT measure{0, 0, 0, 0};
  // DT_CALCRECT only measures the text.
  DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_SINGLELINE);
  const int glyph = s(16), gap = s(4);
  const int width = glyph + gap + (measure.right - measure.left);
  const int offset = pressed ? 1 : 0;
  // Glyph, gap and text are centred together. A button from 0 to 100 with a 16-pixel glyph, a
  // 4-pixel gap and 40 pixels of text has width 60, so x = 20; pressing moves it by one pixel down
  // and right.
  const int x = (rc.left + rc.right - width) / 2 + offset;
  const int y = (rc.top + rc.bottom - glyph) / 2 + offset;
  if (c.kind == layout::Kind::kOkButton) DrawOkGlyph(dc, x, y, enabled, s);
  else DrawCloseGlyph(dc, x, y, enabled, s);

  // The text starts after the glyph and the gap.
  RECT text_rc{x + glyph + gap, rc.top + offset, rc.right, rc.bottom + offset};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, text, -1, &text_rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  SelectObject(dc, old_font);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = rc;
    // The focus rectangle sits inside the face, inset by a scaled 4 pixels.
    InflateRect(&focus, -s(4), -s(4));
    DrawFocusRect(dc, &focus);
  }
  return true;
}

}  // namespace tvs::win32
