/*
 * Gives the tests one interface to the operating system on Linux and on Windows. It makes and
 * removes scratch folders, runs shell commands, sets environment variables and reports the
 * platform. RunWithoutPrivileges uses IgnoresPermissions to decide whether a body must run in a
 * forked child that has switched to "nobody". The child returns its answer through a pipe, using
 * WriteAllToFd and ReadAllFromFd.
 */
#include "support/test_system.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tvs::test {

std::string MakeScratchFolder(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
#ifdef _WIN32
  // Static, so it is seeded once per process; the process id is mixed in so that concurrent test
  // processes draw different names.
  static std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // create_directory returns false when the name already exists, so a collision only costs another
  // attempt.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + "-";
    // The minus one leaves out the array's terminating NUL, so the draw is among the 36 letters
    // and digits only.
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    std::error_code error;
    // Written with '/', as the tests join their names to it.
    if (std::filesystem::create_directory(base / name, error)) return (base / name).generic_string();
  }
  throw std::runtime_error("no se puede crear una carpeta temporal");
#else
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp overwrites the XXXXXX in the string's own buffer, so pattern holds the created name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
#endif
}

std::filesystem::path Utf8Path(const std::string& utf8) {
  // Going through u8string makes the bytes count as UTF-8 rather than as the Windows code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void RemoveScratchFolder(const std::string& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return;
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    // Adding owner write to every entry lets remove_all delete read-only files; a failure on one
    // entry is ignored so the rest are still processed.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
  }
  // The error_code overload reports failure instead of throwing, which keeps this function from
  // ever throwing.
  std::filesystem::remove_all(path, error);
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  // 2>&1 merges standard error into the captured output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
#ifdef _WIN32
  result.status = status;
#else
  // A child ended by a signal did not exit, so it reports -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return result;
}

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnvironment(const char* name) {
#ifdef _WIN32
  // On Windows, setting a variable to an empty value removes it.
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

bool RunsOnWindows() { return !HasLinuxPeers(); }

bool IgnoresPermissions() {
#ifdef _WIN32
  // Under Wine, files are Linux files: root may write a read-only one.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Only Wine's ntdll exports wine_get_version.
  const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  wchar_t user[64];
  // A user name longer than 64 characters makes GetUserNameW fail, which gives false.
  DWORD size = 64;
  return wine && GetUserNameW(user, &size) && std::wstring(user) == L"root";
#else
  return geteuid() == 0;
#endif
}

std::optional<std::string> RunWithoutPrivileges(const std::function<std::string()>& body, std::string* why_not) {
  // Exceptions become text so that the child can report them through the pipe like any other
  // answer.
  const auto run = [&body]() -> std::string {
    try {
      return body();
    } catch (const std::exception& e) {
      return std::string("excepción: ") + e.what();
    }
  };
  if (!IgnoresPermissions()) return run();
#ifdef _WIN32
  *why_not = "bajo Wine como root no hay permisos que se apliquen, y un proceso de Windows no puede cambiar de usuario";
  return std::nullopt;
#else
  const passwd* nobody = getpwnam("nobody");
  // A "nobody" with uid 0 would still ignore permissions, so it is refused.
  if (nobody == nullptr || nobody->pw_uid == 0) {
    *why_not = "no hay usuario «nobody» al que pasar para probar los permisos";
    return std::nullopt;
  }
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  int answer[2];
  if (pipe(answer) != 0) {
    *why_not = "no se puede crear una tubería";
    return std::nullopt;
  }
  // Flushing before fork keeps stdio buffers from being written once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    std::string result;
    // Groups first: after setuid the process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0)
      result = "no se pudo pasar al usuario nobody";
    else
      result = run();
    WriteAllToFd(answer[1], result);
    // _exit skips the exit handlers and stdio flushing that the child shares with the test
    // process.
    _exit(0);
  }
  // The parent closes its write end so that the read gets end-of-file once the child closes its
  // own.
  close(answer[1]);
  const std::string result = ReadAllFromFd(answer[0]);
  close(answer[0]);
  int status = 0;
  // When fork fails, pid is negative and result is empty, so only the prefix comes back.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "el proceso sin privilegios no terminó bien: " + result;
  return result;
#endif
}

void OpenToEveryone(const std::string& folder) {
  std::error_code ignored;
  // Adds the read, write and execute bits for owner, group and others, leaving any others already
  // set.
  std::filesystem::permissions(Utf8Path(folder), std::filesystem::perms::all, std::filesystem::perm_options::add,
                               ignored);
}

#ifndef _WIN32
void WriteAllToFd(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // Stops on a write error or a zero-length write, leaving the rest unwritten.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string ReadAllFromFd(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}
#endif

bool HasLinuxPeers() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

}  // namespace tvs::test
