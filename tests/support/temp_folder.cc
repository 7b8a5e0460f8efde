/*
 * Implements the scratch folder and the whole-file helpers on top of the test-system layer. The
 * constructor creates the folder and the destructor removes it with everything inside. File only
 * joins names, and Write, Read and Entries pass that joined path on to the free functions. Paths
 * go through Utf8Path, so non-ASCII names reach the system intact.
 */
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/test_system.h"

namespace tvs::testing {

TempFolder::TempFolder() {
  try {
    path_ = test::MakeScratchFolder("tvs-test");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot create a scratch folder: " << e.what();
    // The rethrow means the object is never constructed, so no destructor runs on an empty path.
    throw;
  }
}

TempFolder::~TempFolder() { test::RemoveScratchFolder(path_); }

std::string TempFolder::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = File(name);
  WriteFile(path, bytes);
  return path;
}

std::string TempFolder::Read(std::string_view name) const { return ReadBytes(File(name)); }

std::vector<std::string> TempFolder::Entries() const { return FileNames(path_); }

void WriteFile(const std::string& path, std::string_view bytes) {
  // trunc replaces an existing file instead of writing over its first bytes.
  std::ofstream out(test::Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state also shows a failed open, so an unwritable path fails the test here.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // directory_iterator gives no set order, so sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(test::Utf8Path(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

CommandResult RunCommand(const std::string& command) {
  // The parentheses group the whole command, so the error redirection that the lower layer appends
  // covers all of it.
  const test::CommandResult result = test::RunCommand("(" + command + ")");
  return {result.status, result.output};
}

}  // namespace tvs::testing
