// A lock on a folder, held by one holder at a time: an operating-system lock
// on a lock file inside the folder. The system lets go of it when the holder
// closes it or its process ends, however it ends (killed too), so a dead run
// never leaves the folder locked. Two FolderLock objects on one file exclude
// each other even inside one process.
//
// posix/folder_lock.cc (an open-file-description lock) and
// win32/folder_lock.cc (LockFileEx) implement it; the build compiles the one
// of its system. The lock file is created when missing and left in place
// afterwards: removing it could let two holders lock two different files.
//
// Not thread-safe itself: one object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace tvs {

class FolderLock {
 public:
  enum class Result {
    kLocked,      // this object holds the lock now
    kBusy,        // another holder has it
    kNoFolder,    // the folder of the lock file does not exist
    kFailed,      // the lock file cannot be opened or locked; see *error
  };

  FolderLock() = default;
  ~FolderLock();  // lets go of the lock, if held
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Opens `lock_path` (created when missing) and locks it, without waiting.
  // On kFailed, *error holds the system's code (see os_file.h: OsErrorText,
  // OsErrorKind). REQUIRES: !held().
  Result TryLock(const std::string& lock_path, int* error);
  bool held() const { return handle_ != -1; }
  void Release();

 private:
  intptr_t handle_ = -1;  // a descriptor or a HANDLE; -1 when not held
};

}  // namespace tvs
