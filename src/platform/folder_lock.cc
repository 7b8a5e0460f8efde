// The parts of FolderLock that are the same on every system: its lifetime and
// moving its handle. Taking and releasing the lock is in the folder of each
// system (posix/, win32/).
#include "platform/folder_lock.h"

#include <utility>

namespace tvs {

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

}  // namespace tvs
