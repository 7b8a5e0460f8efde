// Copies of the replaced set: before a commit replaces working tables, the
// tables it replaces are kept, byte for byte and under their own names, in
// the folder copias/AAAAMMDD-HHMMSS inside the working folder (local time of
// the commit; a second copy in the same second gets "-02", "-03"...). The
// ten newest copies are kept, older ones removed. A folder holding none of
// the tables makes no copy.
//
// The copy enters with the set, through the commit's journal
// (working/working_set.cc):
//   1. Before the targets are held, ReplacedSetCopy::Read reads the tables
//      that are there (found ignoring letter case).
//   2. Stage() creates copias/.<stamp>.tvs-staging and hands back its files,
//      which the commit writes and flushes together with its own staging
//      files; the journal then carries the line "COPIA<TAB><stamp>", written
//      by JournalLine().
//   3. After the tables are renamed, FinishCopy renames the staging folder
//      to copias/<stamp> and removes the oldest copies beyond ten; then the
//      journal goes.
// A crash before the journal leaves the old set and a staging folder, which
// the next run removes (RemoveCopyLeftovers); one after finds the journal,
// and its recovery completes the copy too. The journal names the copy by its
// stamp alone: a line whose value is not exactly a stamp names no copy.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/dbf.h"
#include "platform/files.h"
#include "working/notices.h"

namespace tvs {

inline constexpr const char* kCopiesFolderName = "copias";
inline constexpr size_t kCopiesKept = 10;
inline constexpr const char* kCopyJournalKey = "COPIA";

// The tables a commit replaces, read before it replaces them.
class ReplacedSetCopy {
 public:
  // Reads every file of `tables` (table file names, e.g. "PROFT.DBF") that
  // `folder` holds, found ignoring letter case. Throws Error naming a table
  // that cannot be read.
  static ReplacedSetCopy Read(const std::string& folder, const std::vector<std::string>& tables);

  // True when the folder held none of the tables: there is nothing to keep.
  bool empty() const { return files_.empty(); }

  // Chooses the copy's name (one no copy and no staging folder has), creates
  // copias/ and the staging folder, and appends the copy's files to *files
  // for the caller to write durably. REQUIRES: !empty(). Throws Error when a
  // folder cannot be created.
  void Stage(std::vector<FileBytes>* files);
  // Flushes the staging folder's entries and copias/ (after the writes).
  void SyncStaged() const;
  // Removes the staging folder and what it holds (the commit did not reach
  // its journal), and copias/ when Stage() made it.
  void Discard() const;

  const std::string& stamp() const { return stamp_; }
  // The journal's line for this copy, without the line end.
  std::string JournalLine() const;

 private:
  std::string folder_;
  std::vector<std::pair<std::string, std::string>> files_;  // name, bytes
  std::string stamp_;
  bool made_copies_folder_ = false;  // copias/ did not exist before Stage()
};

// True when `line` is the journal's copy line ("COPIA<TAB>..."); its stamp
// then goes to *stamp, or "" when the value is not exactly a stamp (such a
// line names no copy). False for any other line.
bool ParseCopyJournalLine(std::string_view line, std::string* stamp);

// True when `name` is a copy's name: AAAAMMDD-HHMMSS, optionally "-NN".
bool IsCopyStamp(std::string_view name);

// Completes the copy `stamp` of a commit whose tables are in place: its
// staging folder becomes copias/<stamp> (nothing to do when that was done
// already), then the oldest copies beyond kCopiesKept are removed.
void FinishCopy(const std::string& folder, const std::string& stamp);

// Removes copias/.<stamp>.tvs-staging folders: under the lock and without a
// journal they can only be a dead run's.
void RemoveCopyLeftovers(const std::string& folder);

// copias/ inside `folder`, and the folder of copy `stamp`.
std::string CopiesFolder(const std::string& folder);
std::string CopyFolder(const std::string& folder, const std::string& stamp);

// The copies in `folder`, oldest first.
std::vector<std::string> ListCopies(const std::string& folder);

// The date of a copy as a reader writes it: "13/12/2026 12:30:00".
std::string CopyDateText(const std::string& stamp);

// A copy as `transvelmar copias` lists it.
struct CopySummary {
  std::string stamp;
  std::vector<std::string> tables;      // the working tables it holds, in build order
  std::vector<std::string> unreadable;  // of those, the ones that are not valid tables
  size_t rows_with_tavoleno_data = 0;   // rows with a value in a field of TavolenoFields
};

// The copies in `folder`, newest first, read under the folder's lock after
// its recovery. Throws Error (kNotFound) when the folder does not exist.
std::vector<CopySummary> DescribeCopies(const std::string& folder);

// The rows of `table` (a working table) with a value in one of its
// TavolenoFields.
size_t RowsWithTavolenoData(const DbfTable& table);

// What an export blanks of Tavoleno's work: for each table of `new_tables`
// and each of its TavolenoFields left blank in every new row, the rows of
// the same table in `old_folder` (the replaced set: its copy, or the working
// folder before an export) that hold a value there, as a notice of kind
// kDatoDeTavoleno ("PROFT", field "DEPART", detail "3 filas tienen un valor
// que la exportación deja en blanco"). Tables missing from `old_folder` or
// not readable count nothing. In the order of the tables and their fields.
std::vector<Notice> BlankedTavolenoData(const std::string& old_folder, const std::vector<const DbfTable*>& new_tables);

// The same count, one field at a time: `rows` rows of `table` hold a value in
// `field` that the new tables leave blank.
struct BlankedField {
  std::string table;
  std::string field;
  size_t rows = 0;

  bool operator==(const BlankedField&) const = default;
};
std::vector<BlankedField> CountBlankedTavolenoData(const std::string& old_folder,
                                                   const std::vector<const DbfTable*>& new_tables);

// The record of the last export: a file of the converter's own in the
// working folder, holding the name of the copy of the set that export
// replaced ("COPIA<TAB><stamp>", the stamp "" when there was none). It enters
// with the tables, through the export's commit (CommitWorkingSet with
// record_export). Its modification time is the export's time, kept by the
// same file system as SOLUC's, so that the two compare whatever the clocks of
// the machines that wrote them.
inline constexpr const char* kExportRecordName = ".transvelmar-export";
// The record's bytes.
std::string ExportRecordText(const std::string& copy_stamp);
// When SOLUC in `folder` was last written before the last recorded export, a
// notice (kind kSolucAnterior) that the timetable may have been built on the
// set before it, naming that set's copy; nothing otherwise (no record, no
// SOLUC, or a SOLUC written since).
std::vector<Notice> SolucOlderThanExport(const std::string& folder);

// Brings copy `stamp` (the newest when "") back into `folder` through the
// commit, all or nothing, the set it replaces kept as a copy in turn.
struct RestoreResult {
  std::string restored;  // the copy brought back
  std::string kept;      // the copy of the set it replaced; "" when there was none
};
RestoreResult RestoreCopy(const std::string& folder, const std::string& stamp);

// Test seam: the clock the copies are named by; nullptr restores the
// system's.
void SetCopyClockForTesting(std::function<std::time_t()> clock);

}  // namespace tvs
