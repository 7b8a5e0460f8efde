// The operating system under the engine's file work, behind one interface.
// posix/os_file.cc and win32/os_file.cc implement it; the build compiles the
// one of its system, so no caller asks which system it runs on.
//
// Paths are UTF-8 on both sides (Windows gets them as UTF-16 at every call).
// Failures carry the system's own error code (errno, GetLastError()), which
// only the functions here interpret. Internal to the engine's two lowest
// layers, on their private include path (the target tvs_platform_internal):
// platform, and working (whose all-or-nothing commit and copies of replaced
// sets hold and replace files themselves). The public headers (files.h,
// dbf.h, xml_document.h) keep OsFile behind their own types; the programs
// take what they need of the process from process.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace tvs {

// A short Spanish text for a system error code ("permiso denegado", "no queda
// espacio en el disco", "el archivo está en uso por otro programa" ...).
std::string OsErrorText(int error);
// What a system error code means to a caller: a missing file kNotFound, a
// full disk kNoSpace, a file another program holds kInUse, else kInputOutput.
ErrorKind OsErrorKind(int error);
// The error codes of a full disk (for fault injection) and of a missing file
// or folder.
int OsNoSpaceError();
int OsNotFoundError();
bool IsNoSpaceError(int error);

// One open file, closed at destruction. Move-only.
class OsFile {
 public:
  enum class Mode {
    kRead,            // read; other programs may do anything with it
    kReadShared,      // read; others may read it too but not change it
    kExclusive,       // read and write; no other program may use it
    // Read only, and no other program may change it meanwhile: needs no
    // right to write. Windows shares it with no one; POSIX holds a read lock
    // (the only lock a read-only descriptor can take), which every writer's
    // lock excludes while readers may share it.
    kReadExclusive,
    kWrite,           // write, created or emptied
    kWriteNew,        // write, created; fails when it exists
    kOpenOrCreate,    // read and write, created when missing, kept otherwise
  };

  OsFile() = default;
  ~OsFile();
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // Opens `path`. On failure returns false and error(), not_found() and
  // in_use() tell why; in_use() means another program holds the file (kept
  // open without sharing on Windows, locked on POSIX) for a kReadShared,
  // kExclusive or kReadExclusive open.
  bool Open(const std::string& path, Mode mode);
  bool is_open() const;

  // Reads up to `length` bytes: the count, 0 at the end, -1 on failure.
  long Read(char* buffer, size_t length);
  // Appends everything from the current position to `bytes`.
  bool ReadToEnd(std::string* bytes);
  bool WriteAll(std::string_view bytes);
  // Waits until everything written is on the disk.
  bool Flush();
  // Starts writing a range to the disk without waiting (advice only).
  void StartFlush(uint64_t offset, uint64_t length);
  // Bytes in the file; 0 when unknown.
  uint64_t Size() const;
  // Takes the permissions of an existing file (POSIX; nothing on Windows).
  void CopyPermissionsFrom(const std::string& path);
  // Whether the file is marked read-only: Windows' attribute; on POSIX no
  // write permission for anyone (how Wine shows that attribute), whoever
  // runs.
  bool IsReadOnly() const;
  // Whether `path` names this open file now (it was not removed or replaced
  // since it was opened).
  bool IsAt(const std::string& path) const;
  // Locks the whole file for this process alone, without waiting; false when
  // another process holds the lock (error() set). The lock goes with Close().
  bool TryLock();
  // Closes, reporting a failure of the last write-back.
  bool Close();

  int error() const { return error_; }
  bool not_found() const { return not_found_; }
  bool in_use() const { return in_use_; }

 private:
  bool Fail();  // records the system's last error; returns false

  intptr_t handle_ = -1;  // a descriptor or a HANDLE; -1 when closed
  int error_ = 0;
  bool not_found_ = false;
  bool in_use_ = false;
};

// Existing files to be replaced as a group. Hold() takes each one for this
// process alone, so that a table another program has open is found before
// anything changes; Replace() then renames a new file over a held (or absent)
// one in one step, so that the name always holds the old file or the new one.
// Destruction lets go of every file still held.
class HeldFiles {
 public:
  // kReadOnly: the file is marked read-only (OsFile::IsReadOnly).
  enum class Result { kHeld, kMissing, kInUse, kReadOnly, kFailed };

  HeldFiles() = default;
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  // kFailed sets *error to the system's code.
  Result Hold(const std::string& path, int* error);
  // Renames `from` to `to`, replacing `to`, flushed to disk where the system
  // allows it. Throws Error naming both paths and the reason.
  void Replace(const std::string& from, const std::string& to);

 private:
  struct Held;
  std::vector<Held*> held_;
};

bool OsFileExists(const std::string& path);     // a regular file, links followed
bool OsFolderExists(const std::string& path);
bool OsEntryExists(const std::string& path);    // anything under that name, links not followed
// An entry of `folder` spelt exactly `name` (Windows would find any spelling).
bool OsEntryExistsAsSpelt(const std::string& folder, std::string_view name);
// The names in a folder (not "." or ".."); empty when it cannot be read.
std::vector<std::string> OsListFolder(const std::string& folder);
// Creates one folder. True when it exists afterwards; otherwise *error is set.
bool OsMakeFolder(const std::string& path, int* error);
// Renames, replacing `to`. False with *error set on failure.
bool OsRename(const std::string& from, const std::string& to, int* error);
bool OsRemoveFile(const std::string& path);
// Removes the regular file at `path` only when no process holds a lock on it
// (OsFile::TryLock), taking that lock first: a file that its writer keeps
// locked while it lives is removed only once the writer is gone. True when
// it was removed.
bool OsRemoveIfUnlocked(const std::string& path);
// Removes an empty folder.
bool OsRemoveFolder(const std::string& path);
// When a file's contents were last written, as the file system keeps it, in
// units of the system's own (comparable only between files of one system);
// false when the file cannot be looked at.
bool OsModificationTime(const std::string& path, long long* time);
// Flushes a folder's entries to disk (POSIX); nothing to do on Windows.
void OsSyncFolder(const std::string& folder);
unsigned long OsProcessId();
// The local calendar time of `t`.
std::tm OsLocalTime(std::time_t t);

// Paths: the separator the system writes, and whether a character separates.
char OsPathSeparator();
bool OsIsPathSeparator(char c);
// True when two names in one folder name the same entry on this system's
// usual file systems (Windows ignores letter case).
bool OsSameEntryName(std::string_view a, std::string_view b);

}  // namespace tvs
