// The copy of the replaced set: made by the commit, with the commit, and
// completed or discarded with it by the recovery.
#include "working/copies.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "formats/dbf.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "working/working_set.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

// Builds a one-row table with a single 10-character COD field; tests pass a different value per
// commit so each commit's bytes can be told apart in the copies.
DbfTable OneRow(const std::string& name, const std::string& value) {
  DbfTable t(name, {CharField("COD", 10)});
  t.Append();
  t.SetText("COD", value);
  return t;
}

// 13/12/2026 12:30:00 local time, plus `seconds`.
std::time_t At(int seconds) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 13;
  t.tm_hour = 12;
  t.tm_min = 30;
  t.tm_sec = seconds;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Replaces the copy clock with now_, so every stamp a commit or restore makes follows whatever
// now_ holds at that moment; the destructor puts back the real clock and removes any write fault
// so no hook outlives its test.
class CopiesTest : public ::testing::Test {
 protected:
  // The lambda reads now_ through this when called, not when installed, so assigning now_ between
  // commits changes the next stamp.
  CopiesTest() { SetCopyClockForTesting([this] { return now_; }); }
  ~CopiesTest() override {
    SetCopyClockForTesting(nullptr);
    SetWriteFaultForTesting(nullptr);
  }

  // Writes a file of the folder, making the folders on its way.
  void Put(const std::string& name, const std::string& bytes) const {
    // Creating the parent folders first lets tests place files inside copias/ or a copy's staging
    // folder directly.
    const std::string path = JoinPath(dir_, name);
    int error = 0;
    ASSERT_TRUE(CreateFolders(FolderOf(path), &error)) << path;
    testing::WriteFile(path, bytes);
  }

  // With `record_export`, as the export commits: its record enters too.
  std::string Commit(const std::vector<DbfTable>& tables, bool record_export = false) const {
    // Without record_export the plain folder overload is used; with it the folder is locked for
    // commit first and the export's record is written in the same commit. Either way the returned
    // string is what the tests treat as the copy's stamp.
    std::vector<const DbfTable*> ptrs;
    for (const auto& t : tables) ptrs.push_back(&t);
    return record_export ? CommitWorkingSet(LockWorkingFolderForCommit(dir_), ptrs, true) : CommitWorkingSet(dir_, ptrs);
  }

  // The files of a folder with their bytes (its folders left out).
  static std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : testing::FileNames(folder))
      if (FileExists(JoinPath(folder, name))) files[name] = ReadFile(JoinPath(folder, name));
    return files;
  }

  // Lists the raw names inside copias/, staging folders included, unlike ListCopies, so tests can
  // see that no staging folder is left behind.
  std::vector<std::string> CopiesEntries() const { return testing::FileNames(CopiesFolder(dir_)); }

  // folder_ is declared before dir_ so it is constructed first and dir_ can take its path; the
  // recovery tests later point dir_ at fresh folders of their own.
  testing::TempFolder folder_;
  std::string dir_ = folder_.path();
  std::time_t now_ = At(0);
};

// Only the set's tables that existed are copied: asignomt.dbf comes back as ASIGNOMT.DBF, AULAT
// had no old file, and OTHER.TXT is no table of the set.
TEST_F(CopiesTest, TheReplacedTablesAreKeptByteForByteUnderTheirOwnNames) {
  Put("PROFT.DBF", "old teachers, as Tavoleno left them");
  Put("asignomt.dbf", "old subjects, stored in small letters");
  Put("OTHER.TXT", "not a table of the set");
  const std::vector<DbfTable> tables = {OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG"), OneRow("AULAT", "A1")};
  Commit(tables);

  ASSERT_EQ(ListCopies(dir_), std::vector<std::string>{"20261213-123000"});
  const std::map<std::string, std::string> want = {{"ASIGNOMT.DBF", "old subjects, stored in small letters"},
                                                    {"PROFT.DBF", "old teachers, as Tavoleno left them"}};
  EXPECT_EQ(Files(CopyFolder(dir_, "20261213-123000")), want);
  EXPECT_EQ(ReadFile(JoinPath(dir_, "PROFT.DBF")), EncodeDbf(tables[1]));
  EXPECT_EQ(CopiesEntries(), std::vector<std::string>{"20261213-123000"});  // no staging folder left
}

TEST_F(CopiesTest, AFolderWithoutASetMakesNoCopy) {
  Put("OTHER.TXT", "not a table of the set");
  Commit({OneRow("PROFT", "JPG")});
  EXPECT_FALSE(FolderExists(CopiesFolder(dir_)));
}

// All three commits run at At(0), so the second and third stamps get the suffixes -02 and -03;
// each copy holds what the previous commit had written.
TEST_F(CopiesTest, TwoCopiesInOneSecondGetNamesOfTheirOwn) {
  Put("PROFT.DBF", "first");
  const std::vector<DbfTable> second = {OneRow("PROFT", "2")};
  Commit({OneRow("PROFT", "1")});
  const std::string after_first = ReadFile(JoinPath(dir_, "PROFT.DBF"));
  Commit(second);
  Commit({OneRow("PROFT", "3")});
  const std::vector<std::string> want = {"20261213-123000", "20261213-123000-02", "20261213-123000-03"};
  ASSERT_EQ(ListCopies(dir_), want);
  EXPECT_EQ(ReadFile(JoinPath(CopyFolder(dir_, want[0]), "PROFT.DBF")), "first");
  EXPECT_EQ(ReadFile(JoinPath(CopyFolder(dir_, want[1]), "PROFT.DBF")), after_first);
  EXPECT_EQ(ReadFile(JoinPath(CopyFolder(dir_, want[2]), "PROFT.DBF")), EncodeDbf(second[0]));
}

// Thirteen commits make thirteen copies, at seconds 0 to 11 and 59; keeping ten drops those at 0,
// 1 and 2, so the oldest kept is 123003, which holds the table written by the commit at second 2.
TEST_F(CopiesTest, TheTenNewestAreKeptAndNothingElseInCopiasIsTouched) {
  Put("PROFT.DBF", "old");
  for (int i = 0; i < 12; ++i) {
    now_ = At(i);
    Commit({OneRow("PROFT", std::to_string(i))});
  }
  // Added only after the twelve commits, so the thirteenth commit's pruning must leave these
  // non-stamp entries alone.
  Put("copias/mis notas.txt", "the user's own file");
  Put("copias/20200101-000000-x/PROFT.DBF", "a folder whose name is not a copy's");
  now_ = At(59);
  Commit({OneRow("PROFT", "last")});

  const auto copies = ListCopies(dir_);
  ASSERT_EQ(copies.size(), kCopiesKept);
  EXPECT_EQ(copies.front(), "20261213-123003");
  EXPECT_EQ(copies.back(), "20261213-123059");
  EXPECT_EQ(ReadFile(JoinPath(CopyFolder(dir_, copies.front()), "PROFT.DBF")), EncodeDbf(OneRow("PROFT", "2")));
  EXPECT_EQ(ReadFile(JoinPath(CopiesFolder(dir_), "mis notas.txt")), "the user's own file");
  EXPECT_TRUE(FolderExists(JoinPath(CopiesFolder(dir_), "20200101-000000-x")));
}

TEST_F(CopiesTest, AFailedCommitLeavesTheOldSetAndNoCopy) {
  Put("ASIGNOMT.DBF", "old 1");
  Put("PROFT.DBF", "old 2");
  Put(kExportRecordName, "COPIA\t\n");
  // The faults: a table's staging file, the copy's file, the export's
  // record, the journal.
  const std::string faults[] = {".PROFT.DBF.", "copias", std::string(kExportRecordName) + ".", kJournalName};
  for (const std::string& fault : faults) {
    // Returning true allows the write; a path containing the fault's text is refused.
    SetWriteFaultForTesting([&](const std::string& path) { return path.find(fault) == std::string::npos; });
    EXPECT_THROW(Commit({OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG")}, true), Error) << fault;
    SetWriteFaultForTesting(nullptr);
    EXPECT_EQ(ReadFile(JoinPath(dir_, "ASIGNOMT.DBF")), "old 1") << fault;
    EXPECT_EQ(ReadFile(JoinPath(dir_, "PROFT.DBF")), "old 2") << fault;
    EXPECT_EQ(ReadFile(JoinPath(dir_, kExportRecordName)), "COPIA\t\n") << fault;
    EXPECT_FALSE(FolderExists(CopiesFolder(dir_))) << fault;  // not even an empty copias/
  }
  // Once it succeeds, the record names the copy it made.
  const std::string stamp = Commit({OneRow("ASIGNOMT", "MAT"), OneRow("PROFT", "JPG")}, true);
  EXPECT_EQ(ReadFile(JoinPath(dir_, kExportRecordName)), "COPIA\t" + stamp + "\n");
  // The lock file stays because LockWorkingFolderForCommit made it; nothing staged or journalled
  // may remain.
  EXPECT_EQ(Files(dir_).size(), 4u) << "the two tables, the record and the lock file, nothing staged";
}

// A commit killed once its journal was in place, before or after some of its
// renames: the recovery finishes the tables and the copy together.
TEST_F(CopiesTest, RecoveryCompletesTheCopyOfAWholeJournal) {
  // The staging names follow the commit's own pattern, with a fixed process and id part so the
  // journal can name them.
  const std::string staging = std::string(".PROFT.DBF.4242-0badcafe-0") + kStagingSuffix;
  const std::string record_staging = std::string(kExportRecordName) + ".4242-0badcafe-0" + kStagingSuffix;
  const std::string copy_staging = std::string("copias/.20261213-120000") + kStagingSuffix;
  // How far the renames went: none, the tables but not the export's record
  // (renamed last), all.
  for (const int renamed : {0, 1, 2}) {
    SCOPED_TRACE(renamed);
    testing::TempFolder other;
    dir_ = other.path();
    Put("PROFT.DBF", renamed > 0 ? "new" : "old");
    if (renamed == 0) Put(staging, "new");
    Put(kExportRecordName, renamed == 2 ? "COPIA\t20261213-120000\n" : "COPIA\t\n");
    if (renamed < 2) Put(record_staging, "COPIA\t20261213-120000\n");
    Put(copy_staging + "/PROFT.DBF", "old");
    // A whole journal: one rename line per staged file, then the copy line, then END.
    Put(kJournalName, staging + "\tPROFT.DBF\n" + record_staging + "\t" + kExportRecordName +
                          "\nCOPIA\t20261213-120000\nEND\n");
    RecoverWorkingSet(WorkingFolderLock(dir_));
    EXPECT_EQ(ReadFile(JoinPath(dir_, "PROFT.DBF")), "new");
    EXPECT_EQ(ReadFile(JoinPath(dir_, kExportRecordName)), "COPIA\t20261213-120000\n");
    EXPECT_FALSE(FileExists(JoinPath(dir_, record_staging)));
    EXPECT_EQ(CopiesEntries(), std::vector<std::string>{"20261213-120000"});
    EXPECT_EQ(ReadFile(JoinPath(CopyFolder(dir_, "20261213-120000"), "PROFT.DBF")), "old");
    EXPECT_FALSE(FileExists(JoinPath(dir_, kJournalName)));
  }
}

// A journal cut short, or whose copy line names anything but a stamp, is
// not the commit's own: the recovery refuses it and moves, makes and removes
// nothing, whatever the line names.
TEST_F(CopiesTest, RecoveryRefusesAJournalCutShortOrACopyLineThatIsNotAStamp) {
  const std::string staging = std::string(".PROFT.DBF.4242-0badcafe-0") + kStagingSuffix;
  const std::string copy_staging = std::string("copias/.20261213-120000") + kStagingSuffix;
  const char* const journals[] = {
      "COPIA\t20261213-120000\n",                   // no END: cut short
      "COPIA\t../../victim\nEND\n",                  // a path
      "COPIA\t.20261213-120000.tvs-staging\nEND\n",  // the staging name itself
      "COPIA\t20261213-1200001\nEND\n",              // one digit too many
  };
  for (const char* journal : journals) {
    SCOPED_TRACE(journal);
    testing::TempFolder other;
    dir_ = other.path();
    Put("PROFT.DBF", "old");
    Put(staging, "new");
    Put(copy_staging + "/PROFT.DBF", "old");
    Put("victim/PROFT.DBF", "not to be touched");
    Put(kJournalName, staging + "\tPROFT.DBF\n" + journal);
    try {
      RecoverWorkingSet(WorkingFolderLock(dir_));
      ADD_FAILURE() << "the journal was accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << e.what();
    }
    EXPECT_EQ(ReadFile(JoinPath(dir_, "PROFT.DBF")), "old");
    // The staged copy keeps its staging name: a refused journal renames nothing.
    EXPECT_EQ(CopiesEntries(), std::vector<std::string>{".20261213-120000" + std::string(kStagingSuffix)});
    EXPECT_EQ(ReadFile(JoinPath(dir_, "victim/PROFT.DBF")), "not to be touched");
    EXPECT_EQ(ReadFile(JoinPath(dir_, staging)), "new");
    // The journal itself is kept, so the damage can still be seen after the refusal.
    EXPECT_TRUE(FileExists(JoinPath(dir_, kJournalName)));
  }
}

// A PROFT table whose DEPART is filled in the rows `departments` names.
DbfTable Teachers(const std::vector<std::string>& departments) {
  // Each row gets the abbreviation P0, P1 and so on by index; an empty string leaves that row's
  // DEPART empty.
  DbfTable t("PROFT", WorkingTableFields(kProft));
  for (size_t i = 0; i < departments.size(); ++i) {
    t.Append();
    t.SetText("ABREV", "P" + std::to_string(i));
    t.SetText("DEPART", departments[i]);
  }
  return t;
}

// The old PROFT has two of its three rows with DEPART filled, which the copy summary later counts.
TEST_F(CopiesTest, RestoreBringsTheCopyBackByteForByteAndKeepsTheSetItReplaces) {
  Put("PROFT.DBF", EncodeDbf(Teachers({"Lengua", "", "Física"})));
  Put("ASIGNOMT.DBF", "old subjects");
  const std::map<std::string, std::string> old_set = {{"ASIGNOMT.DBF", "old subjects"},
                                                       {"PROFT.DBF", ReadFile(JoinPath(dir_, "PROFT.DBF"))}};
  Commit({OneRow("ASIGNOMT", "MAT"), Teachers({"", "", ""})});
  const std::string new_teachers = ReadFile(JoinPath(dir_, "PROFT.DBF"));

  now_ = At(30);
  // An empty stamp picks the newest copy, here the only one; before the tables are replaced, the
  // current set is itself copied under the clock's stamp, At(30), as kept.
  const RestoreResult restored = RestoreCopy(dir_, "");
  EXPECT_EQ(restored.restored, "20261213-123000");
  EXPECT_EQ(restored.kept, "20261213-123030");
  std::map<std::string, std::string> tables = Files(dir_);
  // The lock file is left in the folder by the operation, and the comparison is about the tables
  // alone.
  tables.erase(kLockFileName);
  EXPECT_EQ(tables, old_set);
  EXPECT_EQ(ReadFile(JoinPath(CopyFolder(dir_, restored.kept), "PROFT.DBF")), new_teachers);

  const std::vector<CopySummary> copies = DescribeCopies(dir_);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].stamp, "20261213-123030");  // newest first
  EXPECT_EQ(copies[0].rows_with_tavoleno_data, 0u);
  EXPECT_EQ(copies[1].tables, (std::vector<std::string>{"ASIGNOMT", "PROFT"}));
  EXPECT_EQ(copies[1].unreadable, std::vector<std::string>{"ASIGNOMT"});  // "old subjects" is no table
  // Lengua and Física fill DEPART in two rows; the empty third row does not count.
  EXPECT_EQ(copies[1].rows_with_tavoleno_data, 2u);
}

TEST_F(CopiesTest, RestoreOfACopyThatIsNotThereChangesNothing) {
  const auto fails_with = [&](const std::string& stamp, const std::string& message) {
    try {
      RestoreCopy(dir_, stamp);
      ADD_FAILURE() << "no failure for «" << stamp << "»";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kNotFound);
      EXPECT_EQ(std::string(e.what()), message);
    }
  };
  Put("PROFT.DBF", "old");
  // An empty stamp with no copies at all fails with its own message, which does not list any
  // copies.
  fails_with("", "No hay ninguna copia de las tablas en " + CopiesFolder(dir_));
  Commit({OneRow("PROFT", "1")});
  const std::string current = ReadFile(JoinPath(dir_, "PROFT.DBF"));
  fails_with("20261213-999999", "No existe la copia «20261213-999999» en " + CopiesFolder(dir_) +
                                    "; las copias son: 20261213-123000");
  // A path-shaped name fails like any unknown stamp, and the message still lists the copies that
  // exist.
  fails_with("../..", "No existe la copia «../..» en " + CopiesFolder(dir_) + "; las copias son: 20261213-123000");
  // A failed restore changes the tables and makes no copy of its own, so only the commit's copy
  // exists.
  EXPECT_EQ(ReadFile(JoinPath(dir_, "PROFT.DBF")), current);
  EXPECT_EQ(ListCopies(dir_).size(), 1u);
}

// A stamp is eight digits, a dash and six digits, optionally followed by a dash and exactly two
// digits; anything shorter, longer, with other separators or a leading dot or path does not match.
TEST(CopyStampTest, OnlyTheStampShapeIsACopyName) {
  const struct {
    const char* name;
    bool is_stamp;
  } cases[] = {
      {"20261213-123000", true},   {"20261213-123000-02", true}, {"20261213-123000-2", false},
      {"20261213-12300", false},   {"20261213_123000", false},   {"2026121a-123000", false},
      {"20261213-123000-", false}, {"../20261213-1230", false},  {".20261213-123000", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCopyStamp(c.name), c.is_stamp) << c.name;
  // The date text keeps only the date and time part, so the -02 suffix does not appear in it.
  EXPECT_EQ(CopyDateText("20261213-123005-02"), "13/12/2026 12:30:05");
}

}  // namespace
}  // namespace tvs
