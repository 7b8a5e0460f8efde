// What the bad-input catalogue (bad_input_test.cc) needs of the operating
// system around a run, one implementation per system:
// bad_input_posix_helpers.cc and bad_input_win32_helpers.cc.
//
// On Linux every run happens in a child process, so that a case can give it
// a file system of its own (a read-only folder or a full disk, through a
// private mount namespace when the system allows one) and so that its time
// and memory are measured apart. On Windows each case is a test process of
// its own already (ctest starts one per case): the run happens in it, and
// another process, hold_table.exe, holds the files.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tvs::testing {

enum class Setting {
  kPlain,
  kHeldByAnotherProgram,    // `target`, a table, is held by another program
  kHeldByAnotherConverter,  // `target`, the folder's lock file, is held by another converter
  kReadOnlyFolder,          // `target` (a folder) cannot be written
  kFullDisk,                // `target` (a folder) is on a full disk
};

// What a run gave.
struct Outcome {
  char kind = '?';  // 'E' tvs::Error, 'X' another exception, 'N' none, '?' no answer
  // How a folder was made unwritable: "permisos" (not root), "montaje" or
  // "tmpfs" (a private mount), or "simulado" (the write fault seam).
  std::string mechanism = "-";
  bool inside_unchanged = true;  // what only the run's private mount shows
  long rss_growth_kb = 0;
  double seconds = 0;
  std::string message;
  int error_kind = -1;  // the ErrorKind of a tvs::Error
  std::string place;    // and the place it names
};

// Every file and folder under `folder`, by relative path, with its bytes
// (defined in bad_input_test.cc).
std::map<std::string, std::string> Snapshot(const std::string& folder);

// Runs `run` apart, set up as `setting` asks for `target`.
Outcome RunApart(Setting setting, const std::string& target, const std::function<void()>& run);

// Another process holding `path` as `setting` says, until destroyed.
class FileHolder {
 public:
  FileHolder(Setting setting, const std::string& path);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool held() const { return held_; }

 private:
  struct Process;
  std::unique_ptr<Process> process_;
  bool held_ = false;
};

// Makes `folder` unwritable for the run where the system lets a test do it
// outside the run (by its permissions); restores it when destroyed.
class ReadOnlyByPermissions {
 public:
  explicit ReadOnlyByPermissions(const std::string& folder);
  ~ReadOnlyByPermissions();
  ReadOnlyByPermissions(const ReadOnlyByPermissions&) = delete;
  ReadOnlyByPermissions& operator=(const ReadOnlyByPermissions&) = delete;

 private:
  std::string folder_;
};

// Why a read-only folder cannot be had here; empty where it can.
std::string ReadOnlyFolderUnavailable();

// Watches a file for being opened by anyone, from creation to destruction.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  // False where the system offers no such watch (Windows).
  static bool Available();
  bool Working() const { return fd_ >= 0; }
  bool Opened() const;

 private:
  int fd_ = -1;
};

}  // namespace tvs::testing
