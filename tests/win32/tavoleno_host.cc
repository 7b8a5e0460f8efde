// A stand-in for Tavoleno, for the tests under Wine: it opens a window of its
// own, starts the converter as Tavoleno does
//   TransVelmarSauce.exe exportar|importar <its window handle in hexadecimal>
// and answers the converter's dialogs through window messages (the file
// name typed into the file dialog, list items clicked, buttons pressed),
// while its own window keeps taking messages. When the converter has ended it
// reads the run result from Tavoleno.ini beside the converter with
// GetPrivateProfileIntW.
//
//   tavoleno_host.exe CONVERTER DIRECTION HANDLE EXPECT_RESULT STEP...
//
// HANDLE: "host" (the host window), "none" (no parameters: run by hand),
// or a hexadecimal text given as it stands. EXPECT_RESULT: the value the ini
// file must hold afterwards, or "absent" when the file must not exist.
// Steps, answered in order:
//   file:PATH          the file dialog: type PATH and press Open
//   cancel             the file dialog: press Cancel
//   frames:I,J,...     the time-frame dialog: click items I, J... (Ctrl held
//                      after the first; none when empty) and press Continuar
//   message:TEXT       a message box with exactly TEXT: press its button
//   starts:TEXT        a message box whose text begins with TEXT (a run's end,
//                      followed by what the run report says)
//   error:TEXT         an error box whose text contains TEXT: press its button
//   click:ID           press the main window's button ID (posted)
//   disabled:ID        the main window's button ID is disabled
//   embedded           the main window is a borderless child of the host
//   toplevel           the main window is a borderless top-level window
//   framed             the main window is a framed top-level window
//   signal:PATH        creates the file PATH (for a script waiting on it)
//   await:PATH         waits until the file PATH exists
// Every message box must have one button, reading "Aceptar", and the caption
// "TransVelmarSauce". Exit status 0 when every step and the result matched;
// otherwise 1, with the reason on standard error.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(n - 1);
  return w;
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring ClassOf(HWND w) {
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  return name;
}

std::wstring TextOf(HWND w) {
  // WM_GETTEXT is marshalled between processes; GetWindowText is not, for
  // the windows of another process' controls.
  const LRESULT n = SendMessageW(w, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

struct Driver {
  DWORD pid = 0;
  HWND host = nullptr;
  std::vector<std::string> steps;
  std::string failure;
  std::atomic<bool> finished{false};
  std::atomic<bool> converter_ended{false};
  HWND last_dialog = nullptr;

  bool Fail(const std::string& why) {
    if (failure.empty()) failure = why;
    return false;
  }

  // The converter's visible top-level window of `window_class` (and
  // `caption`, when given), waited for until the converter ends or a minute
  // has passed.
  HWND WaitForWindow(const std::wstring& window_class, const std::wstring& caption,
                     HWND not_this = nullptr) {
    for (int i = 0; i < 1200; ++i) {
      struct Search {
        DWORD pid;
        const std::wstring* cls;
        const std::wstring* caption;
        HWND not_this;
        HWND found;
      } search{pid, &window_class, &caption, not_this, nullptr};
      EnumWindows(
          [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->pid || w == s->not_this || !IsWindowVisible(w) || ClassOf(w) != *s->cls)
              return TRUE;
            if (!s->caption->empty() && TextOf(w) != *s->caption) return TRUE;
            s->found = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (search.found) return search.found;
      if (converter_ended) return nullptr;
      Sleep(50);
    }
    return nullptr;
  }

  // The converter's main window, visible or not: a child of the host or a
  // top-level window.
  HWND Win32MainWindow() {
    for (int i = 0; i < 1200; ++i) {
      HWND found = FindWindowExW(host, nullptr, L"TMForm", nullptr);
      if (!found) {
        struct Search { DWORD pid; HWND found; } search{pid, nullptr};
        EnumWindows(
            [](HWND w, LPARAM lp) -> BOOL {
              auto* s = reinterpret_cast<Search*>(lp);
              DWORD owner = 0;
              GetWindowThreadProcessId(w, &owner);
              if (owner == s->pid && ClassOf(w) == L"TMForm") {
                s->found = w;
                return FALSE;
              }
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        found = search.found;
      }
      if (found) return found;
      if (converter_ended) return nullptr;
      Sleep(50);
    }
    return nullptr;
  }

  enum class Match { kExact, kContains, kStarts };

  bool AnswerBox(const std::string& want, Match how) {
    HWND box = WaitForWindow(L"#32770", L"TransVelmarSauce");
    if (!box) return Fail("no message box came (wanted \"" + want + "\")");
    std::wstring text;
    int buttons = 0;
    HWND button = nullptr;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const std::wstring cls = ClassOf(c);
      if (cls == L"Static") {
        const std::wstring t = TextOf(c);
        if (t.size() > text.size()) text = t;
      } else if (cls == L"Button" && IsWindowVisible(c)) {
        ++buttons;
        button = c;
      }
    }
    std::string got = Narrow(text);
    for (size_t at; (at = got.find("\r\n")) != std::string::npos;) got.erase(at, 1);
    if (buttons != 1) return Fail("the message box has " + std::to_string(buttons) + " buttons");
    if (TextOf(button) != L"Aceptar") return Fail("the box's button reads \"" + Narrow(TextOf(button)) + "\"");
    const bool match = how == Match::kExact      ? got == want
                     : how == Match::kStarts   ? got.rfind(want, 0) == 0
                                               : got.find(want) != std::string::npos;
    SendMessageW(button, BM_CLICK, 0, 0);
    if (!match) return Fail("message \"" + got + "\", wanted \"" + want + "\"");
    return true;
  }

  bool AnswerFileDialog(const std::string* path) {
    HWND dialog = WaitForWindow(L"#32770", L"Archivo XML");
    if (!dialog) return Fail("no file dialog came");
    if (!path) {
      SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    }
    // The file name box: 0x47c in the Explorer style, 0x480 in the old one.
    HWND name = GetDlgItem(dialog, 0x47c);
    if (!name) name = GetDlgItem(dialog, 0x480);
    if (!name) return Fail("the file dialog has no file name box");
    // In the Explorer style it is a combo box: the text goes to its edit.
    if (ClassOf(name) == L"ComboBoxEx32" || ClassOf(name) == L"ComboBox") {
      HWND edit = FindWindowExW(name, nullptr, nullptr, nullptr);
      while (edit && ClassOf(edit) != L"Edit") edit = FindWindowExW(edit, nullptr, nullptr, nullptr);
      if (edit) name = edit;
    }
    const std::wstring text = Widen(path->c_str());
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    return true;
  }

  bool AnswerFrames(const std::string& items) {
    // A new dialog each time: the one answered last may still be going away.
    HWND dialog = WaitForWindow(L"TPlantillas", L"Planillas, Marcos o Jornadas Horarias", last_dialog);
    if (!dialog) return Fail("no time-frame dialog came");
    last_dialog = dialog;
    HWND panel = FindWindowExW(dialog, nullptr, L"TDraw3D", nullptr);
    HWND list = panel ? GetDlgItem(panel, 202) : nullptr;
    HWND button = panel ? GetDlgItem(panel, 201) : nullptr;
    if (!list || !button) return Fail("the time-frame dialog lacks its list or its button");
    std::vector<int> wanted;
    for (size_t pos = 0; pos < items.size();) {
      const size_t comma = items.find(',', pos);
      wanted.push_back(std::stoi(items.substr(pos, comma - pos)));
      pos = comma == std::string::npos ? items.size() : comma + 1;
    }
    // The dialog fills its list after it exists: wait (within a minute) until
    // it is shown with every item the step clicks.
    const int needed = wanted.empty() ? 0 : *std::max_element(wanted.begin(), wanted.end()) + 1;
    for (int i = 0; i < 1200 && !(IsWindowVisible(dialog) && SendMessageW(list, LB_GETCOUNT, 0, 0) >= needed); ++i)
      Sleep(50);
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) < needed) return Fail("the time-frame list never held the items to click");
    const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    bool first = true;
    for (const int index : wanted) {
      SendMessageW(list, LB_SETTOPINDEX, 0, 0);
      // A click as the mouse gives it, with Ctrl held after the first.
      const WPARAM keys = MK_LBUTTON | (first ? 0 : MK_CONTROL);
      const LPARAM at = MAKELPARAM(10, index * height + height / 2);
      SendMessageW(list, WM_LBUTTONDOWN, keys, at);
      SendMessageW(list, WM_LBUTTONUP, keys & ~MK_LBUTTON, at);
      first = false;
    }
    // The clicks must have selected exactly the items asked for.
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const bool want = std::find(wanted.begin(), wanted.end(), i) != wanted.end();
      if ((SendMessageW(list, LB_GETSEL, i, 0) > 0) != want)
        return Fail("after the clicks, item " + std::to_string(i) + (want ? " is not selected" : " is selected"));
    }
    PostMessageW(button, BM_CLICK, 0, 0);
    return true;
  }

  // The state the step wants of the main window, which the converter's
  // creation handler reaches shortly after the window exists: waited for,
  // within a minute.
  bool CheckMain(const std::string& want) {
    std::string why = "the converter's main window was not found";
    for (int i = 0; i < 1200 && !converter_ended; ++i, Sleep(50)) {
      HWND main = Win32MainWindow();
      if (!main) continue;
      const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
      const bool borderless = !(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_DLGFRAME));
      const HWND parent = GetParent(main);
      if (want == "embedded") {
        if (parent != host || !(style & WS_CHILD)) why = "the main window is not a child of the host";
        else if (!borderless) why = "the main window inside the host has a border";
        else return true;
      } else if (want == "toplevel") {
        if (parent != nullptr || (style & WS_CHILD)) why = "the main window is not top-level";
        else if (!borderless) why = "the hosted main window has a border";
        else return true;
      } else {
        if (parent != nullptr || (style & WS_CAPTION) != WS_CAPTION) why = "the main window is not framed";
        else return true;
      }
    }
    return Fail(why);
  }

  // The main window's button `id`, once the window has its controls.
  HWND MainButton(int id) {
    for (int i = 0; i < 1200 && !converter_ended; ++i, Sleep(50))
      if (HWND button = FindMainButton(id)) return button;
    return nullptr;
  }

  HWND FindMainButton(int id) {
    HWND main = Win32MainWindow();
    if (!main) return nullptr;
    struct Search { int id; HWND found; } search{id, nullptr};
    EnumChildWindows(
        main,
        [](HWND w, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          if (GetDlgCtrlID(w) == s->id && ClassOf(w) == L"Button") {
            s->found = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  void Run() {
    for (const std::string& step : steps) {
      const size_t colon = step.find(':');
      const std::string kind = step.substr(0, colon);
      const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
      bool ok = true;
      if (kind == "file") ok = AnswerFileDialog(&arg);
      else if (kind == "cancel") ok = AnswerFileDialog(nullptr);
      else if (kind == "frames") ok = AnswerFrames(arg);
      else if (kind == "message") ok = AnswerBox(arg, Match::kExact);
      else if (kind == "starts") ok = AnswerBox(arg, Match::kStarts);
      else if (kind == "error") ok = AnswerBox(arg, Match::kContains);
      else if (kind == "embedded" || kind == "toplevel" || kind == "framed") ok = CheckMain(kind);
      else if (kind == "signal") {
        const std::wstring path = Widen(arg.c_str());
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) ok = Fail("cannot create " + arg);
        else CloseHandle(f);
      } else if (kind == "await") {
        const std::wstring path = Widen(arg.c_str());
        while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && !converter_ended) Sleep(50);
      }
      else if (kind == "click" || kind == "disabled") {
        HWND button = MainButton(std::stoi(arg));
        if (!button) ok = Fail("no button " + arg + " on the main window");
        else if (kind == "click") PostMessageW(button, BM_CLICK, 0, 0);
        else {
          // The run disables its buttons after the last message is dismissed.
          for (int i = 0; i < 1200 && IsWindowEnabled(button) && !converter_ended; ++i) Sleep(50);
          if (IsWindowEnabled(button)) ok = Fail("button " + arg + " is enabled");
        }
      } else {
        ok = Fail("unknown step " + step);
      }
      if (!ok) break;
    }
    finished = true;
  }
};

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "uso: tavoleno_host CONVERTER DIRECTION HANDLE EXPECT_RESULT STEP...\n");
    return 2;
  }
  const std::wstring converter = argv[1];
  const std::wstring direction = argv[2];
  const std::wstring handle_kind = argv[3];
  const std::string expect = Narrow(argv[4]);

  WNDCLASSW wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = L"TavolenoHost";
  RegisterClassW(&wc);
  HWND host = CreateWindowExW(0, L"TavolenoHost", L"Tavoleno", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              40, 40, 700, 340, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(host, SW_SHOW);
  UpdateWindow(host);

  // Tavoleno.ini beside the converter: gone before the run.
  const std::wstring folder = converter.substr(0, converter.find_last_of(L"\\/") + 1);
  const std::wstring ini = folder + L"Tavoleno.ini";
  DeleteFileW(ini.c_str());

  std::wstring command = L"\"" + converter + L"\"";
  if (handle_kind != L"none") {
    wchar_t hex[32];
    if (handle_kind == L"host") {
      swprintf(hex, 32, L"%llX", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(host)));
    } else {
      lstrcpynW(hex, handle_kind.c_str(), 32);
    }
    command += L" " + direction + L" " + hex;
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(converter.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi)) {
    std::fprintf(stderr, "no se pudo iniciar el conversor (%lu)\n", GetLastError());
    return 1;
  }

  Driver driver;
  driver.pid = pi.dwProcessId;
  driver.host = host;
  for (int i = 5; i < argc; ++i) driver.steps.push_back(Narrow(argv[i]));
  std::thread answering([&] { driver.Run(); });

  // The host keeps taking messages while it waits, as Tavoleno's window does
  // (the converter's window is its child and shares its input).
  bool ended = false;
  const ULONGLONG deadline = GetTickCount64() + 180000;
  while (!ended && GetTickCount64() < deadline) {
    const DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 200, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) ended = true;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  driver.converter_ended = true;
  answering.join();
  if (!ended) {
    TerminateProcess(pi.hProcess, 3);
    driver.Fail("the converter did not end");
  }
  if (driver.failure.empty() && !driver.finished) driver.Fail("the steps did not finish");

  const int result = static_cast<int>(GetPrivateProfileIntW(L"Transformadores", L"Transformado", 99, ini.c_str()));
  const bool exists = GetFileAttributesW(ini.c_str()) != INVALID_FILE_ATTRIBUTES;
  std::printf("Transformado=%s\n", exists ? std::to_string(result).c_str() : "absent");
  if (expect == "absent" ? exists : (!exists || std::to_string(result) != expect)) {
    driver.Fail("Tavoleno.ini holds " + (exists ? std::to_string(result) : std::string("nothing")) +
                ", wanted " + expect);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  DestroyWindow(host);
  if (!driver.failure.empty()) {
    std::fprintf(stderr, "FALLO: %s\n", driver.failure.c_str());
    return 1;
  }
  return 0;
}
