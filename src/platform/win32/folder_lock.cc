// The folder lock on Windows: an exclusive LockFileEx lock over the whole lock
// file. Windows ties the lock to the handle, so two opens exclude each other
// even inside one process, and lets go of it when the handle is closed or the
// process ends. The file is opened with full sharing: holders meet at the
// lock, not at the open. A lock file it creates is hidden: it is nothing a
// user should open or move, and Explorer then does not show it (on Linux the
// working folder's lock file is a dot-file).
#include "platform/folder_lock.h"

#include <windows.h>

#include <utility>

#include "platform/win32/wide.h"

namespace tvs {
namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

FolderLock::Result FolderLock::TryLock(const std::string& lock_path, int* error) {
  const HANDLE h = CreateFileW(Widen(lock_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_PATH_NOT_FOUND) return Result::kNoFolder;
    // Opened by someone without sharing: not a converter, but the folder is
    // taken all the same.
    if (err == ERROR_SHARING_VIOLATION) return Result::kBusy;
    *error = static_cast<int>(err);
    return Result::kFailed;
  }
  OVERLAPPED whole{};  // from offset 0, over every byte the file could have
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return Result::kBusy;
    *error = static_cast<int>(err);
    return Result::kFailed;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return Result::kLocked;
}

void FolderLock::Release() {
  // Closing the handle lets go of its lock.
  if (handle_ != -1) CloseHandle(H(std::exchange(handle_, -1)));
}

}  // namespace tvs
