// The folder lock on POSIX: a write lock on the whole lock file, taken as an
// open-file-description lock. Such a lock belongs to the open file, not to the
// process, so two opens exclude each other even inside one process, and it
// goes when the last descriptor of the open file is closed (by the kernel
// when the process dies).
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tvs {

FolderLock::Result FolderLock::TryLock(const std::string& lock_path, int* error) {
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ENOENT) return Result::kNoFolder;
    *error = errno;
    return Result::kFailed;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int err = errno;
    close(fd);
    if (err == EAGAIN || err == EACCES) return Result::kBusy;
    *error = err;
    return Result::kFailed;
  }
  handle_ = fd;
  return Result::kLocked;
}

void FolderLock::Release() {
  if (handle_ != -1) close(static_cast<int>(std::exchange(handle_, -1)));
}

}  // namespace tvs
