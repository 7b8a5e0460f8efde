// The folder lock's file as a user's file manager sees it.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "os_file.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/wide.h"
#endif

namespace tvs {
namespace {

// The name has no leading dot here: on Windows the file must be hidden by
// its attribute, whatever its name (Wine also reports dot-files as hidden).
TEST(FolderLockTest, TheLockFileItCreatesIsHiddenOnWindows) {
  testing::TempFolder temp;
  const std::string path = temp.File("cerrojo");
  FolderLock lock;
  int error = 0;
  ASSERT_EQ(lock.TryLock(path, &error), FolderLock::Result::kLocked) << OsErrorText(error);
  EXPECT_EQ(temp.Entries(), std::vector<std::string>{"cerrojo"});
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
  // Taken again after a release, the hidden file opens and locks as before.
  lock.Release();
  ASSERT_EQ(lock.TryLock(path, &error), FolderLock::Result::kLocked) << OsErrorText(error);
#endif
}

}  // namespace
}  // namespace tvs
