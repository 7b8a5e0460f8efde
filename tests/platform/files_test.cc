/*
 * Exercises the file helpers in a fresh folder that FolderTest gives each test, through its Put,
 * Get, Path and Entries helpers. The cases cover how existence checks treat links, how paths are
 * joined and split on each system, case-insensitive lookup, durable and atomic writes, the
 * write-fault hook, and the Spanish error messages with their kind and place. Several checks
 * branch on test::RunsOnWindows, because letter case, separators, links and POSIX permissions
 * differ there.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "os_file.h"
#include "support/error_of.h"
#include "support/folder_test.h"
#include "support/test_system.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::FolderTest {};

// Links are followed: a link to a file counts as a file and a link to a folder as a folder, while
// a dangling link counts as neither, the same as a missing name.
TEST_F(FilesTest, ExistenceTellsFilesFromFolders) {
  Put("file", "x");
  fs::create_directory(Path("folder"));
  // Links are a Linux matter here (Windows makes them for administrators only).
  const bool links = !test::RunsOnWindows();
  if (links) {
    fs::create_symlink(Path("file"), Path("link-to-file"));
    fs::create_symlink(Path("folder"), Path("link-to-folder"));
    fs::create_symlink(Path("missing"), Path("dangling"));
  }
  struct Case {
    const char* name;
    bool file, folder;
    bool link;
  };
  const Case cases[] = {{"file", true, false, false},         {"folder", false, true, false},
                        {"link-to-file", true, false, true},  {"link-to-folder", false, true, true},
                        {"dangling", false, false, true},     {"missing", false, false, false}};
  for (const Case& c : cases) {
    // Link cases are skipped on Windows, where no links were made, so only the first two and the
    // last case run there.
    if (c.link && !links) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(Path(c.name)), c.file);
    EXPECT_EQ(FolderExists(Path(c.name)), c.folder);
  }
}

// Exactly one separator joins the parts whether the folder ends with one or the name starts with
// one, for example "/a/b/" plus "/T.DBF" gives "/a/b/T.DBF". The root "/" is not doubled, and an
// empty folder returns the name unchanged.
TEST_F(FilesTest, JoinPathAddsOneSeparator) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/a/b", "T.DBF", "/a/b/T.DBF"}, {"/a/b/", "T.DBF", "/a/b/T.DBF"}, {"/a/b", "/T.DBF", "/a/b/T.DBF"},
      {"/", "T.DBF", "/T.DBF"},        {"", "x", "x"}};
  for (const auto& [folder, name, want] : cases) EXPECT_EQ(JoinPath(folder, name), want);
  EXPECT_EQ(JoinPath("rel", "x"), std::string("rel") + OsPathSeparator() + "x") << "the system's separator";
}

TEST_F(FilesTest, WindowsPathsKeepTheirBackslashes) {
  if (!test::RunsOnWindows()) GTEST_SKIP() << "rutas de Windows";
  // A folder written with forward slashes keeps them, and FolderOf of a file at a drive root keeps
  // the trailing backslash ("C:\\"). With mixed separators the split falls at whichever one comes
  // last.
  const std::tuple<std::string, std::string, std::string> joined[] = {
      {"C:\\VTEMP", "T.DBF", "C:\\VTEMP\\T.DBF"}, {"C:\\", "T.DBF", "C:\\T.DBF"},
      {"C:\\VTEMP\\", "\\T.DBF", "C:\\VTEMP\\T.DBF"}, {"C:/VTEMP", "T.DBF", "C:/VTEMP/T.DBF"}};
  for (const auto& [folder, name, want] : joined) EXPECT_EQ(JoinPath(folder, name), want);
  const std::pair<std::string, std::string> folders[] = {
      {"C:\\VTEMP\\T.DBF", "C:\\VTEMP"}, {"C:\\T.DBF", "C:\\"}, {"C:/a\\b/T.DBF", "C:/a\\b"}};
  for (const auto& [path, want] : folders) EXPECT_EQ(FolderOf(path), want) << path;
  EXPECT_EQ(BaseNameOf("C:\\VTEMP\\sauce\\A.xml"), "A.xml");

  // A folder named with backslashes and an accent, made and found.
  std::string folder = dir_;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  folder += "\\Ni\xC3\xB1os\\VTEMP";
  int error = 0;
  ASSERT_TRUE(CreateFolders(folder, &error)) << error;
  WriteFileAtomically(JoinPath(folder, "proft.dbf"), "x");
  // The result is the folder as given, with backslashes, joined to the spelling stored on disk.
  EXPECT_EQ(FindIgnoringCase(folder, "PROFT.DBF"), folder + "\\proft.dbf");
  EXPECT_EQ(ReadFile(folder + "\\PROFT.DBF"), "x") << "Windows ignores letter case";
  EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"proft.dbf"});
}

TEST_F(FilesTest, FindIgnoringCaseFindsAnySpellingAndPrefersTheExactOne) {
  Put("asignomt.dbf", "lower");
  Put("Proft.DBF", "mixed");
  fs::create_directory(Path("Sub"));
  // Only whole names match, so "ASIGNOMT" without its extension finds nothing. Folders are found
  // as well ("sub" finds "Sub"), an empty name gives "", and a hit returns the full path with the
  // stored spelling.
  const std::pair<std::string, std::string> cases[] = {
      {"ASIGNOMT.DBF", "asignomt.dbf"}, {"asignomt.dbf", "asignomt.dbf"}, {"PROFT.dbf", "Proft.DBF"},
      {"sub", "Sub"},                   {"AULAT.DBF", ""},                {"ASIGNOMT", ""},
      {"", ""}};
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindIgnoringCase(dir_, name), want.empty() ? "" : Path(want));
  }

  // On Linux this makes a second file beside "asignomt.dbf", while on Windows it overwrites the
  // one already there.
  Put("ASIGNOMT.DBF", "upper");
  if (test::RunsOnWindows()) {
    // One file whatever the spelling: the write went to the one there was.
    EXPECT_EQ(Get("asignomt.dbf"), "upper");
    EXPECT_EQ(FindIgnoringCase(dir_, "ASIGNOMT.DBF"), Path("asignomt.dbf"));
    EXPECT_EQ(FindIgnoringCase(Path("missing"), "ASIGNOMT.DBF"), "");
    return;
  }
  // An exact spelling wins. Otherwise the smallest name in byte order is chosen: "ASIGNOMT.DBF"
  // sorts before "asignomt.dbf" because ASCII capitals come before small letters.
  EXPECT_EQ(FindIgnoringCase(dir_, "ASIGNOMT.DBF"), Path("ASIGNOMT.DBF"));
  EXPECT_EQ(FindIgnoringCase(dir_, "asignomt.dbf"), Path("asignomt.dbf"));
  EXPECT_EQ(FindIgnoringCase(dir_, "Asignomt.Dbf"), Path("ASIGNOMT.DBF")) << "smallest spelling in byte order";
  EXPECT_EQ(FindIgnoringCase(Path("missing"), "ASIGNOMT.DBF"), "");
}

TEST_F(FilesTest, FindIgnoringCaseFoldsOnlyAsciiLetters) {
  Put("\xC3\xB1" "a.dbf", "x");  // "ña.dbf" in UTF-8
  // The ASCII 'A' after the accented letter still folds to 'a'. The two-byte ñ (C3 B1) and Ñ (C3
  // 91) are compared as plain bytes.
  EXPECT_EQ(FindIgnoringCase(dir_, "\xC3\xB1" "A.DBF"), Path("\xC3\xB1" "a.dbf"));
  EXPECT_EQ(FindIgnoringCase(dir_, "\xC3\x91" "A.DBF"), "") << "Ñ is not ñ for a file name";
}

TEST_F(FilesTest, WriteFileDurablyWritesAndReplaces) {
  // Each byte is 0x1A, and the file is 3 << 20 = 3145728 bytes long. Reading it back must return
  // every byte.
  const std::string big(3 << 20, '\x1A');
  WriteFileDurably(Path("t"), "first, longer");
  // The shorter second write must not leave the tail of "first, longer" behind it.
  WriteFileDurably(Path("t"), "second");
  EXPECT_EQ(Get("t"), "second");
  WriteFileDurably(Path("big"), big);
  EXPECT_EQ(ReadFile(Path("big")), big);
  EXPECT_EQ(ErrorOf([&] { WriteFileDurably(Path("no/such/t"), "x"); }),
            "No se puede escribir el archivo " + Path("no/such/t") + ": no existe el archivo o la carpeta");
}

TEST_F(FilesTest, WriteFileAtomicallyReplacesWithoutLeavingTemporaries) {
  Put("T.DBF", "old");
  WriteFileAtomically(Path("T.DBF"), "new contents");
  EXPECT_EQ(Get("T.DBF"), "new contents");
  // Empty content still creates the file, and the listing shows that no temporary is left beside
  // either target.
  WriteFileAtomically(Path("NEW.DBF"), "");
  EXPECT_EQ(Get("NEW.DBF"), "");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"NEW.DBF", "T.DBF"}));
}

TEST_F(FilesTest, WriteFileAtomicallyKeepsPermissionsOfTheReplacedFile) {
  if (test::RunsOnWindows()) GTEST_SKIP() << "permisos POSIX";
  Put("T.DBF", "old");
  chmod(Path("T.DBF").c_str(), 0640);
  WriteFileAtomically(Path("T.DBF"), "new");
  struct stat st {};
  ASSERT_EQ(stat(Path("T.DBF").c_str(), &st), 0);
  // The mask 07777 keeps the permission bits, including setuid, setgid and sticky, so the file
  // type does not affect the comparison.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A writer killed before its rename leaves its temporary; the next write of
// the same file removes it. A temporary whose writer is still at work (it
// holds it locked) stays, and so does everything not a temporary of that file.
TEST_F(FilesTest, WriteFileAtomicallyRemovesOnlyAbandonedTemporariesOfItsFile) {
  // Only names of the exact form ".DOC.XML.tmp-<number>-<number>" count as temporaries of DOC.XML.
  // The other names differ by a missing second number, a non-numeric field, an extra suffix,
  // another target file, or no leading dot.
  const std::vector<std::string> abandoned = {".DOC.XML.tmp-999999-0", ".DOC.XML.tmp-1-12"};
  const std::vector<std::string> others = {".DOC.XML.tmp-1", ".DOC.XML.tmp-x-1", ".DOC.XML.tmp-1-1.bak",
                                           ".OTHER.XML.tmp-999999-0", "DOC.XML.tmp-999999-0"};
  for (const auto& name : abandoned) Put(name, "left by a killed writer");
  for (const auto& name : others) Put(name, "not a temporary of DOC.XML");
  auto is = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // The live writer stays open for the whole test. Its temporary is found as the one entry that is
  // in neither list.
  AtomicFileWriter live(Path("DOC.XML"));
  live.Write("the live writer's");
  std::string live_temporary;
  for (const auto& name : Entries())
    if (!is(abandoned, name) && !is(others, name)) live_temporary = name;
  ASSERT_TRUE(live_temporary.starts_with(".DOC.XML.tmp-")) << live_temporary;

  // This write removes both abandoned temporaries but leaves the live writer's temporary and every
  // name in others.
  WriteFileAtomically(Path("DOC.XML"), "the next writer's");
  EXPECT_EQ(Get("DOC.XML"), "the next writer's");
  std::vector<std::string> want = others;
  want.push_back("DOC.XML");
  want.push_back(live_temporary);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Entries(), want);

  // A commit made later still replaces the newer content, so the last rename wins. It also removes
  // the live temporary.
  live.Commit();
  EXPECT_EQ(Get("DOC.XML"), "the live writer's");
  want.erase(std::find(want.begin(), want.end(), live_temporary));
  EXPECT_EQ(Entries(), want);
}

TEST_F(FilesTest, RefusedWritesFailAsAFullDiskAndChangeNothing) {
  Put("T.DBF", "old");
  std::vector<std::string> asked;
  // The hook is called with each target path, and a false return refuses the write. The list asked
  // records those calls.
  SetWriteFaultForTesting([&](const std::string& path) {
    asked.push_back(path);
    return path != Path("T.DBF");
  });
  const std::string full = "No queda espacio en el disco para escribir el archivo " + Path("T.DBF");
  // Both the atomic and the durable write report a full disk for a refused path, keep the old
  // content, and create no temporary.
  EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(Path("T.DBF"), "new"); }), full);
  EXPECT_EQ(ErrorOf([&] { WriteFileDurably(Path("T.DBF"), "new"); }), full);
  EXPECT_EQ(Get("T.DBF"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"T.DBF"}) << "no temporary left behind";

  WriteFileAtomically(Path("OTHER"), "fine");
  EXPECT_EQ(Get("OTHER"), "fine");
  // One hook call per write: T.DBF once for each refused write, then OTHER.
  EXPECT_EQ(asked, (std::vector<std::string>{Path("T.DBF"), Path("T.DBF"), Path("OTHER")}));
  // testing::ErrorOf returns the thrown error object, so its kind and place can be checked as well
  // as its text.
  const auto e = testing::ErrorOf([&] { WriteFileAtomically(Path("T.DBF"), "new"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind(), ErrorKind::kNoSpace);
  EXPECT_EQ(e->place(), Path("T.DBF"));

  SetWriteFaultForTesting(nullptr);
  WriteFileAtomically(Path("T.DBF"), "new");
  EXPECT_EQ(Get("T.DBF"), "new");
}

TEST_F(FilesTest, FailedRenameRemovesTheTemporary) {
  // A folder (not empty) at the target: the data is written, the rename fails.
  fs::create_directory(Path("T.DBF"));
  Put("T.DBF/inside", "x");
  // Only the message prefix is fixed, since the system's reason for the failed rename may vary.
  // rfind with start 0 equal to 0 means the message begins with that prefix.
  const std::string message = ErrorOf([&] { WriteFileAtomically(Path("T.DBF"), "new"); });
  EXPECT_EQ(message.rfind("No se puede escribir el archivo " + Path("T.DBF") + ": ", 0), 0u) << message;
  EXPECT_EQ(Entries(), std::vector<std::string>{"T.DBF"});
  EXPECT_TRUE(FolderExists(Path("T.DBF")));
  const auto e = testing::ErrorOf([&] { WriteFileAtomically(Path("T.DBF"), "new"); });
  ASSERT_TRUE(e);
  // A failed rename is reported as an input/output error, not as a missing file.
  EXPECT_EQ(e->kind(), ErrorKind::kInputOutput);
  EXPECT_EQ(e->place(), Path("T.DBF"));
}

TEST_F(FilesTest, RenameRemoveAndReadReportTheirPaths) {
  Put("a", "bytes");
  RenameFile(Path("a"), Path("b"));
  EXPECT_EQ(Get("b"), "bytes");
  // The rename error names both the source and the destination path.
  EXPECT_EQ(ErrorOf([&] { RenameFile(Path("a"), Path("c")); }),
            "No se puede cambiar el nombre de " + Path("a") + " a " + Path("c") +
                ": no existe el archivo o la carpeta");
  EXPECT_EQ(ErrorOf([&] { ReadFile(Path("a")); }),
            "No se puede leer el archivo " + Path("a") + ": no existe el archivo o la carpeta");
  const auto missing = testing::ErrorOf([&] { ReadFile(Path("a")); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind(), ErrorKind::kNotFound);
  EXPECT_EQ(missing->place(), Path("a"));
  EXPECT_EQ(ReadFile(Path("b")), "bytes");
  // Removing a file that exists throws nothing and deletes it. Removing it again, or syncing a
  // missing folder, also throws nothing.
  EXPECT_EQ(ErrorOf([&] { RemoveFileQuietly(Path("b")); }), "");
  EXPECT_FALSE(FileExists(Path("b")));
  EXPECT_EQ(ErrorOf([&] {
              RemoveFileQuietly(Path("b"));
              SyncFolder(dir_);
              SyncFolder(Path("missing"));
            }),
            "")
      << "quiet helpers stay quiet";
}

}  // namespace
}  // namespace tvs
