// The bad-input catalogue's runner on Windows: the run in this process (ctest
// starts one per case), the files held by another one, hold_table.exe.
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32, no psapi.dll
#include <windows.h>
#include <psapi.h>

#include <chrono>

#include "import/bad_input_runner.h"
#include "platform/error.h"
#include "platform/files.h"

namespace tvs::testing {
namespace {

std::wstring Wide(const std::string& utf8) {
  std::wstring out(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                      static_cast<int>(out.size()));
  return out;
}

long PeakWorkingSetKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

}  // namespace

Outcome RunApart(Setting setting, const std::string& target, const std::function<void()>& run) {
  Outcome out;
  // A full disk through the write fault seam; a test may not fill a disk
  // of Windows, nor mount one of its own.
  if (setting == Setting::kFullDisk) {
    out.mechanism = "simulado";
    SetWriteFaultForTesting([prefix = target + "/"](const std::string& path) { return path.rfind(prefix, 0) != 0; });
  }
  const long before = PeakWorkingSetKb();
  const auto start = std::chrono::steady_clock::now();
  try {
    run();
    out.kind = 'N';
  } catch (const Error& e) {
    out.kind = 'E';
    out.error_kind = static_cast<int>(e.kind());
    out.place = e.place();
    out.message = e.what();
  } catch (const std::exception& e) {
    out.kind = 'X';
    out.message = e.what();
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.rss_growth_kb = PeakWorkingSetKb() - before;
  SetWriteFaultForTesting(nullptr);
  return out;
}

// hold_table.exe, started with pipes for its stdin and stdout: it says
// "retenido" once it holds the file and lets go when its stdin closes.
struct FileHolder::Process {
  HANDLE process = nullptr;
  HANDLE release = nullptr;  // the write end of its stdin
};

FileHolder::FileHolder(Setting setting, const std::string& path) : process_(std::make_unique<Process>()) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) {
    CloseHandle(in_read);
    CloseHandle(in_write);
    return;
  }
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // A table as Tavoleno holds it (no sharing), the lock file as a converter
  // holds it (a lock on all of it).
  std::wstring command = L"\"" + Wide(std::string(TVS_BINARY_DIR) + "/hold_table.exe") + L"\" " +
                         (setting == Setting::kHeldByAnotherConverter ? L"--lock " : L"") + L"\"" +
                         Wide(path) + L"\"";
  PROCESS_INFORMATION info{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &info);
  CloseHandle(in_read);
  CloseHandle(out_write);
  process_->release = in_write;
  if (started) {
    CloseHandle(info.hThread);
    process_->process = info.hProcess;
    std::string line;
    char c;
    DWORD got = 0;
    while (::ReadFile(out_read, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
    held_ = line.rfind("retenido", 0) == 0;
  }
  CloseHandle(out_read);
}

FileHolder::~FileHolder() {
  CloseHandle(process_->release);
  if (process_->process != nullptr) {
    WaitForSingleObject(process_->process, INFINITE);
    CloseHandle(process_->process);
  }
}

ReadOnlyByPermissions::ReadOnlyByPermissions(const std::string&) {}
ReadOnlyByPermissions::~ReadOnlyByPermissions() = default;

// The read-only attribute of a Windows folder does not stop writes into it;
// that takes an access list, which this runner does not set up.
std::string ReadOnlyFolderUnavailable() {
  return "on Windows a folder is made unwritable by its access list, which this runner does not set up "
         "(the Linux runner covers the case)";
}

OpenWatch::OpenWatch(const std::string&) {}
OpenWatch::~OpenWatch() = default;
bool OpenWatch::Available() { return false; }
bool OpenWatch::Opened() const { return false; }

}  // namespace tvs::testing
