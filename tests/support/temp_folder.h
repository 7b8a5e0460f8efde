// Test fixtures shared by every test program: a scratch folder that cleans up
// after itself, whole-file reads and writes, and running a shell command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvs::testing {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes. Fails the test (and throws) when it cannot be
// created.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path()/name.
  std::string File(std::string_view name) const;
  // Writes `bytes` to File(name), replacing it, and gives that path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The bytes of File(name); "" when it cannot be read.
  std::string Read(std::string_view name) const;
  // The names of its entries, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// Writes `bytes` to `path`, replacing it; fails the test when it cannot.
void WriteFile(const std::string& path, std::string_view bytes);
// The bytes of `path`; "" when it cannot be read.
std::string ReadBytes(const std::string& path);
// The names of the entries of `folder`, sorted.
std::vector<std::string> FileNames(const std::string& folder);

// Runs `command` with /bin/sh; its exit status (-1 when it did not exit) and
// what it wrote to standard output and, unless the command redirects it, to
// standard error.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::string& command);

}  // namespace tvs::testing
