// console_capture: runs a Windows program in a console of its own and writes
// what that console then shows, as UTF-8 text, to a file. A test helper: it
// reads back what a user would see in a console window, which bytes on a pipe
// cannot tell.
//
//   console_capture.exe OUTPUT PROGRAM [ARGUMENT...]
//
// The program's standard output and error are both the console's screen
// buffer (a wide one, so that no line of the program's wraps). When the
// program has ended, each row of the screen buffer up to the cursor's is read
// back with ReadConsoleOutputCharacterW, its trailing blanks removed, and the
// rows are written to OUTPUT one a line (LF). The exit status is the
// program's; 100 and more are this helper's own failures, with a message on
// its standard error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/wide.h"  // the program's UTF-8 and Windows' UTF-16

namespace {

constexpr SHORT kColumns = 400;
constexpr SHORT kRows = 2000;

int Fail(const char* what) {
  std::fprintf(stderr, "console_capture: %s (error %lu)\n", what, GetLastError());
  return 100;
}

// The command line of argv[2...], each argument quoted as CommandLineToArgvW
// reads it back.
std::wstring CommandLine(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t* p = argv[i]; *p; ++p) {
      if (*p == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(*p == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += *p;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Uso: console_capture.exe SALIDA PROGRAMA [ARGUMENTO...]\n");
    return 100;
  }
  // Whatever this helper was started with, the program gets a console of its
  // own: this helper's new one.
  FreeConsole();
  if (!AllocConsole()) return Fail("AllocConsole");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE) return Fail("CONOUT$/CONIN$");
  if (!SetConsoleScreenBufferSize(screen, COORD{kColumns, kRows})) return Fail("SetConsoleScreenBufferSize");

  std::wstring command = CommandLine(argc, argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard;
  startup.hStdOutput = screen;
  startup.hStdError = screen;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[2], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return Fail("CreateProcessW");
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return Fail("GetConsoleScreenBufferInfo");
  std::string text;
  std::vector<wchar_t> row(size_t(info.dwSize.X));
  // The rows written: up to the cursor's, and the cursor's own when the
  // program left something on it.
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(screen, row.data(), DWORD(row.size()), COORD{0, y}, &read))
      return Fail("ReadConsoleOutputCharacterW");
    std::wstring line(row.data(), read);
    line.erase(line.find_last_not_of(L' ') + 1);
    if (y == info.dwCursorPosition.Y && line.empty()) break;
    text += tvs::Narrow(line) + "\n";
  }

  FILE* out = _wfopen(argv[1], L"wb");
  if (out == nullptr) return Fail("no se pudo escribir la salida");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return int(status);
}
