#include "win32/system_dialogs.h"

#include <commdlg.h>

#include <vector>

namespace tvs::win32 {
namespace {

constexpr wchar_t kTitle[] = L"TransVelmarSauce";
constexpr wchar_t kAccept[] = L"Aceptar";

// The hook that names the message box's buttons while it is being shown: the
// system labels them in the language of Windows ("OK", "Yes", "No").
HHOOK g_box_hook = nullptr;
bool g_yes_no = false;  // the box being shown is the question box

LRESULT CALLBACK RenameButtonHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wp);
    wchar_t window_class[16] = {};
    GetClassNameW(box, window_class, 16);
    if (lstrcmpW(window_class, L"#32770") == 0) {
      if (g_yes_no) {
        if (HWND button = GetDlgItem(box, IDYES)) SetWindowTextW(button, L"S\u00ed");
        if (HWND button = GetDlgItem(box, IDNO)) SetWindowTextW(button, L"No");
      } else {
        // MB_OK's one button carries IDOK on Windows and under Wine; IDCANCEL
        // covers a system that gives it that identifier.
        for (const int id : {IDOK, IDCANCEL}) {
          if (HWND button = GetDlgItem(box, id)) SetWindowTextW(button, kAccept);
        }
      }
      UnhookWindowsHookEx(g_box_hook);
      g_box_hook = nullptr;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

// HtmlHelpW, from hhctrl.ocx (loaded once; the viewer's window lives as long
// as the process).
using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
HtmlHelpFunction HtmlHelpEntry() {
  static HtmlHelpFunction entry = [] {
    HMODULE module = LoadLibraryW(L"hhctrl.ocx");
    return module ? reinterpret_cast<HtmlHelpFunction>(
                        reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpW")))
                  : nullptr;
  }();
  return entry;
}

constexpr UINT kHhDisplayToc = 0x0001;
constexpr UINT kHhHelpContext = 0x000F;

}  // namespace

namespace {

int ShowBox(HWND owner, const std::wstring& text, UINT type, bool yes_no) {
  g_yes_no = yes_no;
  g_box_hook = SetWindowsHookExW(WH_CBT, RenameButtonHook, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, text.c_str(), kTitle, type | (owner ? 0 : MB_TASKMODAL));
  if (g_box_hook) {
    UnhookWindowsHookEx(g_box_hook);
    g_box_hook = nullptr;
  }
  return answer;
}

}  // namespace

void ShowMessageBox(HWND owner, const std::wstring& text, bool error) {
  ShowBox(owner, text, MB_OK | (error ? MB_ICONERROR : 0), false);
}

bool AskYesNoBox(HWND owner, const std::wstring& text) {
  return ShowBox(owner, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1, true) == IDYES;
}

std::optional<std::wstring> ChooseXmlFile(HWND owner, const std::wstring& initial_folder) {
  std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
  static constexpr wchar_t kFilter[] = L"*.xml\0*.xml\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initial_folder.empty() ? nullptr : initial_folder.c_str();
  ofn.lpstrTitle = L"Archivo XML";
  ofn.lpstrDefExt = L"xml";
  // No test of existence: a missing file is reported by the run itself.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&ofn)) return std::nullopt;
  return std::wstring(file.data());
}

bool ShowHelpContents(HWND owner, const std::wstring& chm_path) {
  HtmlHelpFunction help = HtmlHelpEntry();
  if (!help) return false;
  help(owner, chm_path.c_str(), kHhDisplayToc, 0);
  return true;
}

bool ShowHelpContext(HWND owner, const std::wstring& chm_path, int context) {
  HtmlHelpFunction help = HtmlHelpEntry();
  if (!help) return false;
  help(owner, chm_path.c_str(), kHhHelpContext, static_cast<DWORD_PTR>(context));
  return true;
}

}  // namespace tvs::win32
