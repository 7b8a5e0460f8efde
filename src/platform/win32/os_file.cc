// The file system seam on Windows. Paths are UTF-8 inside the program and
// UTF-16 at every call. Other programs are kept out by share modes: a file
// opened here without sharing cannot be opened by anyone else, and a file
// another program holds open cannot be opened here without sharing, which is
// how a table Tavoleno has open is seen as in use.
#include "os_file.h"

#include <windows.h>

#include <utility>

#include "platform/error.h"
#include "platform/win32/wide.h"

namespace tvs {
namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool IsInUseError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

bool IsNotFoundError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

int LastError() { return static_cast<int>(GetLastError()); }

// The file's identity: its volume and its index on that volume.
bool FileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileInformationByHandle(handle, info) != 0;
}

bool MarkForDeletion(HANDLE handle, bool remove) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info) != 0;
}

std::string Canonical(const std::string& path) {
  std::wstring wide = Widen(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // The invariant upper case, as the file system compares names. (Through
  // kernel32: the user interface's CharUpperBuffW would load user32, which
  // costs a console tool tens of milliseconds at every start under Wine.)
  if (wide.empty()) return {};
  std::wstring upper(wide.size(), L'\0');
  const int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                             upper.data(), static_cast<int>(upper.size()));
  return Narrow(n == static_cast<int>(upper.size()) ? upper : wide);
}

}  // namespace

std::string OsErrorText(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "no existe el archivo o la carpeta";
    case ERROR_ACCESS_DENIED: return "permiso denegado";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "el archivo está en uso por otro programa";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "no queda espacio en el disco";
    case ERROR_WRITE_PROTECT: return "el disco es de solo lectura";
    case ERROR_DIRECTORY: return "el nombre de la carpeta no es válido";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return "el nombre no es válido";
    case ERROR_FILENAME_EXCED_RANGE: return "el nombre es demasiado largo";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "ya existe";
    case ERROR_TOO_MANY_OPEN_FILES: return "hay demasiados archivos abiertos";
    case ERROR_NOT_READY: return "la unidad no está preparada";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE: return "error de lectura o escritura en el disco";
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR: return "no se puede acceder a la carpeta de red";
    default: return "error de Windows " + std::to_string(static_cast<DWORD>(error));
  }
}

ErrorKind OsErrorKind(int error) {
  const DWORD e = static_cast<DWORD>(error);
  if (IsNotFoundError(e)) return ErrorKind::kNotFound;
  if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) return ErrorKind::kNoSpace;
  if (IsInUseError(e)) return ErrorKind::kInUse;
  return ErrorKind::kInputOutput;
}

int OsNoSpaceError() { return ERROR_DISK_FULL; }
int OsNotFoundError() { return ERROR_PATH_NOT_FOUND; }
bool IsNoSpaceError(int error) {
  return static_cast<DWORD>(error) == ERROR_DISK_FULL || static_cast<DWORD>(error) == ERROR_HANDLE_DISK_FULL;
}

// --- OsFile -------------------------------------------------------------------------

OsFile::~OsFile() {
  if (handle_ != -1) CloseHandle(H(handle_));
}

bool OsFile::Fail() {
  error_ = LastError();
  return false;
}

bool OsFile::Open(const std::string& path, Mode mode) {
  if (handle_ != -1) CloseHandle(H(std::exchange(handle_, -1)));
  error_ = 0;
  not_found_ = in_use_ = false;
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case Mode::kRead: break;
    case Mode::kReadShared: share = FILE_SHARE_READ; break;
    case Mode::kExclusive:
      access = GENERIC_READ | GENERIC_WRITE;
      share = 0;
      break;
    case Mode::kReadExclusive: share = 0; break;  // no right to write needed
    // A file being written may be read, and removed or renamed as on POSIX
    // (the folder's owner may clear it away), but not written by another.
    case Mode::kWrite:
      access = GENERIC_WRITE;
      share = FILE_SHARE_READ | FILE_SHARE_DELETE;
      disposition = CREATE_ALWAYS;
      break;
    case Mode::kWriteNew:
      access = GENERIC_WRITE;
      share = FILE_SHARE_READ | FILE_SHARE_DELETE;
      disposition = CREATE_NEW;
      break;
    case Mode::kOpenOrCreate:
      access = GENERIC_READ | GENERIC_WRITE;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      disposition = OPEN_ALWAYS;
      break;
  }
  const HANDLE h = CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Fail();
    not_found_ = IsNotFoundError(static_cast<DWORD>(error_));
    in_use_ = IsInUseError(static_cast<DWORD>(error_));
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool OsFile::is_open() const { return handle_ != -1; }

long OsFile::Read(char* buffer, size_t length) {
  DWORD n = 0;
  const DWORD want = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
  if (!ReadFile(H(handle_), buffer, want, &n, nullptr)) return Fail(), -1;
  return static_cast<long>(n);
}

bool OsFile::WriteAll(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const DWORD want = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(H(handle_), p, want, &n, nullptr)) return Fail();
    p += n;
    left -= n;
  }
  return true;
}

bool OsFile::Flush() { return FlushFileBuffers(H(handle_)) != 0 || Fail(); }

void OsFile::StartFlush(uint64_t, uint64_t) {}

uint64_t OsFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(H(handle_), &size) || size.QuadPart < 0) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

void OsFile::CopyPermissionsFrom(const std::string&) {}

bool OsFile::IsReadOnly() const {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(H(handle_), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

bool OsFile::IsAt(const std::string& path) const {
  BY_HANDLE_FILE_INFORMATION mine{}, named{};
  if (!FileIdentity(H(handle_), &mine)) return false;
  const HANDLE h = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = FileIdentity(h, &named);
  CloseHandle(h);
  return known && mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == named.nFileIndexHigh && mine.nFileIndexLow == named.nFileIndexLow;
}

bool OsFile::TryLock() {
  OVERLAPPED whole{};
  if (LockFileEx(H(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
    return true;
  Fail();
  in_use_ = IsInUseError(static_cast<DWORD>(error_)) || static_cast<DWORD>(error_) == ERROR_IO_PENDING;
  return false;
}

bool OsFile::Close() {
  if (handle_ == -1) return true;
  return CloseHandle(H(std::exchange(handle_, -1))) != 0 || Fail();
}

// --- HeldFiles ---------------------------------------------------------------------
// A held file is open here for reading without sharing: no other program can
// open it while the commit prepares. Windows renames nothing over a file that
// is open, so Replace() closes the held file and at once moves the new one
// over it in one step (MoveFileExW, replacing, written through): the name
// holds the old file or the new one at every instant, never none. (A table
// found under another spelling of its name may keep that spelling: Wine keeps
// it, and Windows programs ignore letter case.) A program that opens the
// table in between makes the move fail for a moment; it is tried again for a
// little while, and a move that still fails leaves the journal for the next
// run.

struct HeldFiles::Held {
  std::string canonical;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

HeldFiles::~HeldFiles() {
  for (Held* h : held_) {
    CloseHandle(h->handle);
    delete h;
  }
}

HeldFiles::Result HeldFiles::Hold(const std::string& path, int* error) {
  const HANDLE h =
      CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (IsNotFoundError(e)) return Result::kMissing;
    if (IsInUseError(e)) return Result::kInUse;
    *error = static_cast<int>(e);
    return Result::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    CloseHandle(h);
    return Result::kReadOnly;
  }
  held_.push_back(new Held{Canonical(path), h});
  return Result::kHeld;
}

void HeldFiles::Replace(const std::string& from, const std::string& to) {
  const std::string key = Canonical(to);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if ((*it)->canonical != key) continue;
    CloseHandle((*it)->handle);
    delete *it;
    held_.erase(it);
    break;
  }
  const std::wstring wide_from = Widen(from), wide_to = Widen(to);
  // A virus scanner or an indexer may open a file that was just let go.
  constexpr int kTries = 50;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD e = GetLastError();
    if (attempt == kTries || !(IsInUseError(e) || e == ERROR_ACCESS_DENIED)) {
      throw Error(OsErrorKind(static_cast<int>(e)),
                  "No se puede cambiar el nombre de " + from + " a " + to + ": " + OsErrorText(static_cast<int>(e)),
                  to);
    }
    Sleep(20);
  }
}

// --- Folders and names --------------------------------------------------------------

bool OsFileExists(const std::string& path) {
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool OsFolderExists(const std::string& path) {
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool OsEntryExists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool OsEntryExistsAsSpelt(const std::string& folder, std::string_view name) {
  std::wstring path = Widen(folder.empty() ? "." : folder);
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  const std::wstring wide_name = Widen(name);
  if (wide_name.find_first_of(L"*?") != std::wstring::npos) return false;
  path += wide_name;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return wide_name == entry.cFileName;
}

std::vector<std::string> OsListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = Widen(folder.empty() ? "." : folder);
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name(entry.cFileName);
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

bool OsMakeFolder(const std::string& path, int* error) {
  if (CreateDirectoryW(Widen(path).c_str(), nullptr)) return true;
  const DWORD e = GetLastError();
  if (e == ERROR_ALREADY_EXISTS && OsFolderExists(path)) return true;
  *error = static_cast<int>(e);
  return false;
}

bool OsRename(const std::string& from, const std::string& to, int* error) {
  if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *error = LastError();
  return false;
}

bool OsRemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }
bool OsRemoveFolder(const std::string& path) { return RemoveDirectoryW(Widen(path).c_str()) != 0; }

bool OsModificationTime(const std::string& path, long long* time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
  *time = static_cast<long long>((static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                 data.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool OsRemoveIfUnlocked(const std::string& path) {
  // Removed through this handle once the lock is taken (it goes when the
  // handle closes); links are not followed.
  const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  OVERLAPPED whole{};
  const bool removed =
      FileIdentity(h, &info) && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) &&
      MarkForDeletion(h, true);
  CloseHandle(h);
  return removed;
}

// Renames are written through (MOVEFILE_WRITE_THROUGH); a folder has nothing
// more to flush.
void OsSyncFolder(const std::string&) {}

unsigned long OsProcessId() { return GetCurrentProcessId(); }

std::tm OsLocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

char OsPathSeparator() { return '\\'; }
bool OsIsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool OsSameEntryName(std::string_view a, std::string_view b) {
  const std::wstring x = Widen(a), y = Widen(b);
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
         CSTR_EQUAL;
}

std::string OsEnvironmentVariable(const char* name) {
  const std::wstring wide_name = Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return "";
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.resize(n);  // n counts the terminator when the buffer was too small
  }
}

std::string OsDefaultWorkingFolder() { return "C:\\VTEMP"; }

std::string OsExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::string() : Narrow(path.substr(0, separator));
}

// The C runtime's own reading of the command line in UTF-16, the arguments a
// wmain program is given (msvcrt's __wgetmainargs; shell32's
// CommandLineToArgvW would load shell32 and user32 at every start).
struct CrtStartupInfo {
  int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards,
                              CrtStartupInfo* info);

std::vector<std::string> OsProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  CrtStartupInfo info{};
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) < 0 || !wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  return arguments;
}

}  // namespace tvs
