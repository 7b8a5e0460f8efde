// The Win32 forms, in this process: every panel and control of TMForm and
// TPlantillas against the layout table the Qt window is checked against too
// (bounds, text, font, kind), the gradients, the glyphs, the tab order, the
// message box's button, hosted mode by window handle and the run result
// written at close.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "form/layout.h"
#include "form/tm_form.h"
#include "win32/win32_main_window.h"
#include "win32/win32_plantillas_dialog.h"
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
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

// Bounds of `w` relative to its parent's client area.
layout::Bounds BoundsIn(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The character height of `font` at `dpi`: points at that resolution, pixels
// scaled from 96 DPI.
int ExpectedHeight(const layout::Font& font, int dpi) {
  return font.points ? -MulDiv(font.size, dpi, 72) : -MulDiv(font.size, dpi, 96);
}

void ExpectFont(HWND w, const layout::Font& want, int dpi = 96) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
  EXPECT_EQ(Narrow(lf.lfFaceName), want.family);
  EXPECT_EQ(lf.lfHeight, ExpectedHeight(want, dpi));
  EXPECT_EQ(lf.lfWeight >= FW_BOLD, want.bold);
  EXPECT_EQ(lf.lfItalic != 0, want.italic);
  EXPECT_EQ(lf.lfUnderline != 0, want.underline);
}

struct NoRuns : FormRuns {
  bool FileExists(const std::string&) override { return false; }
  std::string Export(const std::string&, FrameChooser&, const ConservarQuestion&) override { return {}; }
  void Import(const std::string&) override {}
};

// Every panel and control of `form`, built in `window`, as the table gives it
// (its figures scaled to `dpi`).
void ExpectAsLaidOut(const layout::Form& form, HWND window, const FormWidgets& widgets,
                     int dpi = 96) {
  for (const layout::Panel& p : form.panels) {
    SCOPED_TRACE(p.name);
    HWND panel = widgets.Panel(p.name);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(GetParent(panel), window);
    EXPECT_EQ(ClassOf(panel), L"TDraw3D");
    EXPECT_EQ(BoundsIn(panel), Scale(p.bounds, dpi));
    EXPECT_EQ(static_cast<int>(GetWindowContextHelpId(panel)), p.help_context);
  }
  for (const layout::Control& c : form.controls) {
    SCOPED_TRACE(c.name);
    HWND control = widgets.Control(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), widgets.Panel(c.panel));
    EXPECT_EQ(GetDlgCtrlID(control), c.id);
    const layout::Bounds bounds = BoundsIn(control);
    const layout::Bounds want = Scale(c.bounds, dpi);
    if (c.kind == layout::Kind::kComboHidden) {
      // A combo box's window is as high as its edit field; the rest of the
      // height is its drop-down list's.
      EXPECT_EQ((layout::Bounds{bounds.left, bounds.top, bounds.width, want.height}), want);
    } else {
      EXPECT_EQ(bounds, want);
    }
    EXPECT_EQ(TextOf(control), c.kind == layout::Kind::kComboHidden ? "" : std::string(c.text));
    ExpectFont(control, c.font, dpi);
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
  Win32MainWindow window({}, runs);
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
  Win32MainWindow window({"exportar"}, runs);
  window.Show();
  HWND hwnd = window.Handle();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_EQ(window.Form().NumParametros(), 0);
}

TEST(Win32MainFormTest, ButtonsCarryTheirGlyphs) {
  NoRuns runs;
  Win32MainWindow window({}, runs);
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
  Win32PlantillasDialog dialog(nullptr, "Z:\\no\\existe.xml", L"");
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
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HostForTests";
    RegisterClassW(&wc);
    host_ = CreateWindowExW(0, L"HostForTests", L"Tavoleno", WS_OVERLAPPEDWINDOW, 0, 0, 700, 300,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ini_ = Win32MainWindow::ExecutableFolder() + L"Tavoleno.ini";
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
    Win32MainWindow window({"nada", c.handle}, runs);
    HWND hwnd = window.Handle();
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    EXPECT_EQ(GetParent(hwnd), c.child ? host_ : nullptr);
    EXPECT_EQ((style & WS_CHILD) != 0, c.child);
    EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_DLGFRAME));
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 632);
    EXPECT_EQ(r.bottom - r.top, 266);
    EXPECT_EQ(window.Form().NumParametros(), 2);
    // Nothing started ("nada" names no direction): closing writes 0.
    window.Show();
    EXPECT_TRUE(window.IsOpen());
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
  Win32MainWindow window({"nada", "0x1A2B"}, runs);
  answer.join();
  EXPECT_NE(seen.text.find("\"0x1A2B\" no es un número hexadecimal"), std::string::npos) << seen.text;
  EXPECT_EQ(seen.button, "Aceptar");
  EXPECT_EQ(window.Form().NumParametros(), 0);
  const LONG_PTR style = GetWindowLongPtrW(window.Handle(), GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  window.CloseWindow();
  EXPECT_EQ(GetFileAttributesW(ini_.c_str()), INVALID_FILE_ATTRIBUTES);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

TEST_F(Win32HostedTest, HostGoneClosesTheWindowAndWritesTheResult) {
  NoRuns runs;
  Win32MainWindow window({"nada", HostHex()}, runs);
  window.Show();
  DestroyWindow(host_);
  host_ = nullptr;
  EXPECT_FALSE(window.IsOpen());
  EXPECT_EQ(Written(), 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

TEST_F(Win32HostedTest, TheResultGoesToTheNamedIniFolderWhenOneIsNamed) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"tvs_ini_dir";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring named = folder + L"\\Tavoleno.ini";
  DeleteFileW(named.c_str());
  SetEnvironmentVariableW(L"TRANSVELMAR_INI_DIR", folder.c_str());
  {
    NoRuns runs;
    Win32MainWindow window({"nada", HostHex()}, runs);
    window.Show();
    window.CloseWindow();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
  }
  SetEnvironmentVariableW(L"TRANSVELMAR_INI_DIR", nullptr);
  EXPECT_EQ(GetPrivateProfileIntW(L"Transformadores", L"Transformado", 99, named.c_str()), 0u);
  EXPECT_EQ(GetFileAttributesW(ini_.c_str()), INVALID_FILE_ATTRIBUTES) << "beside the executable";
  DeleteFileW(named.c_str());
  RemoveDirectoryW(folder.c_str());
}

// ------------------------------------------------------------ manifest ----

// The application manifest a program carries (resource RT_MANIFEST 1); ""
// when it has none.
std::string ManifestOf(const std::string& program) {
  std::wstring path = Widen(std::string(TVS_BINARY_DIR) + "/" + program);
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return "";
  std::string text;
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(module, found)) {
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
    }
  }
  FreeLibrary(module);
  return text;
}

TEST(Win32ManifestTest, BothProgramsDeclareWhatTheyNeed) {
  struct Case {
    const char* program;
    bool common_controls;  // version 6, for the window program
  };
  const Case cases[] = {{"TransVelmarSauce.exe", true}, {"transvelmar.exe", false}};
  const char* const everyone_needs[] = {
      R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
      R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
      R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>)",
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string manifest = ManifestOf(c.program);
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    for (const char* want : everyone_needs) EXPECT_NE(manifest.find(want), std::string::npos) << want;
    EXPECT_EQ(manifest.find(R"(name="Microsoft.Windows.Common-Controls")") != std::string::npos,
              c.common_controls);
    EXPECT_EQ(manifest.find(R"(version="6.0.0.0")") != std::string::npos, c.common_controls);
  }
  // This program carries the window program's manifest: the system took it.
  EXPECT_TRUE(IsProcessDPIAware());
}

// ----------------------------------------------------------------- DPI ----

// The resolution the test runs at: TVS_EXPECT_DPI (the 144-DPI run sets it
// with Wine's LogPixels), else 96.
int ExpectedDpi() {
  const char* value = std::getenv("TVS_EXPECT_DPI");
  return value ? std::atoi(value) : 96;
}

// The labels' and buttons' texts fit their controls in the fonts they have
// now: nothing is cut (a button's text after its glyph). Across, the whole
// text; down, the last line down to its baseline: the table's own 96-DPI
// figures leave some labels' last line no room for its descent ("MARCOS", a
// line 17 pixels high in 16, has no letter that goes below the line).
void ExpectTextsFit(const layout::Form& form, const FormWidgets& widgets, int dpi) {
  for (const layout::Control& c : form.controls) {
    const bool label = c.kind == layout::Kind::kLabel;
    const bool glyph = c.kind == layout::Kind::kOkButton || c.kind == layout::Kind::kCloseButton;
    if (!label && !glyph && c.kind != layout::Kind::kPlainButton) continue;
    SCOPED_TRACE(c.name);
    HWND control = widgets.Control(c.id);
    RECT client;
    GetClientRect(control, &client);
    const std::wstring text = Widen(TextOf(control));
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT need{0, 0, client.right, 0};
    // As the static control and the buttons draw them.
    const UINT flags = label ? DT_NOPREFIX | DT_EXPANDTABS | (c.word_wrap ? DT_WORDBREAK : 0)
                             : DT_SINGLELINE;
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | flags);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    const int width = need.right + (glyph ? Scale(16 + 4, dpi) : 0);
    EXPECT_LE(width, client.right) << Narrow(text);
    EXPECT_LE(need.bottom - metrics.tmDescent, client.bottom) << Narrow(text);
  }
}

// At the screen's resolution (96, or 144 in the run that sets it), both
// forms come up with every figure of the table scaled to it.
TEST(Win32DpiTest, FormsComeUpLaidOutAtTheScreensResolution) {
  const int dpi = ExpectedDpi();
  NoRuns runs;
  Win32MainWindow window({}, runs);
  const layout::Form& form = layout::MainWindow();
  HWND hwnd = window.Handle();
  EXPECT_EQ(WindowDpi(hwnd), dpi);
  EXPECT_EQ(window.Widgets().Dpi(), dpi);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, Scale(form.bounds.width, dpi));
  EXPECT_EQ(client.bottom, Scale(form.bounds.height, dpi));
  ExpectFont(hwnd, form.font, dpi);
  ExpectAsLaidOut(form, hwnd, window.Widgets(), dpi);
  ExpectTextsFit(form, window.Widgets(), dpi);

  Win32PlantillasDialog dialog(nullptr, "Z:\\no\\existe.xml", L"");
  const layout::Form& frames = layout::FrameDialog();
  RECT r;
  GetWindowRect(dialog.Handle(), &r);
  EXPECT_EQ((layout::Bounds{r.left, r.top, r.right - r.left, r.bottom - r.top}),
            Scale(frames.bounds, dpi));
  ExpectAsLaidOut(frames, dialog.Handle(), dialog.Widgets(), dpi);
  ExpectTextsFit(frames, dialog.Widgets(), dpi);
}

// WM_DPICHANGED (the window moved to a screen of another resolution) lays
// both forms out again, glyphs included, and back at the first resolution
// they are as they came up.
TEST(Win32DpiTest, DpiChangeLaysTheFormsOutAgain) {
  NoRuns runs;
  Win32MainWindow window({}, runs);
  Win32PlantillasDialog dialog(nullptr, "Z:\\no\\existe.xml", L"");
  const layout::Form& form = layout::MainWindow();
  const layout::Form& frames = layout::FrameDialog();
  const COLORREF green = RGB(0, 128, 0);
  const int first = ExpectedDpi();
  int glyph_at_first = 0;
  for (const int dpi : {first, 144, 120, 192, 96, first}) {
    SCOPED_TRACE(dpi);
    for (HWND hwnd : {window.Handle(), dialog.Handle()}) {
      RECT suggested;
      GetWindowRect(hwnd, &suggested);
      SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      RECT now;
      GetWindowRect(hwnd, &now);
      EXPECT_EQ(now.left, suggested.left);
      EXPECT_EQ(now.top, suggested.top);
    }
    EXPECT_EQ(window.Widgets().Dpi(), dpi);
    RECT client;
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, Scale(form.bounds.width, dpi));
    EXPECT_EQ(client.bottom, Scale(form.bounds.height, dpi));
    ExpectFont(window.Handle(), form.font, dpi);
    ExpectAsLaidOut(form, window.Handle(), window.Widgets(), dpi);
    ExpectTextsFit(form, window.Widgets(), dpi);

    EXPECT_EQ(dialog.Widgets().Dpi(), dpi);
    RECT r;
    GetWindowRect(dialog.Handle(), &r);
    EXPECT_EQ(r.right - r.left, Scale(frames.bounds.width, dpi));
    EXPECT_EQ(r.bottom - r.top, Scale(frames.bounds.height, dpi));
    ExpectAsLaidOut(frames, dialog.Handle(), dialog.Widgets(), dpi);
    ExpectTextsFit(frames, dialog.Widgets(), dpi);

    // The tick grows with the button: its area by the square of the scale.
    const int glyph = GlyphPixels(window.Widgets(), layout::kIdBExportar, green);
    if (glyph_at_first == 0) glyph_at_first = glyph;
    const int scaled = glyph_at_first * dpi * dpi / (first * first);
    EXPECT_GE(glyph, scaled * 3 / 4) << glyph_at_first;
    EXPECT_LE(glyph, scaled * 5 / 4) << glyph_at_first;
  }
}

// --------------------------------------------------------------- focus ----

// A visible dialog box (#32770) of this process captioned `caption`, waited
// for; null when none came.
HWND WaitForDialog(const std::string& caption) {
  for (int i = 0; i < 400; ++i) {
    struct Search {
      const std::string* caption;
      HWND found;
    } search{&caption, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          if (pid == GetCurrentProcessId() && IsWindowVisible(w) && ClassOf(w) == L"#32770" &&
              TextOf(w) == *s->caption) {
            s->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(50);
  }
  return nullptr;
}

// On another thread: answers the file dialog "Archivo XML" (types `name` and
// opens it, or cancels it when `name` is empty), then reads the message box
// that ends the run and presses its button.
// Answers the file dialog "Archivo XML" once it is up: types `name` and opens
// it, or cancels it when `name` is empty. False when no dialog came.
bool AnswerFileDialog(const std::wstring& name) {
  HWND files = WaitForDialog("Archivo XML");
  if (!files) return false;
  if (!name.empty()) {
    // The file name box (0x47c in the Explorer style, 0x480 in the old
    // one); in the Explorer style a combo box, whose edit takes the text.
    HWND field = GetDlgItem(files, 0x47c);
    if (!field) field = GetDlgItem(files, 0x480);
    for (HWND edit = field; edit; edit = FindWindowExW(edit, nullptr, nullptr, nullptr)) {
      if (ClassOf(edit) == L"Edit") {
        field = edit;
        break;
      }
    }
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageW(files, WM_COMMAND, name.empty() ? IDCANCEL : IDOK, 0);
  return true;
}

std::thread AnswerRun(std::wstring name, SeenBox* seen) {
  return std::thread([name, seen] {
    if (!AnswerFileDialog(name)) return;
    HWND box = WaitForDialog("TransVelmarSauce");
    if (!box) return;
    seen->caption = TextOf(box);
    HWND button = nullptr;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (ClassOf(c) == L"Static" && TextOf(c).size() > seen->text.size()) seen->text = TextOf(c);
      if (ClassOf(c) == L"Button" && IsWindowVisible(c)) button = c;
    }
    if (button) SendMessageW(button, BM_CLICK, 0, 0);
  });
}

// Runs whose file always exists and that complete at once; the export asks
// about `blanked` when it is not empty.
struct CompletingRuns : FormRuns {
  bool FileExists(const std::string&) override { return true; }
  std::string Export(const std::string&, FrameChooser&, const ConservarQuestion& ask) override {
    if (!blanked.empty()) answers.push_back(ask(blanked));
    return "M";
  }
  void Import(const std::string&) override {}
  std::vector<BlankedField> blanked;
  std::vector<bool> answers;
};

// The first control of the tab order has the focus as the window comes up;
// after a run's message box the button that started it has it again, or the
// first control when the run disabled the button.
TEST(Win32FocusTest, FirstOfTheTabOrderAtTheStartAndThePressedButtonAfterTheMessageBox) {
  struct Case {
    int pressed;
    const wchar_t* typed;  // "": the file dialog is cancelled; null: a name is typed
    const char* message;
    int focused;
  };
  const Case cases[] = {
      {layout::kIdBImportar, L"", "No existe archivo", layout::kIdBImportar},
      {layout::kIdBExportar, L"", "No existe archivo", layout::kIdBExportar},
      {layout::kIdBImportar, nullptr, "Proceso finalizado", layout::kIdBClose},
  };
  // A name in a folder that exists (the runs take any file).
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring typed = std::wstring(temp) + L"horario.xml";
  CompletingRuns runs;
  Win32MainWindow window({}, runs);
  window.Show();
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  EXPECT_EQ(GetFocus(), window.Widgets().Control(layout::kIdBClose));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed);
    SeenBox seen;
    std::thread answer = AnswerRun(c.typed ? c.typed : typed, &seen);
    // As a click does, the button takes the focus first.
    SendMessageW(window.Widgets().Control(c.pressed), BM_CLICK, 0, 0);
    answer.join();
    EXPECT_EQ(seen.text, c.message);
    // The window is active again once the box has gone (under Wine without a
    // window manager the system may leave no window active: activated as the
    // user would, it must give the focus where it belongs, not to itself).
    if (GetActiveWindow() != window.Handle()) SetActiveWindow(window.Handle());
    EXPECT_EQ(GetFocus(), window.Widgets().Control(c.focused))
        << "the focus is on " << (ControlLayoutOf(GetFocus()) ? ControlLayoutOf(GetFocus())->name : "another window");
  }
  window.CloseWindow();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

// ------------------------------------------------------------ question ----

// The box captioned "TransVelmarSauce" once it is up: its text and buttons go
// to *seen, then its button `press` is pressed; returns when the box is gone.
void AnswerTitledBox(SeenBox* seen, std::vector<std::string>* buttons, const std::string& press) {
  HWND box = WaitForDialog("TransVelmarSauce");
  if (!box) return;
  seen->caption = TextOf(box);
  HWND pressed = nullptr;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (ClassOf(c) == L"Static" && TextOf(c).size() > seen->text.size()) seen->text = TextOf(c);
    if (ClassOf(c) == L"Button" && IsWindowVisible(c)) {
      buttons->push_back(TextOf(c));
      if (TextOf(c) == press) pressed = c;
    }
  }
  // A box without that button (the test fails on what it saw) is closed by
  // its last one, so that the run goes on.
  if (!pressed) pressed = GetDlgItem(box, buttons->empty() ? IDOK : IDNO);
  if (pressed) SendMessageW(pressed, BM_CLICK, 0, 0);
  while (IsWindow(box) && IsWindowVisible(box)) Sleep(10);
}

// The question box: caption the title, the question, the buttons "Sí" and
// "No" whatever the language of Windows; "Sí" answers true.
TEST(Win32MessageBoxTest, TheQuestionBoxHasSiAndNoAndAnswersWhichWasPressed) {
  for (const std::string press : {"S\xc3\xad", "No"}) {
    SCOPED_TRACE(press);
    SeenBox seen;
    std::vector<std::string> buttons;
    std::thread answer([&] { AnswerTitledBox(&seen, &buttons, press); });
    const bool yes = AskYesNoBox(nullptr, L"\u00bfDesea conservarlos?");
    answer.join();
    EXPECT_EQ(seen.caption, "TransVelmarSauce");
    EXPECT_EQ(seen.text, "\xc2\xbf" "Desea conservarlos?");
    EXPECT_EQ(buttons, (std::vector<std::string>{"S\xc3\xad", "No"}));
    EXPECT_EQ(yes, press != "No");
  }
}

// An export that would blank Tavoleno's values asks in that box, over the
// window, between the file dialog and the message that ends the run, and
// hands the answer to the run (one that would blank nothing asks nothing:
// the form decides that, tests/form).
TEST(Win32MainFormTest, TheExportAsksBeforeBlankingTavolenosValues) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring typed = std::wstring(temp) + L"horario.xml";
  const std::vector<BlankedField> blanked = {{"PROFT", "DEPART", 3}};
  for (const std::string press : {"No", "S\xc3\xad"}) {
    SCOPED_TRACE(press);
    CompletingRuns runs;
    runs.blanked = blanked;
    Win32MainWindow window({}, runs);
    window.Show();
    SeenBox question, finished;
    std::vector<std::string> question_buttons, finished_buttons;
    std::thread answer([&] {
      if (!AnswerFileDialog(typed)) return;
      AnswerTitledBox(&question, &question_buttons, press);
      AnswerTitledBox(&finished, &finished_buttons, "Aceptar");
    });
    SendMessageW(window.Widgets().Control(layout::kIdBExportar), BM_CLICK, 0, 0);
    answer.join();
    EXPECT_EQ(runs.answers, std::vector<bool>{press != "No"});
    EXPECT_EQ(question.caption, "TransVelmarSauce");
    EXPECT_EQ(question.text, ConservarQuestionText(blanked));
    EXPECT_EQ(question_buttons, (std::vector<std::string>{"S\xc3\xad", "No"}));
    EXPECT_EQ(finished.text, "Proceso finalizado");
    EXPECT_EQ(window.Form().Transformado(), 1);
    window.CloseWindow();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
  }
}

}  // namespace
}  // namespace tvs::win32
