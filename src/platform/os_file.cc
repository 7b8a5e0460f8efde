// The parts of OsFile that are the same on every system: moving the handle
// and reading a whole file through Read and Size. The rest is in the folder
// of each system (posix/, win32/).
#include "os_file.h"

#include <utility>

namespace tvs {

OsFile::OsFile(OsFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      error_(other.error_),
      not_found_(other.not_found_),
      in_use_(other.in_use_) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    OsFile closing(std::move(*this));  // this file's handle, closed on leaving
    handle_ = std::exchange(other.handle_, -1);
    error_ = other.error_;
    not_found_ = other.not_found_;
    in_use_ = other.in_use_;
  }
  return *this;
}

bool OsFile::ReadToEnd(std::string* bytes) {
  if (const uint64_t size = Size(); size > 0) bytes->reserve(bytes->size() + size);
  char buffer[1 << 16];
  for (;;) {
    const long n = Read(buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) return false;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace tvs
