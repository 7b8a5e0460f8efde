// installer_pages: goes through the installer's pages as a user would, and
// writes the texts of its last page to a file. A test helper for
// installer_test.sh.
//
//   installer_pages.exe OUTPUT SETUP FOLDER
//
// Starts SETUP (not silent) with /D=FOLDER, then, page after page, presses
// its default button ("Siguiente >", "Instalar") once the button is enabled
// (the command a click sends the dialog).
// On the page whose button reads "Terminar" it unticks the page's check boxes
// (so that nothing is started), writes the text of every window of the
// installer's dialog to OUTPUT (UTF-8, one a line), and presses the button.
// Waits for the installer to end; the exit status is the installer's, or 100
// and more for this helper's own failures.
//
// Pages are told apart by what they show (the texts of the inner dialog NSIS
// makes for each page, whose window handle Wine may reuse): the button is
// pressed once per page, never on a timer; the short waits only spare the
// processor while the installer works.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/wide.h"  // the program's UTF-8 and Windows' UTF-16

namespace {

struct Search {
  DWORD process;
  HWND found;
};

// The installer's visible top-level dialog.
HWND InstallerDialog(DWORD process) {
  Search search{process, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (owner == s->process && IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring Text(HWND hwnd) {
  wchar_t buffer[2048] = {};
  GetWindowTextW(hwnd, buffer, 2048);
  return buffer;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// The inner dialog of the page shown: the installer dialog's child dialog.
HWND Page(HWND dialog) { return FindWindowExW(dialog, nullptr, L"#32770", nullptr); }

bool IsCheckBox(HWND w) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  return std::wstring(cls) == L"Button" && (GetWindowLongW(w, GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX;
}

// False while the page has a progress bar short of its end: the files are
// still being installed (the button may not have been disabled yet).
bool ProgressDone(HWND page) {
  for (HWND w : Descendants(page)) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (std::wstring(cls) == L"msctls_progress32" &&
        SendMessageW(w, PBM_GETPOS, 0, 0) < SendMessageW(w, PBM_GETRANGE, FALSE, 0))
      return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Uso: installer_pages.exe SALIDA INSTALADOR CARPETA\n");
    return 100;
  }
  // /D= last and unquoted, as the installer reads it.
  std::wstring command = L"\"" + std::wstring(argv[2]) + L"\" /D=" + argv[3];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[2], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "installer_pages: no se pudo iniciar el instalador (error %lu)\n", GetLastError());
    return 101;
  }
  std::wstring pressed_on;  // what the page whose button was pressed last showed
  bool finished = false;
  while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
    HWND dialog = InstallerDialog(process.dwProcessId);
    if (dialog == nullptr || finished) continue;
    // A page changes while the installer handles a message: once it has
    // answered this one, what is read below is one page, not half of two.
    if (!SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr)) continue;
    HWND page = Page(dialog);
    HWND next = GetDlgItem(dialog, IDOK);
    if (page == nullptr || next == nullptr || !IsWindowEnabled(next) || !ProgressDone(page)) continue;
    std::wstring label = Text(next);
    std::erase(label, L'&');
    std::wstring shown = label;
    bool has_check_box = false;
    for (HWND w : Descendants(page)) {
      if (IsWindowVisible(w)) shown += L"\n" + Text(w);
      has_check_box = has_check_box || IsCheckBox(w);
    }
    if (shown == pressed_on) continue;
    if (label == L"Terminar" && has_check_box) {
      // The last page: its texts, then nothing started.
      std::string texts;
      for (HWND w : Descendants(dialog)) {
        if (IsCheckBox(w)) SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
        if (IsWindowVisible(w) && !Text(w).empty()) texts += tvs::Narrow(Text(w)) + "\n";
      }
      FILE* out = _wfopen(argv[1], L"wb");
      if (out == nullptr) {
        TerminateProcess(process.hProcess, 1);
        std::fprintf(stderr, "installer_pages: no se pudo escribir la salida\n");
        return 102;
      }
      std::fwrite(texts.data(), 1, texts.size(), out);
      std::fclose(out);
      finished = true;
    }
    std::fprintf(stderr, "installer_pages: pulsado «%s» en la página:\n%s\n", tvs::Narrow(label).c_str(), tvs::Narrow(shown).c_str());
    pressed_on = shown;
    // What a click on the button sends its dialog.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(next));
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return finished ? int(status) : 103;
}
