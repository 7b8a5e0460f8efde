// What the tests need from the system they run on, on Linux and on Windows
// (under Wine) alike: scratch folders, child commands, the environment.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tvs::test {

// A new empty folder in the system's temporary folder, named
// <prefix>-XXXXXX. Throws std::runtime_error when none can be made.
std::string MakeScratchFolder(const std::string& prefix);

// Removes a scratch folder and everything in it, read-only files too (which
// Windows does not remove otherwise). Never throws.
void RemoveScratchFolder(const std::string& path);

// A path given in UTF-8, for the standard library (which takes a plain
// string in the Windows code page on Windows).
std::filesystem::path Utf8Path(const std::string& utf8);

// Runs a command through the system's shell; its output and error output
// together, and its exit status (-1 when it could not run or did not exit).
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::string& command);

void SetEnvironment(const char* name, const std::string& value);
void UnsetEnvironment(const char* name);

// The tests that check against Linux programs (the Python dBase readers and
// writers, the C library's locales, mounts) run in the Linux build only.
bool HasLinuxPeers();

#ifndef _WIN32
// A child process's answer through a pipe: everything of `bytes` written to
// `fd` (as far as the pipe takes it), and everything read from `fd` up to its
// end.
void WriteAllToFd(int fd, const std::string& bytes);
std::string ReadAllFromFd(int fd);
#endif

// True in the Windows build (which runs under Wine here).
bool RunsOnWindows();

// True when permissions do not stop this process (root on Linux).
bool IgnoresPermissions();

// Runs `body` as a user whom file permissions stop, and returns what it
// returns (a description of what happened, for the test to compare). Where
// this process ignores permissions (root on Linux), `body` runs in a child
// process that has become the user "nobody" first, so the folders it uses
// must be open to that user (OpenToEveryone); an exception `body` throws
// comes back as "excepción: " and its message. Elsewhere `body` runs here.
// Returns nothing, with the reason in *why_not, where no such user can be
// had (root under Wine: a Windows process cannot change its user); the test
// then skips with that reason.
std::optional<std::string> RunWithoutPrivileges(const std::function<std::string()>& body, std::string* why_not);

// Lets every user enter, read and write `folder` (for RunWithoutPrivileges).
void OpenToEveryone(const std::string& folder);

}  // namespace tvs::test

// Skips the current test in a build that has no Linux peers.
#define TVS_SKIP_WITHOUT_LINUX_PEERS()                                           \
  do {                                                                           \
    if (!::tvs::test::HasLinuxPeers()) GTEST_SKIP() << "sólo en Linux";         \
  } while (false)
