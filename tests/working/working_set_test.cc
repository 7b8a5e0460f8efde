#include "working/working_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "formats/dbf.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "os_file.h"
#include "support/temp_folder.h"
#include "support/test_system.h"
#include "working/copies.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

// The staging file a run (process 77) names for a table, and the journal it
// writes for some tables.
std::string Staging(const std::string& table) { return "." + table + ".DBF.77-0badcafe-0" + kStagingSuffix; }

std::string JournalOf(const std::vector<std::string>& tables) {
  std::string journal;
  for (const std::string& t : tables) journal += Staging(t) + "\t" + t + ".DBF\n";
  return journal + "END\n";
}

DbfTable OneRow(const std::string& name, const std::string& value) {
  DbfTable t(name, {CharField("COD", 10)});
  t.Append();
  t.SetText("COD", value);
  return t;
}

class WorkingSetTest : public ::testing::Test {
 protected:
  ~WorkingSetTest() override {
    SetWriteFaultForTesting(nullptr);
    SetFolderLockWaitForTesting(std::chrono::seconds(5));
  }

  void Put(const std::string& name, const std::string& bytes) const {
    testing::WriteFile(dir_ + "/" + name, bytes);
  }

  // Every file of the folder with its bytes, but the lock file (the first
  // run creates it, empty, and it stays) and the copies of replaced sets
  // (copies_test.cc).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != kLockFileName && e.path().filename() != kCopiesFolderName)
        files[e.path().filename().string()] = ReadFile(e.path().string());
    return files;
  }

  // Holds the folder as another converter would.
  FolderLock HoldFolder() const {
    FolderLock other;
    int error = 0;
    EXPECT_EQ(other.TryLock(dir_ + "/" + kLockFileName, &error), FolderLock::Result::kLocked) << OsErrorText(error);
    return other;
  }

  void Recover() const { RecoverWorkingSet(WorkingFolderLock(dir_)); }

  void Commit(const std::vector<DbfTable>& tables) const {
    std::vector<const DbfTable*> ptrs;
    for (const auto& t : tables) ptrs.push_back(&t);
    CommitWorkingSet(dir_, ptrs);
  }

  testing::TempFolder folder_;
  std::string dir_ = folder_.path();  // a test may move it deeper
};

TEST_F(WorkingSetTest, ReplacesTablesAndRemovesStaleIndexAndCaseVariants) {
  Put("ASIGNOMT.MDX", "old index");
  Put("asignomt.dbf", "old table under another letter case");
  Put("PROFT.DBF", "old");
  Put("OTHER.TXT", "not ours");
  const std::vector<DbfTable> tables = {OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG")};
  Commit(tables);

  const auto files = Snapshot();
  EXPECT_EQ(files.size(), 3u);
  // Windows replaces a table in one step, under the spelling it had (Wine
  // keeps it; Windows programs ignore letter case).
  auto bytes = [&files](const std::string& name) {
    for (const auto& [file, contents] : files)
      if (file == name || (test::RunsOnWindows() && EqualsIgnoringAsciiCase(file, name))) return contents;
    return std::string("(missing)");
  };
  EXPECT_EQ(bytes("ASIGNOMT.DBF"), EncodeDbf(tables[0]));
  EXPECT_EQ(bytes("PROFT.DBF"), EncodeDbf(tables[1]));
  EXPECT_EQ(bytes("OTHER.TXT"), "not ours");
  EXPECT_EQ(ReadFile(dir_ + "/" + kLockFileName), "");
}

TEST_F(WorkingSetTest, CreatesAMissingFolder) {
  dir_ += "/a/b/VTEMP";
  Commit({OneRow("PROFT", "JPG")});
  EXPECT_TRUE(FileExists(dir_ + "/PROFT.DBF"));
}

TEST_F(WorkingSetTest, AFailedWriteLeavesTheOldSetAndNoStagingFile) {
  Put("ASIGNOMT.DBF", "old 1");
  Put("PROFT.DBF", "old 2");
  const auto before = Snapshot();
  int writes = 0;
  // The second table's staging file fails, as on a full disk.
  SetWriteFaultForTesting([&](const std::string&) { return ++writes < 2; });
  EXPECT_THROW(Commit({OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG")}), Error);
  SetWriteFaultForTesting(nullptr);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(WorkingSetTest, ATableHeldByAnotherProgramFailsTheCommitAndChangesNothing) {
  Put("ASIGNOMT.DBF", EncodeDbf(OneRow("ASIGNOMT", "OLD")));
  Put("PROFT.DBF", EncodeDbf(OneRow("PROFT", "OLD")));
  const auto before = Snapshot();
  const OpenDbf held = OpenDbf::Open(dir_ + "/PROFT.DBF", OpenMode::kShared, "PROFT");
  try {
    Commit({OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG")});
    FAIL() << "the commit should fail";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("PROFT"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("en uso"), std::string::npos) << e.what();
    EXPECT_EQ(e.kind(), ErrorKind::kInUse);
    EXPECT_EQ(e.place(), dir_ + "/PROFT.DBF");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(WorkingSetTest, RecoveryCompletesACommitWhoseJournalIsWhole) {
  Put("ASIGNOMT.DBF", "new, already renamed");
  Put(Staging("PROFT"), "new, not yet renamed");
  Put("PROFT.DBF", "old");
  Put(kJournalName, JournalOf({"ASIGNOMT", "PROFT"}));
  Recover();
  const std::map<std::string, std::string> want = {{"ASIGNOMT.DBF", "new, already renamed"},
                                                    {"PROFT.DBF", "new, not yet renamed"}};
  EXPECT_EQ(Snapshot(), want);
}

TEST_F(WorkingSetTest, RecoveryDiscardsStagingFilesWithoutAJournal) {
  Put("PROFT.DBF", "old");
  Put(Staging("PROFT"), "new");
  Put(std::string(".") + kJournalName + ".tmp-123-1", "half a journal");
  Put("PROFT.DBF.tvs-old-77-0", "a table set aside by a run that died");
  Recover();
  const std::map<std::string, std::string> want = {{"PROFT.DBF", "old"}};
  EXPECT_EQ(Snapshot(), want);
}

// The recovery renames only what a commit of its own wrote in its journal:
// its staging files over working tables, bare names inside the folder. Any
// other journal, written by hand or damaged, stops the run before anything is
// renamed or removed, inside or outside the folder, and names the journal.
TEST_F(WorkingSetTest, AJournalTheCommitDidNotWriteIsRefusedAndNothingMoves) {
  const std::string outside = dir_;
  dir_ += "/VTEMP";
  fs::create_directory(dir_);
  testing::WriteFile(outside + "/precious.txt", "precious");
  testing::WriteFile(outside + "/outside.txt", "outside");
  const std::string s = Staging("PROFT"), d = Staging("DIASHORAST");
  const std::string cases[] = {
      "DIASHORAST.DBF\t../precious.txt\nEND\n",
      d + "\t../precious.txt\nEND\n",
      "../outside.txt\tPROFT.DBF\nEND\n",
      "..\\outside.txt\tPROFT.DBF\nEND\n",
      s + "\t..\\precious.txt\nEND\n",
      outside + "/outside.txt\tPROFT.DBF\nEND\n",
      s + "\t" + dir_ + "/PROFT.DBF\nEND\n",
      s + "\tC:PROFT.DBF\nEND\n",
      "C:" + s + "\tPROFT.DBF\nEND\n",
      s + "\tsub/PROFT.DBF\nEND\n",
      "PROFT.DBF\tDIASHORAST.DBF\nEND\n",         // a table over another
      s + "\tDIASHORAST.DBF\nEND\n",              // another table's staging file
      s + "\tOTRA.TXT\nEND\n",                    // not a working table
      s + "\tproft.dbf\nEND\n",                   // not as the commit spells it
      // The export's record, as the commit stages it, over another file of
      // the converter's, and named with a dot too many.
      s + "\tPROFT.DBF\n.transvelmar-export.77-0badcafe-0" + std::string(kStagingSuffix) + "\t" +
          kLockFileName + "\nEND\n",
      s + "\tPROFT.DBF\n..transvelmar-export.77-0badcafe-0" + std::string(kStagingSuffix) +
          "\t.transvelmar-export\nEND\n",
      ".PROFT.DBF.x" + std::string(kStagingSuffix) + "\tPROFT.DBF\nEND\n",
      ".PROFT.DBF." + std::string(kStagingSuffix) + "\tPROFT.DBF\nEND\n",
      s + "\tPROFT.DBF\n" + s + "\tPROFT.DBF\nEND\n",  // a table twice
      s + "\tPROFT.DBF\n.DIASHORAST.DBF.78-0-0" + std::string(kStagingSuffix) + "\tDIASHORAST.DBF\nEND\n",
      s + "\tPROFT.DBF\n",                         // no end mark
      s + "\tPROFT.DBF\nEND",
      s + "\tPROFT.DBF\nEND\n" + d + "\tDIASHORAST.DBF\n",  // more after it
      s + "\tPROFT.DBF\tDIASHORAST.DBF\nEND\n",
      s + "PROFT.DBF\nEND\n",
      "\tPROFT.DBF\nEND\n",
      "END\n",
      "",
      s + "\tPROFT.DBF\r\nEND\r\n",
      std::string(100000, 'x'),
  };
  for (const std::string& journal : cases) {
    SCOPED_TRACE(journal.substr(0, 200));
    for (const auto& name : testing::FileNames(dir_)) fs::remove(dir_ + "/" + name);
    Put("PROFT.DBF", "old");
    Put("DIASHORAST.DBF", "old");
    Put(s, "new");
    Put(d, "new");
    Put(kJournalName, journal);
    const auto before = Snapshot();
    const std::function<void()> runs[] = {[&] { Recover(); }, [&] { Commit({OneRow("PROFT", "NEW")}); }};
    for (const auto& run : runs) {
      try {
        run();
        ADD_FAILURE() << "the run did not fail";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << e.what();
        EXPECT_EQ(e.place(), dir_ + "/" + kJournalName);
        EXPECT_TRUE(std::string(e.what()).starts_with("El diario de cambios " + dir_ + "/" + kJournalName +
                                                      " no es de los que escribe el conversor"))
            << e.what();
      }
      EXPECT_EQ(Snapshot(), before);
      EXPECT_EQ(testing::FileNames(outside), (std::vector<std::string>{"VTEMP", "outside.txt", "precious.txt"}));
      EXPECT_EQ(testing::ReadBytes(outside + "/precious.txt"), "precious");
      EXPECT_EQ(testing::ReadBytes(outside + "/outside.txt"), "outside");
    }
  }
}

// A table marked read-only is not replaced, whoever runs (root too): the
// commit, and the recovery, stop before the first rename with a message
// naming it, and leave no file of their own behind.
TEST_F(WorkingSetTest, AReadOnlyTableStopsTheCommitBeforeAnythingChanges) {
  Put("ASIGNOMT.DBF", "old 1");
  Put("PROFT.DBF", "old 2");
  fs::permissions(test::Utf8Path(dir_ + "/PROFT.DBF"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  const auto before = Snapshot();
  const std::string journaled = JournalOf({"ASIGNOMT", "PROFT"});
  const std::function<void()> runs[] = {
      [&] { Commit({OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG")}); },
      [&] {
        Put(Staging("ASIGNOMT"), "new 1");
        Put(Staging("PROFT"), "new 2");
        Put(kJournalName, journaled);
        Recover();
      }};
  for (const auto& run : runs) {
    try {
      run();
      ADD_FAILURE() << "the run did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kInputOutput);
      EXPECT_EQ(e.place(), dir_ + "/PROFT.DBF");
      EXPECT_NE(std::string(e.what()).find("La tabla PROFT (" + dir_ + "/PROFT.DBF) es de solo lectura"),
                std::string::npos)
          << e.what();
    }
  }
  // The recovery keeps its journal and staging files for the next run.
  auto want = before;
  want[Staging("ASIGNOMT")] = "new 1";
  want[Staging("PROFT")] = "new 2";
  want[kJournalName] = journaled;
  EXPECT_EQ(Snapshot(), want);
}

// Another converter holds the folder, in the middle of its own commit: this
// run waits, then fails naming the folder, and touches none of its files.
TEST_F(WorkingSetTest, AFolderHeldByAnotherConverterFailsTheRunAndChangesNothing) {
  Put("PROFT.DBF", EncodeDbf(OneRow("PROFT", "OLD")));
  Put(std::string(".PROFT.DBF.77-0-0") + kStagingSuffix, "the other run's table");
  Put(kJournalName, std::string(".PROFT.DBF.77-0-0") + kStagingSuffix + "\tPROFT.DBF\nEND\n");
  const auto before = Snapshot();
  const FolderLock other = HoldFolder();
  SetFolderLockWaitForTesting(std::chrono::milliseconds(150));

  const std::function<void()> runs[] = {[&] { Commit({OneRow("PROFT", "NEW")}); }, [&] { Recover(); }};
  for (const auto& run : runs) {
    const auto start = std::chrono::steady_clock::now();
    try {
      run();
      ADD_FAILURE() << "the run did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "La carpeta de trabajo " + dir_ +
                                           " está en uso por otro proceso de conversión; espere a que termine "
                                           "y repita la operación");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << "it did not wait";
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(WorkingSetTest, ARunWaitsForAConverterThatLetsGo) {
  Put("PROFT.DBF", "old");
  FolderLock other = HoldFolder();
  std::thread release([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.Release();
  });
  const std::vector<DbfTable> tables = {OneRow("PROFT", "NEW")};
  EXPECT_NO_THROW(Commit(tables));
  release.join();
  const std::map<std::string, std::string> want = {{"PROFT.DBF", EncodeDbf(tables[0])}};
  EXPECT_EQ(Snapshot(), want);
}

// Staging files are the run's own: two runs in one process name theirs apart.
TEST_F(WorkingSetTest, StagingNamesDifferFromRunToRun) {
  std::vector<std::string> seen;
  SetWriteFaultForTesting([&](const std::string& path) {
    if (path.ends_with(kStagingSuffix)) seen.push_back(path);
    return true;
  });
  Commit({OneRow("PROFT", "1")});
  Commit({OneRow("PROFT", "2")});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], seen[1]);
}

// Something outside the converters removes a staging file after it was
// written: the commit fails and the old set stays whole.
TEST_F(WorkingSetTest, AStagingFileThatVanishesFailsTheCommit) {
  Put("ASIGNOMT.DBF", "old 1");
  Put("PROFT.DBF", "old 2");
  const auto before = Snapshot();
  // The journal is written last: by then the staging files are there.
  SetWriteFaultForTesting([&](const std::string& path) {
    if (path.find(kJournalName) != std::string::npos) {
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().starts_with(".PROFT.DBF")) fs::remove(e.path());
    }
    return true;
  });
  try {
    Commit({OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG")});
    ADD_FAILURE() << "the commit did not fail";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("de la tabla PROFT ha desaparecido"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(WorkingSetTest, RecoveryStopsBeforeAnyRenameWhenATableIsHeld) {
  Put("ASIGNOMT.DBF", EncodeDbf(OneRow("ASIGNOMT", "OLD")));
  Put("PROFT.DBF", EncodeDbf(OneRow("PROFT", "OLD")));
  Put(Staging("ASIGNOMT"), "new 1");
  Put(Staging("PROFT"), "new 2");
  Put(kJournalName, JournalOf({"ASIGNOMT", "PROFT"}));
  const auto before = Snapshot();
  {
    const OpenDbf held = OpenDbf::Open(dir_ + "/PROFT.DBF", OpenMode::kShared, "PROFT");
    try {
      Recover();
      ADD_FAILURE() << "the recovery did not fail";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("La tabla PROFT"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("en uso por otro programa"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(), before);
  }
  Recover();  // let go, the next run completes it
  const std::map<std::string, std::string> want = {{"ASIGNOMT.DBF", "new 1"}, {"PROFT.DBF", "new 2"}};
  EXPECT_EQ(Snapshot(), want);
}

}  // namespace
}  // namespace tvs
