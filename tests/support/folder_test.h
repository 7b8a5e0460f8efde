// A test over a scratch folder of its own: short ways to put, read and list
// its files, and no write fault left behind for the next test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/error_of.h"
#include "support/temp_folder.h"

namespace tvs::testing {

// Clears the write fault (SetWriteFaultForTesting) when it goes: for a test
// that sets one, however it ends.
struct ClearWriteFaultAtEnd {
  ClearWriteFaultAtEnd() = default;
  ClearWriteFaultAtEnd(const ClearWriteFaultAtEnd&) = delete;
  ClearWriteFaultAtEnd& operator=(const ClearWriteFaultAtEnd&) = delete;
  ~ClearWriteFaultAtEnd() { SetWriteFaultForTesting(nullptr); }
};

class FolderTest : public ::testing::Test {
 protected:
  ~FolderTest() override { SetWriteFaultForTesting(nullptr); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const { WriteFile(Path(name), bytes); }
  std::string Get(const std::string& name) const { return ReadBytes(Path(name)); }
  // The names in the folder, sorted.
  std::vector<std::string> Entries() const { return FileNames(dir_); }
  // The message of the Error `f` throws; "" when it throws none.
  template <typename F>
  static std::string ErrorOf(F f) {
    return ErrorMessageOf(f);
  }

  TempFolder folder_;
  std::string dir_ = folder_.path();
};

}  // namespace tvs::testing
