// Replacing the working set: the tables of one export run enter the working
// folder together or not at all, and one converter at a time works on it.
//
// Lock: a run holds the working folder (an operating-system lock on the file
// kLockFileName inside it) from before it recovers until its journal is gone;
// the import holds it while it reads the tables. A second converter waits a
// few seconds for the first and then fails, having changed nothing. The
// system lets go of the lock of a process that dies.
//
// Commit: every table is written to a staging file in the working folder
// under a name of this run's own, and a journal naming each staging file and
// its target to a temporary file; all are flushed together, then the journal
// is renamed into place and the folder flushed; then the staging files are
// renamed over their targets (and stale .MDX index files and copies of a
// table under another letter case are removed); then the journal is removed.
// A process killed before the journal exists leaves the old set; one killed
// after finds its journal on the next run, which completes the renames
// (Recover). Each rename replaces its table in one step, on Windows too, so
// every table is there at every instant, old or new. Staging files without a
// journal are removed; under the lock they can only be a dead run's. A run
// removes no other staging file than its own.
//
// The recovery trusts a journal only as the commit writes it: bare names of
// working tables (or of the export's record) and of their staging files,
// inside the folder. Anyone who
// can write the folder can write a journal; any other journal fails the run
// (kDamaged, naming it) before anything is renamed or removed.
//
// The tables a commit replaces are kept as a copy that enters with the new
// set, through the same journal (working/copies.h; the hooks in the commit
// are marked "copies").
//
// Before anything is renamed, every existing target is locked exclusively, so
// a table held open by another program fails the commit (or the recovery)
// with a message naming it, and nothing changes; so does a table marked
// read-only, on both systems and whoever runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "formats/dbf.h"
#include "platform/folder_lock.h"

namespace tvs {

// The working folder held by this run until destruction.
class WorkingFolderLock {
 public:
  // Takes the lock of `folder`, waiting for another converter to let go of
  // it for a few seconds at most. Throws Error "La carpeta de trabajo ... está
  // en uso por otro proceso de conversión..." when it is still held then, and
  // Error naming the lock file when the lock cannot be taken at all. A folder
  // that does not exist holds nothing to protect: it is not locked, and
  // held() is false.
  explicit WorkingFolderLock(std::string folder);

  const std::string& folder() const { return folder_; }
  bool held() const { return lock_.held(); }

 private:
  std::string folder_;
  FolderLock lock_;
};

// Writes `tables` into `folder` (created when missing) as one set, holding
// the folder's lock from before the recovery until the journal is gone.
// Returns the name of the copy of the set it replaced, in copias/ (see
// working/copies.h); "" when the folder held no table to keep.
std::string CommitWorkingSet(const std::string& folder, const std::vector<const DbfTable*>& tables);

// The same commit in two steps, for a run that reads the set it replaces
// (and may ask about it) under the very lock of the commit: the first creates
// `folder` when missing, takes its lock and recovers it; the second commits
// under that lock. With `record_export` the export's record
// (kExportRecordName, working/copies.h) enters with the tables, in the same
// journal, renamed after them: after a crash the folder holds the old set
// with its old record, or the new set with its new one.
WorkingFolderLock LockWorkingFolderForCommit(const std::string& folder);
std::string CommitWorkingSet(const WorkingFolderLock& lock, const std::vector<const DbfTable*>& tables,
                             bool record_export = false);

// A table's file as bytes: its file name ("PROFT.DBF") and its contents.
struct TableBytes {
  std::string file_name;
  std::string bytes;
};
// The same commit for files kept elsewhere (a copy brought back), under a
// lock the caller holds and after its RecoverWorkingSet. REQUIRES:
// lock.held(). Returns the copy's name as CommitWorkingSet does.
std::string CommitTableFiles(const WorkingFolderLock& lock, const std::vector<TableBytes>& tables);

// Finishes a commit that a killed process left half done, and removes staging
// files left behind. Runs only under the folder's lock. Cheap when there is
// nothing to do.
void RecoverWorkingSet(const WorkingFolderLock& lock);

// How long a run waits for another converter's lock; the default is a few
// seconds. For tests.
void SetFolderLockWaitForTesting(std::chrono::milliseconds wait);

// Suffix of staging files and names of the journal and the lock file, for
// tests.
inline constexpr const char* kStagingSuffix = ".tvs-staging";
inline constexpr const char* kJournalName = ".transvelmar-commit";
inline constexpr const char* kLockFileName = ".transvelmar-lock";

}  // namespace tvs
