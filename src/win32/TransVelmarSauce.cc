// TransVelmarSauce.exe: the window program for Windows. Run by hand, or by
// Tavoleno as
//   TransVelmarSauce.exe exportar|importar <its window handle in hexadecimal>
// in which case the window sits inside Tavoleno's window, runs the direction
// at once, closes itself and leaves the run result in Tavoleno.ini beside
// this executable (or in the folder TRANSVELMAR_INI_DIR names).
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

#include "form/tm_form.h"
#include "platform/process.h"
#include "win32/win32_main_window.h"
#include "win32/widgets.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The component runtime the system dialogs may need, on this thread.
  OleInitialize(nullptr);

  const std::unique_ptr<tvs::FormRuns> runs = tvs::MakeEngineRuns();
  // The command line after the program's name.
  std::vector<std::string> arguments = tvs::OsProgramArguments(0, nullptr);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  tvs::win32::Win32MainWindow window(std::move(arguments), *runs);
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
