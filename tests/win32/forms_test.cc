// The Win32 forms, in this process: every panel and control of TMForm and
// TPlantillas against the layout table the Qt window is checked against too
// (bounds, text, font, kind), the gradients, the glyphs, the tab order, the
// message box's button, hosted mode by window handle and the run result
// written at close.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "form/layout.h"
#include "form/main_form.h"
#include "win32/main_window.h"
#include "win32/plantillas_window.h"
#include "win32/system_dialogs.h"
#include "win32/widgets.h"

namespace tvs::win32 {
namespace {

std::wstring ClassOf(HWND w) {
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  return name;
}

std::string TextOf(HWND w) {
  wchar_t text[512] = {};
  GetWindowTextW(w, text, 512);
  return Narrow(text);
}

// Bounds of `w` relative to its parent's client area.
layout::Bounds BoundsIn(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int ExpectedHeight(const layout::Font& font) {
  if (!font.points) return -font.size;
  HDC screen = GetDC(nullptr);
  const int h = -MulDiv(font.size, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return h;
}

void ExpectFont(HWND w, const layout::Font& want) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
  EXPECT_EQ(Narrow(lf.lfFaceName), want.family);
  EXPECT_EQ(lf.lfHeight, ExpectedHeight(want));
  EXPECT_EQ(lf.lfWeight >= FW_BOLD, want.bold);
  EXPECT_EQ(lf.lfItalic != 0, want.italic);
  EXPECT_EQ(lf.lfUnderline != 0, want.underline);
}

struct NoRuns : FormRuns {
  bool FileExists(const std::string&) override { return false; }
  std::string Export(const std::string&, FrameChooser&) override { return {}; }
  void Import(const std::string&) override {}
};

// Every panel and control of `form`, built in `window`, as the table gives it.
void ExpectAsLaidOut(const layout::Form& form, HWND window, const FormWidgets& widgets) {
  for (const layout::Panel& p : form.panels) {
    SCOPED_TRACE(p.name);
    HWND panel = widgets.Panel(p.name);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(GetParent(panel), window);
    EXPECT_EQ(ClassOf(panel), L"TDraw3D");
    EXPECT_EQ(BoundsIn(panel), p.bounds);
    EXPECT_EQ(static_cast<int>(GetWindowContextHelpId(panel)), p.help_context);
  }
  for (const layout::Control& c : form.controls) {
    SCOPED_TRACE(c.name);
    HWND control = widgets.Control(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), widgets.Panel(c.panel));
    EXPECT_EQ(GetDlgCtrlID(control), c.id);
    const layout::Bounds bounds = BoundsIn(control);
    if (c.kind == layout::Kind::kComboHidden) {
      // A combo box's window is as high as its edit field; the rest of the
      // height is its drop-down list's.
      EXPECT_EQ((layout::Bounds{bounds.left, bounds.top, bounds.width, c.bounds.height}), c.bounds);
    } else {
      EXPECT_EQ(bounds, c.bounds);
    }
    EXPECT_EQ(TextOf(control), c.kind == layout::Kind::kComboHidden ? "" : std::string(c.text));
    ExpectFont(control, c.font);
    EXPECT_EQ((GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0, c.kind != layout::Kind::kComboHidden);
    EXPECT_EQ(static_cast<int>(GetWindowContextHelpId(control)), c.help_context);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    switch (c.kind) {
      case layout::Kind::kLabel:
        EXPECT_EQ(ClassOf(control), L"Static");
        EXPECT_EQ((style & SS_TYPEMASK) == SS_LEFT, c.word_wrap);
        break;
      case layout::Kind::kOkButton:
      case layout::Kind::kCloseButton:
        EXPECT_EQ(ClassOf(control), L"Button");
        EXPECT_EQ(style & BS_TYPEMASK, BS_OWNERDRAW);
        break;
      case layout::Kind::kPlainButton:
        EXPECT_EQ(ClassOf(control), L"Button");
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
        break;
      case layout::Kind::kListExtended:
        EXPECT_EQ(ClassOf(control), L"ListBox");
        EXPECT_TRUE(style & LBS_EXTENDEDSEL);
        break;
      case layout::Kind::kListSingle:
        EXPECT_EQ(ClassOf(control), L"ListBox");
        EXPECT_FALSE(style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL));
        break;
      case layout::Kind::kComboHidden:
        EXPECT_EQ(ClassOf(control), L"ComboBox");
        EXPECT_EQ(style & 3, CBS_DROPDOWN);
        break;
    }
  }
}

// The names of the controls that take the focus, in tab order (by the order
// of the windows: the dialog manager's order, hidden ones included).
std::vector<std::string> TabOrder(HWND window) {
  std::vector<std::string> names;
  for (HWND panel = GetWindow(window, GW_CHILD); panel; panel = GetWindow(panel, GW_HWNDNEXT))
    for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (GetWindowLongPtrW(c, GWL_STYLE) & WS_TABSTOP)
        if (const layout::Control* l = ControlLayoutOf(c)) names.push_back(l->name);
  return names;
}

COLORREF PixelOfPanel(HWND panel, int x, int y) {
  RECT r;
  GetClientRect(panel, &r);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(panel, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return c;
}

void ExpectNear(COLORREF got, COLORREF want) {
  EXPECT_LE(std::abs(GetRValue(got) - GetRValue(want)), 3) << std::hex << got << " " << want;
  EXPECT_LE(std::abs(GetGValue(got) - GetGValue(want)), 3) << std::hex << got << " " << want;
  EXPECT_LE(std::abs(GetBValue(got) - GetBValue(want)), 3) << std::hex << got << " " << want;
}

void ExpectGradients(const layout::Form& form, const FormWidgets& widgets) {
  for (const layout::Panel& p : form.panels) {
    SCOPED_TRACE(p.name);
    HWND panel = widgets.Panel(p.name);
    const int h = p.bounds.height;
    ExpectNear(PixelOfPanel(panel, 2, 0), ToColorRef(p.start));
    ExpectNear(PixelOfPanel(panel, 2, (h - 1) / 2), ToColorRef(p.middle));
    ExpectNear(PixelOfPanel(panel, 2, h - 1), ToColorRef(p.end));
  }
}

// How many pixels of `colour` the owner-drawn button shows.
int GlyphPixels(const FormWidgets& widgets, int id, COLORREF colour) {
  HWND button = widgets.Control(id);
  RECT r;
  GetClientRect(button, &r);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(id);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = IsWindowEnabled(button) ? 0 : ODS_DISABLED;
  item.hwndItem = button;
  item.hDC = dc;
  item.rcItem = r;
  EXPECT_TRUE(widgets.DrawButton(item));
  int count = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) count += GetPixel(dc, x, y) == colour;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return count;
}

TEST(Win32MainFormTest, WindowAsLaidOut) {
  NoRuns runs;
  MainWindow window({}, runs);
  const layout::Form& form = layout::MainWindow();
  HWND hwnd = window.Handle();
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, form.bounds.width);
  EXPECT_EQ(client.bottom, form.bounds.height);
  EXPECT_EQ(TextOf(hwnd), form.caption);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CHILD));
  EXPECT_EQ(static_cast<int>(GetWindowContextHelpId(hwnd)), kHelpContext);
  ExpectFont(hwnd, form.font);
  ExpectAsLaidOut(form, hwnd, window.Widgets());
  ExpectGradients(form, window.Widgets());
  EXPECT_EQ(TabOrder(hwnd),
            (std::vector<std::string>{"BClose", "Button1", "BExportar", "BImportar"}));
}

TEST(Win32MainFormTest, ByHandTheWindowIsCentredAndShown) {
  NoRuns runs;
  MainWindow window({"exportar"}, runs);
  window.Show();
  HWND hwnd = window.Handle();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_EQ(NumParametros, 0);
}

TEST(Win32MainFormTest, ButtonsCarryTheirGlyphs) {
  NoRuns runs;
  MainWindow window({}, runs);
  const FormWidgets& w = window.Widgets();
  const COLORREF green = RGB(0, 128, 0), red = RGB(192, 0, 0);
  EXPECT_GT(GlyphPixels(w, layout::kIdBExportar, green), 10);
  EXPECT_GT(GlyphPixels(w, layout::kIdBImportar, green), 10);
  EXPECT_EQ(GlyphPixels(w, layout::kIdBClose, green), 0);
  EXPECT_GT(GlyphPixels(w, layout::kIdBClose, red), 5);
  // Disabled, the glyph goes grey.
  EnableWindow(w.Control(layout::kIdBExportar), FALSE);
  EXPECT_EQ(GlyphPixels(w, layout::kIdBExportar, green), 0);
}

TEST(Win32PlantillasTest, DialogAsLaidOut) {
  PlantillasWindow dialog(nullptr, "Z:\\no\\existe.xml", L"");
  const layout::Form& form = layout::FrameDialog();
  HWND hwnd = dialog.Handle();
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ((layout::Bounds{r.left, r.top, r.right - r.left, r.bottom - r.top}), form.bounds);
  EXPECT_EQ(TextOf(hwnd), form.caption);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  ExpectFont(hwnd, form.font);
  ExpectAsLaidOut(form, hwnd, dialog.Widgets());
  ExpectGradients(form, dialog.Widgets());
  EXPECT_EQ(TabOrder(hwnd), (std::vector<std::string>{"BitBtnContinuar", "ComboBoxPlantilla",
                                                      "ListBox1", "ListBox2"}));
  EXPECT_EQ(LOWORD(SendMessageW(hwnd, DM_GETDEFID, 0, 0)), layout::kIdBitBtnContinuar);
  EXPECT_GT(GlyphPixels(dialog.Widgets(), layout::kIdBitBtnContinuar, RGB(0, 128, 0)), 10);
}

// Waits on another thread for this process's message box, reads it and
// presses its button.
struct SeenBox {
  std::string caption, text, button;
  int buttons = 0;
};

std::thread AnswerBox(SeenBox* seen) {
  return std::thread([seen] {
    for (int i = 0; i < 400; ++i) {
      HWND box = nullptr;
      struct Search { HWND found; } s{nullptr};
      EnumWindows(
          [](HWND w, LPARAM lp) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(w) && ClassOf(w) == L"#32770") {
              reinterpret_cast<Search*>(lp)->found = w;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&s));
      box = s.found;
      if (box) {
        seen->caption = TextOf(box);
        HWND button = nullptr;
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
          if (ClassOf(c) == L"Button" && IsWindowVisible(c)) {
            ++seen->buttons;
            button = c;
          } else if (ClassOf(c) == L"Static" && TextOf(c).size() > seen->text.size()) {
            seen->text = TextOf(c);
          }
        }
        if (button) {
          seen->button = TextOf(button);
          SendMessageW(button, BM_CLICK, 0, 0);
        }
        return;
      }
      Sleep(50);
    }
  });
}

TEST(Win32MessageBoxTest, CaptionedWithTheTitleAndOneButtonAceptar) {
  for (const bool error : {false, true}) {
    SCOPED_TRACE(error);
    SeenBox seen;
    std::thread answer = AnswerBox(&seen);
    ShowMessageBox(nullptr, L"Proceso finalizado", error);
    answer.join();
    EXPECT_EQ(seen.caption, "TransVelmarSauce");
    EXPECT_EQ(seen.text, "Proceso finalizado");
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.button, "Aceptar");
  }
}

class Win32HostedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NumParametros = 0;
    Transformado = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HostForTests";
    RegisterClassW(&wc);
    host_ = CreateWindowExW(0, L"HostForTests", L"Tavoleno", WS_OVERLAPPEDWINDOW, 0, 0, 700, 300,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ini_ = MainWindow::ExecutableFolder() + L"Tavoleno.ini";
    DeleteFileW(ini_.c_str());
  }
  void TearDown() override {
    DestroyWindow(host_);
    DeleteFileW(ini_.c_str());
  }
  std::string HostHex() const {
    char hex[32];
    snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(host_)));
    return hex;
  }
  int Written() const {
    return static_cast<int>(GetPrivateProfileIntW(L"Transformadores", L"Transformado", 99, ini_.c_str()));
  }

  HWND host_ = nullptr;
  std::wstring ini_;
};

TEST_F(Win32HostedTest, HandleTable) {
  struct Case {
    std::string handle;
    bool child;  // inside the host; otherwise a borderless top-level window
  };
  const Case cases[] = {{HostHex(), true}, {"0", false}, {"7FFF0001", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    NoRuns runs;
    MainWindow window({"nada", c.handle}, runs);
    HWND hwnd = window.Handle();
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    EXPECT_EQ(GetParent(hwnd), c.child ? host_ : nullptr);
    EXPECT_EQ((style & WS_CHILD) != 0, c.child);
    EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_DLGFRAME));
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 632);
    EXPECT_EQ(r.bottom - r.top, 266);
    EXPECT_EQ(NumParametros, 2);
    // Nothing started ("nada" names no direction): closing writes 0.
    window.Show();
    EXPECT_TRUE(window.IsOpen());
    Transformado = 0;
    window.CloseWindow();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(Written(), 0);
    DeleteFileW(ini_.c_str());
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}  // the quit message
  }
}

TEST_F(Win32HostedTest, BadHandleShowsTheErrorAndStaysFramed) {
  SeenBox seen;
  std::thread answer = AnswerBox(&seen);
  NoRuns runs;
  MainWindow window({"nada", "0x1A2B"}, runs);
  answer.join();
  EXPECT_NE(seen.text.find("\"0x1A2B\" no es un número hexadecimal"), std::string::npos) << seen.text;
  EXPECT_EQ(seen.button, "Aceptar");
  EXPECT_EQ(NumParametros, 0);
  const LONG_PTR style = GetWindowLongPtrW(window.Handle(), GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  window.CloseWindow();
  EXPECT_EQ(GetFileAttributesW(ini_.c_str()), INVALID_FILE_ATTRIBUTES);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

TEST_F(Win32HostedTest, HostGoneClosesTheWindowAndWritesTheResult) {
  NoRuns runs;
  MainWindow window({"nada", HostHex()}, runs);
  window.Show();
  Transformado = 0;
  DestroyWindow(host_);
  host_ = nullptr;
  EXPECT_FALSE(window.IsOpen());
  EXPECT_EQ(Written(), 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

}  // namespace
}  // namespace tvs::win32
