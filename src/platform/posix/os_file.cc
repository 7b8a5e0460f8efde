// The file system seam on Linux (POSIX, with Linux's open-file-description
// locks, which belong to the open file and so also separate threads).
#include "os_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/error.h"

namespace tvs {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// Locks the whole file (however long it grows), without waiting.
bool LockWhole(int fd, short type) {
  // F_OFD_SETLK never waits: a conflicting lock fails at once, and because the lock belongs to the
  // open file description, a second open of the same file inside this process conflicts too.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  // l_len 0 with l_start 0 covers the whole file, including bytes appended later.
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// POSIX lets a refused lock report either EAGAIN or EACCES, so both count as another holder.
bool IsLockConflict(int error) { return error == EAGAIN || error == EACCES; }

// Read-only is the mode, not whether this user may write: root may write
// anything, and the answer must not depend on who runs. Wine shows a file
// without any write permission as read-only, and marks one so by removing
// them.
bool IsReadOnlyMode(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

// Codes without their own Spanish text fall back to the C library's message followed by " (errno
// N)", so the code is still shown.
std::string OsErrorText(int error) {
  switch (error) {
    case ENOENT: return "no existe el archivo o la carpeta";
    case EACCES:
    case EPERM: return "permiso denegado";
    case ENOSPC:
    case EDQUOT: return "no queda espacio en el disco";
    case EROFS: return "el disco es de solo lectura";
    case EISDIR: return "es una carpeta, no un archivo";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EIO: return "error de lectura o escritura en el disco";
    case EBUSY: return "el archivo está ocupado";
    case EEXIST: return "ya existe";
    case EMFILE:
    case ENFILE: return "hay demasiados archivos abiertos";
    default: return std::string(std::strerror(error)) + " (errno " + std::to_string(error) + ")";
  }
}

// Only missing entries and full disk or quota are told apart; every other code, EACCES and EBUSY
// included, is kInputOutput. Lock conflicts reach callers through OsFile::in_use() instead.
ErrorKind OsErrorKind(int error) {
  switch (error) {
    case ENOENT: return ErrorKind::kNotFound;
    case ENOSPC:
    case EDQUOT: return ErrorKind::kNoSpace;
    default: return ErrorKind::kInputOutput;
  }
}

int OsNoSpaceError() { return ENOSPC; }
int OsNotFoundError() { return ENOENT; }
bool IsNoSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

// --- OsFile -------------------------------------------------------------------------

OsFile::~OsFile() {
  if (handle_ >= 0) close(Fd(handle_));
}

// Must run straight after the failing call, before close() or anything else can overwrite errno;
// Open and TryLock call it before closing.
bool OsFile::Fail() {
  error_ = errno;
  return false;
}

bool OsFile::Open(const std::string& path, Mode mode) {
  // Reopening closes any previous handle and clears the old error state, so error(), not_found()
  // and in_use() describe only this open.
  if (handle_ >= 0) close(Fd(std::exchange(handle_, -1)));
  error_ = 0;
  not_found_ = in_use_ = false;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
    case Mode::kReadShared:
    case Mode::kReadExclusive: flags |= O_RDONLY; break;
    case Mode::kExclusive: flags |= O_RDWR; break;
    case Mode::kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::kWriteNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Mode::kOpenOrCreate: flags |= O_RDWR | O_CREAT; break;
  }
  // 0666 is reduced by the process umask for created files.
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    Fail();
    not_found_ = error_ == ENOENT;
    return false;
  }
  // Sharing rules are locks here: a shared (read) lock for readers, an
  // exclusive (write) one for the sole user. A sole reader gets a read lock:
  // a write lock needs a descriptor open for writing, and a read lock keeps
  // out every writer that locks (another converter replacing the table).
  if (mode == Mode::kReadShared || mode == Mode::kExclusive || mode == Mode::kReadExclusive) {
    // Only kExclusive takes a write lock, since its descriptor is O_RDWR. kReadShared and
    // kReadExclusive both take a read lock, so on POSIX two kReadExclusive opens can coexist while
    // any locking writer is kept out.
    if (!LockWhole(fd, mode == Mode::kExclusive ? F_WRLCK : F_RDLCK)) {
      Fail();
      // in_use is set only for a lock conflict; any other fcntl error leaves it false with error()
      // set.
      in_use_ = IsLockConflict(error_);
      close(fd);
      return false;
    }
  }
  handle_ = fd;
  return true;
}

bool OsFile::is_open() const { return handle_ >= 0; }

long OsFile::Read(char* buffer, size_t length) {
  for (;;) {
    // EINTR is retried; 0 means end of file; any other failure records errno and returns -1.
    const ssize_t n = read(Fd(handle_), buffer, length);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return Fail(), -1;
  }
}

// write() may take fewer bytes than asked, so the loop advances by what it got. An empty view
// returns true without a system call.
bool OsFile::WriteAll(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(Fd(handle_), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// `|| Fail()` turns an fsync failure into false with errno recorded.
bool OsFile::Flush() { return fsync(Fd(handle_)) == 0 || Fail(); }

void OsFile::StartFlush(uint64_t offset, uint64_t length) {
  // A failure shows at the flush.
  sync_file_range(Fd(handle_), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

uint64_t OsFile::Size() const {
  struct stat st {};
  // An empty file and a failed fstat both give 0, which sends ReadToEnd straight to its chunked
  // loop.
  if (fstat(Fd(handle_), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

void OsFile::CopyPermissionsFrom(const std::string& path) {
  struct stat st {};
  // Only the permission bits (07777) are copied. A failed stat or fchmod is ignored, leaving the
  // mode the file was created with.
  if (stat(path.c_str(), &st) == 0) fchmod(Fd(handle_), st.st_mode & 07777);
}

bool OsFile::IsReadOnly() const {
  struct stat st {};
  return fstat(Fd(handle_), &st) == 0 && IsReadOnlyMode(st.st_mode);
}

bool OsFile::IsAt(const std::string& path) const {
  struct stat mine {}, named {};
  // A file unlinked or renamed over since it was opened has a different device and inode or no
  // entry at all, so the answer is false.
  return fstat(Fd(handle_), &mine) == 0 && stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

bool OsFile::TryLock() {
  // A write lock needs a descriptor open for writing; on a read-only open the call fails with
  // in_use() false.
  if (LockWhole(Fd(handle_), F_WRLCK)) return true;
  Fail();
  in_use_ = IsLockConflict(error_);
  return false;
}

bool OsFile::Close() {
  if (handle_ < 0) return true;
  // The handle is cleared before the result is known, so a failed close is never retried and the
  // destructor does not close it again.
  return close(Fd(std::exchange(handle_, -1))) == 0 || Fail();
}

// --- HeldFiles ---------------------------------------------------------------------
// Holding is a write lock; a rename over a locked file is allowed, and the
// lock stays with the replaced file until it is let go.

struct HeldFiles::Held {
  OsFile file;
};

HeldFiles::~HeldFiles() {
  // Deleting a Held closes its file, which drops the write lock.
  for (Held* h : held_) delete h;
}

HeldFiles::Result HeldFiles::Hold(const std::string& path, int* error) {
  // Owned by a unique_ptr until it is pushed, so every early return closes the file and releases
  // any lock it took.
  auto held = std::make_unique<Held>();
  struct stat st {};
  if (!held->file.Open(path, OsFile::Mode::kExclusive)) {
    if (held->file.not_found()) return Result::kMissing;
    if (held->file.in_use()) return Result::kInUse;
    *error = held->file.error();
    // A refused open counts as read-only only when the mode has no write bit; *error is set on
    // this path as well.
    if ((*error == EACCES || *error == EPERM) && stat(path.c_str(), &st) == 0 && IsReadOnlyMode(st.st_mode))
      return Result::kReadOnly;
    return Result::kFailed;
  }
  // Root opens a file whatever its mode, so the mode bits are checked again after a successful
  // open.
  if (held->file.IsReadOnly()) return Result::kReadOnly;
  held_.push_back(held.release());
  return Result::kHeld;
}

void HeldFiles::Replace(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    // The Error carries `to` as its path, and its kind comes from the same errno.
    throw Error(OsErrorKind(error), "No se puede cambiar el nombre de " + from + " a " + to + ": " + OsErrorText(error),
                to);
  }
}

// --- Folders and names --------------------------------------------------------------

bool OsFileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, unlike the lstat in OsEntryExists, which also counts a dangling link.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OsFolderExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OsEntryExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool OsEntryExistsAsSpelt(const std::string& folder, std::string_view name) {
  // An empty folder means the current one. Names are compared byte for byte, so only this exact
  // spelling is found.
  const std::string path = folder.empty() ? std::string(name) : folder + "/" + std::string(name);
  return OsEntryExists(path);
}

std::vector<std::string> OsListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

bool OsMakeFolder(const std::string& path, int* error) {
  // EEXIST counts as success only when the entry is a folder; a file of that name gives false.
  if (mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && OsFolderExists(path))) return true;
  *error = errno;
  return false;
}

bool OsRename(const std::string& from, const std::string& to, int* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = errno;
  return false;
}

bool OsRemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }
bool OsRemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool OsModificationTime(const std::string& path, long long* time) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  *time = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

bool OsRemoveIfUnlocked(const std::string& path) {
  // A read lock conflicts with the writer's write lock, and needs no right to
  // write the file. Links and special files are left alone.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat mine {}, named {};
  // The order matters: the lock is taken first, then the name is checked to still name the locked
  // inode, so a file renamed into place meanwhile is left alone.
  const bool removed = fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && LockWhole(fd, F_RDLCK) &&
                       lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
                       mine.st_ino == named.st_ino && unlink(path.c_str()) == 0;
  // Closing after the unlink releases the read lock.
  close(fd);
  return removed;
}

void OsSyncFolder(const std::string& folder) {
  // O_DIRECTORY makes a non-folder fail to open; every failure here is ignored.
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

unsigned long OsProcessId() { return static_cast<unsigned long>(getpid()); }

std::tm OsLocalTime(std::time_t t) {
  std::tm local{};
  // If the conversion fails, the zero-filled tm is returned.
  localtime_r(&t, &local);
  return local;
}

char OsPathSeparator() { return '/'; }
bool OsIsPathSeparator(char c) { return c == '/'; }
bool OsSameEntryName(std::string_view a, std::string_view b) { return a == b; }

std::string OsEnvironmentVariable(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string OsDefaultWorkingFolder() {
  // WINEPREFIX comes first, then $HOME/.wine, then ./.wine: HOME=/home/u gives
  // /home/u/.wine/drive_c/VTEMP.
  std::string prefix = OsEnvironmentVariable("WINEPREFIX");
  if (prefix.empty()) {
    const std::string home = OsEnvironmentVariable("HOME");
    prefix = (home.empty() ? "." : home) + "/.wine";
  }
  return prefix + "/drive_c/VTEMP";
}

// The arguments are taken as given; POSIX argv is treated as UTF-8 already.
std::vector<std::string> OsProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string OsExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  // readlink does not add a terminator, and a result filling the buffer may be cut short, so that
  // case also gives "".
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  // /opt/app/prog gives /opt/app; a program at /prog gives "/".
  return slash == 0 ? "/" : path.substr(0, slash);
}

void OsPrepareConsole() {}

}  // namespace tvs
