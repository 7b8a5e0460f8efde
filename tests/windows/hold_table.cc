// hold_table: a Windows program that keeps a file open the way Tavoleno keeps
// a working table open, for the tests of the Windows build.
//
//   hold_table.exe FILE            open FILE without sharing (share mode 0)
//   hold_table.exe --lock FILE     open FILE shared and lock all of it
//                                  (LockFileEx), as a converter holds its
//                                  working folder's lock file
//
// Once it holds the file it writes "retenido" and a line end to stdout, then
// keeps the file until its stdin reaches its end (the test closes the pipe),
// and ends with status 0. If it cannot hold the file it writes the system's
// error code to stderr and ends with status 1; a wrong command line gives 2.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const bool lock = argc == 3 && std::wcscmp(argv[1], L"--lock") == 0;
  if (argc != (lock ? 3 : 2)) {
    std::fputs("Uso: hold_table.exe [--lock] ARCHIVO\n", stderr);
    return 2;
  }
  const wchar_t* path = argv[argc - 1];
  const DWORD share = lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
  const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "CreateFileW: error %lu\n", GetLastError());
    return 1;
  }
  OVERLAPPED whole{};
  if (lock && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    std::fprintf(stderr, "LockFileEx: error %lu\n", GetLastError());
    return 1;
  }
  std::fputs("retenido\n", stdout);
  std::fflush(stdout);
  // Until the other end closes stdin (or stdin fails).
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
