// TransVelmarSauce.exe: the window program for Windows. Run by hand, or by
// Tavoleno as
//   TransVelmarSauce.exe exportar|importar <its window handle in hexadecimal>
// in which case the window sits inside Tavoleno's window, runs the direction
// at once, closes itself and leaves the run result in Tavoleno.ini beside
// this executable (or in the folder TRANSVELMAR_INI_DIR names).
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "form/tm_form.h"
#include "win32/win32_main_window.h"
#include "win32/widgets.h"

namespace {

// The command line after the program's name, as UTF-8 texts.
std::vector<std::string> Parameters() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(tvs::Narrow(args[i]));
  LocalFree(args);
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The component runtime the system dialogs may need, on this thread.
  OleInitialize(nullptr);

  const std::unique_ptr<tvs::FormRuns> runs = tvs::MakeEngineRuns();
  tvs::win32::Win32MainWindow window(Parameters(), *runs);
  window.Show();

  MSG msg;
  while (window.IsOpen() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (window.PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  OleUninitialize();
  return 0;
}
