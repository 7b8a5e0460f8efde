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
  // Read straight into the string, as far as the file's size goes (a table
  // of a district is tens of megabytes: no copy through a buffer), then in
  // chunks for whatever is beyond it.
  if (const uint64_t size = Size(); size > 0) {
    const size_t start = bytes->size();
    bytes->resize(start + size);
    size_t filled = 0;
    while (filled < size) {
      const long n = Read(bytes->data() + start + filled, size - filled);
      if (n < 0) {
        bytes->resize(start + filled);
        return false;
      }
      if (n == 0) break;
      filled += static_cast<size_t>(n);
    }
    bytes->resize(start + filled);
    if (filled < size) return true;
  }
  char buffer[1 << 16];
  for (;;) {
    const long n = Read(buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) return false;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace tvs
