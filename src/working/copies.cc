/*
 * Keeps byte-for-byte copies of the working tables a commit replaces, and lists, describes and
 * restores them. ReplacedSetCopy reads the tables. Stage picks a stamp from the local clock and
 * creates a dot-prefixed staging folder inside copias/. FinishCopy later renames that folder to
 * its stamp and prunes the oldest copies, while Discard and RemoveCopyLeftovers remove staging
 * folders that never completed. The other functions only look at copy folders whose names pass
 * IsCopyStamp, in name order, which is time order. The file also counts Tavoleno values that an
 * export leaves blank and compares SOLUC's modification time with the export record's. The clock
 * behind the stamps is a mutex-guarded hook shared with tests.
 */
#include "working/copies.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/error.h"
#include "os_file.h"
#include "working/working_set.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

// The mutex guards copy_clock, because SetCopyClockForTesting can replace it while Now reads it.
std::mutex clock_mutex;
std::function<std::time_t()> copy_clock;

std::time_t Now() {
  const std::lock_guard<std::mutex> guard(clock_mutex);
  // With no test clock set, the system time names the copies.
  return copy_clock ? copy_clock() : std::time(nullptr);
}

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// With a stamp of "20261213-123000", the name is "." followed by the stamp and kStagingSuffix.
std::string StagingName(const std::string& stamp) { return "." + stamp + kStagingSuffix; }

// The stamp of a staging folder's name; "" when the name is not one.
std::string StampOfStagingName(std::string_view name) {
  const std::string_view suffix = kStagingSuffix;
  // A staging name needs the leading dot, the suffix and at least one character between them. The
  // part between them must then be a full copy stamp.
  if (name.size() <= suffix.size() + 1 || name[0] != '.' || !name.ends_with(suffix)) return "";
  const std::string_view stamp = name.substr(1, name.size() - 1 - suffix.size());
  return IsCopyStamp(stamp) ? std::string(stamp) : "";
}

void MakeFolder(const std::string& path) {
  int error = 0;
  // A full disk is reported as kNoSpace, and every other failure as kInputOutput.
  if (!OsMakeFolder(path, &error))
    throw Error(OsErrorKind(error) == ErrorKind::kNoSpace ? ErrorKind::kNoSpace : ErrorKind::kInputOutput,
                "No se puede crear la carpeta de copias " + path + ": " + OsErrorText(error), path);
}

// Removes a folder and the files in it (a copy holds files only).
void RemoveFolderQuietly(const std::string& path) {
  // Only the files are removed before the folder itself; failures are not reported.
  for (const std::string& name : ListFolder(path)) RemoveFileQuietly(JoinPath(path, name));
  OsRemoveFolder(path);
}

std::string StampOf(std::time_t t) {
  const std::tm local = OsLocalTime(t);
  char text[32];
  // Built from local time: 13 December 2026 at 12:30:00 gives "20261213-123000".
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

bool IsCopyStamp(std::string_view name) {
  // A stamp has 15 characters, or 18 when it carries a suffix such as "-02". Only the digit and
  // dash positions are checked, not the ranges of the date and time fields.
  if (name.size() != 15 && name.size() != 18) return false;
  if (!AllDigits(name.substr(0, 8)) || name[8] != '-' || !AllDigits(name.substr(9, 6))) return false;
  return name.size() == 15 || (name[15] == '-' && AllDigits(name.substr(16)));
}

std::string CopiesFolder(const std::string& folder) { return JoinPath(folder, kCopiesFolderName); }

std::string CopyFolder(const std::string& folder, const std::string& stamp) {
  return JoinPath(CopiesFolder(folder), stamp);
}

ReplacedSetCopy ReplacedSetCopy::Read(const std::string& folder, const std::vector<std::string>& tables) {
  ReplacedSetCopy copy;
  copy.folder_ = folder;
  for (const std::string& table : tables) {
    // Each file is found ignoring letter case but kept under the name given in `tables`. Missing
    // tables are skipped, so a folder holding none of them gives an empty copy.
    const std::string path = FindIgnoringCase(folder, table);
    if (path.empty() || !FileExists(path)) continue;
    copy.files_.emplace_back(table, ReadFile(path));
  }
  return copy;
}

void ReplacedSetCopy::Stage(std::vector<FileBytes>* files) {
  const std::string copies = CopiesFolder(folder_);
  if (!FolderExists(copies)) {
    MakeFolder(copies);
    made_copies_folder_ = true;
  }
  const std::string base = StampOf(Now());
  stamp_.clear();
  // Tries the bare stamp, then "-02" up to "-99". A name is taken if either the finished copy or
  // its staging folder exists, so a staging folder that has not been renamed yet is never reused.
  for (int n = 1; n < 100 && stamp_.empty(); ++n) {
    char suffix[8] = "";
    if (n > 1) std::snprintf(suffix, sizeof suffix, "-%02d", n);
    const std::string candidate = base + suffix;
    if (!OsEntryExists(JoinPath(copies, candidate)) && !OsEntryExists(JoinPath(copies, StagingName(candidate))))
      stamp_ = candidate;
  }
  // Reached only when all 99 names for this second are taken.
  if (stamp_.empty())
    throw Error(ErrorKind::kInputOutput,
                "Hay demasiadas copias con la fecha " + CopyDateText(base) + " en " + copies +
                    "; espere un segundo y repita la operación",
                copies);
  const std::string staging = JoinPath(copies, StagingName(stamp_));
  MakeFolder(staging);
  // The copy's files go into the staging folder under their table names; the caller writes them.
  for (const auto& [name, bytes] : files_) files->push_back({JoinPath(staging, name), {bytes}});
}

void ReplacedSetCopy::SyncStaged() const {
  // Flushed from the inside out: the staging folder's files, then copias/, which holds the staging
  // folder's entry, then the working folder, which holds copias/ when Stage created it.
  SyncFolder(JoinPath(CopiesFolder(folder_), StagingName(stamp_)));
  SyncFolder(CopiesFolder(folder_));
  SyncFolder(folder_);
}

void ReplacedSetCopy::Discard() const {
  // stamp_ stays empty until Stage picks a name, so nothing is removed before then. copias/ is
  // removed only when Stage created it.
  if (!stamp_.empty()) RemoveFolderQuietly(JoinPath(CopiesFolder(folder_), StagingName(stamp_)));
  if (made_copies_folder_) OsRemoveFolder(CopiesFolder(folder_));
}

std::string ReplacedSetCopy::JournalLine() const { return std::string(kCopyJournalKey) + "\t" + stamp_; }

bool ParseCopyJournalLine(std::string_view line, std::string* stamp) {
  const std::string key = std::string(kCopyJournalKey) + "\t";
  // Any line with the key returns true. "COPIA\t20261213-123000" yields that stamp, while
  // "COPIA\tabc" yields "".
  if (!line.starts_with(key)) return false;
  const std::string_view value = line.substr(key.size());
  *stamp = IsCopyStamp(value) ? std::string(value) : "";
  return true;
}

void FinishCopy(const std::string& folder, const std::string& stamp) {
  const std::string copies = CopiesFolder(folder);
  const std::string staging = JoinPath(copies, StagingName(stamp));
  // Can run more than once for the same stamp: once the staging folder has been renamed, this step
  // is skipped and only the pruning runs.
  if (OsFolderExists(staging)) {
    RenameFile(staging, JoinPath(copies, stamp));
    SyncFolder(copies);
  }
  std::vector<std::string> all = ListCopies(folder);
  // ListCopies is oldest first, so with 12 copies and 10 kept, indices 0 and 1 are removed.
  for (size_t i = 0; i + kCopiesKept < all.size(); ++i) RemoveFolderQuietly(JoinPath(copies, all[i]));
}

void RemoveCopyLeftovers(const std::string& folder) {
  const std::string copies = CopiesFolder(folder);
  for (const std::string& name : ListFolder(copies))
    if (!StampOfStagingName(name).empty()) RemoveFolderQuietly(JoinPath(copies, name));
}

std::vector<std::string> ListCopies(const std::string& folder) {
  const std::string copies = CopiesFolder(folder);
  std::vector<std::string> stamps;
  for (const std::string& name : ListFolder(copies))
    if (IsCopyStamp(name) && FolderExists(JoinPath(copies, name))) stamps.push_back(name);
  // The stamps' digits run from the year to the second, and a suffix sorts
  // after the bare stamp of its second: text order is time order.
  std::sort(stamps.begin(), stamps.end());
  return stamps;
}

std::string CopyDateText(const std::string& stamp) {
  // "20261213-123000-02" gives "13/12/2026 12:30:00": the suffix is dropped. Text shorter than a
  // stamp is returned unchanged.
  if (stamp.size() < 15) return stamp;
  return stamp.substr(6, 2) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(0, 4) + " " + stamp.substr(9, 2) +
         ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
}

size_t RowsWithTavolenoData(const DbfTable& table) {
  std::vector<size_t> fields;
  // Tavoleno fields the table does not have are ignored.
  for (const std::string_view name : TavolenoFields(table.name()))
    if (const int f = table.FindField(name); f >= 0) fields.push_back(static_cast<size_t>(f));
  size_t rows = 0;
  for (size_t r = 0; r < table.RecordCount(); ++r) {
    for (const size_t f : fields) {
      // A value counts when it is not all spaces. A row with several filled fields is counted
      // once, because of the break.
      if (table.Text(r, f).find_first_not_of(' ') != std::string_view::npos) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

std::vector<BlankedField> CountBlankedTavolenoData(const std::string& old_folder,
                                                   const std::vector<const DbfTable*>& new_tables) {
  std::vector<BlankedField> blanked;
  for (const DbfTable* t : new_tables) {
    const auto& fields = TavolenoFields(t->name());
    if (fields.empty()) continue;
    // Tables with no Tavoleno fields, and tables the old folder does not have, are skipped before
    // anything is read.
    const std::string path = FindIgnoringCase(old_folder, TableFileName(t->name()));
    if (path.empty() || !FileExists(path)) continue;
    // Declared before the try so that it outlives it.
    DbfTable old("", {});
    try {
      old = ParseDbf(ReadFile(path), t->name());
    } catch (const Error&) {
      continue;  // a damaged table holds nothing to count
    }
    for (const std::string_view name : fields) {
      const int new_field = t->FindField(name), old_field = old.FindField(name);
      // A field counts only when both the new and the old table have it.
      if (new_field < 0 || old_field < 0) continue;
      bool all_blank = true;
      // A new table with no rows counts as all blank, so every filled old row is reported.
      for (size_t r = 0; r < t->RecordCount() && all_blank; ++r)
        all_blank = t->Text(r, static_cast<size_t>(new_field)).find_first_not_of(' ') == std::string_view::npos;
      if (!all_blank) continue;
      size_t filled = 0;
      for (size_t r = 0; r < old.RecordCount(); ++r)
        filled += old.Text(r, static_cast<size_t>(old_field)).find_first_not_of(' ') != std::string_view::npos;
      // A field is reported only when some old row loses a value.
      if (filled > 0) blanked.push_back({t->name(), std::string(name), filled});
    }
  }
  return blanked;
}

std::vector<Notice> BlankedTavolenoData(const std::string& old_folder,
                                        const std::vector<const DbfTable*>& new_tables) {
  std::vector<Notice> notices;
  for (const BlankedField& b : CountBlankedTavolenoData(old_folder, new_tables))
    notices.push_back({NoticeKind::kDatoDeTavoleno, b.table, 0, b.field, "",
                       (b.rows == 1 ? std::string("1 fila tiene") : std::to_string(b.rows) + " filas tienen") +
                           " un valor que la exportación deja en blanco"});
  return notices;
}

std::string ExportRecordText(const std::string& copy_stamp) {
  // Uses the journal's key, so ParseCopyJournalLine reads the record's first line as well.
  return std::string(kCopyJournalKey) + "\t" + copy_stamp + "\n";
}

std::vector<Notice> SolucOlderThanExport(const std::string& folder) {
  const std::string record = JoinPath(folder, kExportRecordName);
  const std::string soluc = FindIgnoringCase(folder, TableFileName(kSoluc));
  long long exported = 0, solved = 0;
  // No notice when SOLUC is missing, when either modification time cannot be read, or when SOLUC
  // is as new as the record or newer.
  if (soluc.empty() || !OsModificationTime(record, &exported) || !OsModificationTime(soluc, &solved) ||
      solved >= exported)
    return {};
  std::string stamp;
  try {
    const std::string text = ReadFile(record);
    ParseCopyJournalLine(text.substr(0, text.find('\n')), &stamp);
  } catch (const Error&) {
    // A record that cannot be read names no copy, so the notice says that no copy remains.
    stamp.clear();
  }
  std::string detail =
      "SOLUC se escribió antes de la última exportación: el horario puede estar hecho sobre las tablas "
      "anteriores, cuyos códigos cortos pueden nombrar ahora a otros profesores, grupos, aulas o asignaturas. ";
  // A stamp whose copy has since been pruned gets the same "no copy" wording as no stamp at all.
  if (!stamp.empty() && FolderExists(CopyFolder(folder, stamp)))
    detail += "Las tablas anteriores están en la copia " + CopyFolder(folder, stamp) +
              ": recupérelas con «transvelmar restaurar " + stamp + "» y vuelva a importar";
  else
    detail += "No queda copia de las tablas anteriores: compruebe el horario antes de pasarlo a Sauce";
  return {{NoticeKind::kSolucAnterior, std::string(kSoluc), 0, "", "", detail}};
}

namespace {

void RequireFolder(const std::string& folder) {
  if (!FolderExists(folder))
    throw Error(ErrorKind::kNotFound, "No existe la carpeta de trabajo " + folder, folder);
}

}  // namespace

std::vector<CopySummary> DescribeCopies(const std::string& folder) {
  RequireFolder(folder);
  // Holding the lock and recovering first lets an interrupted commit finish its copy before the
  // copies are listed.
  const WorkingFolderLock lock(folder);
  RecoverWorkingSet(lock);
  std::vector<CopySummary> summaries;
  const std::vector<std::string> stamps = ListCopies(folder);
  // Reverse iteration over the oldest-first list gives newest first.
  for (auto it = stamps.rbegin(); it != stamps.rend(); ++it) {
    CopySummary summary;
    summary.stamp = *it;
    const std::string copy = CopyFolder(folder, *it);
    for (const std::string_view table : WorkingTableNames()) {
      const std::string path = JoinPath(copy, TableFileName(table));
      if (!FileExists(path)) continue;
      summary.tables.emplace_back(table);
      try {
        summary.rows_with_tavoleno_data += RowsWithTavolenoData(ParseDbf(ReadFile(path), std::string(table)));
      } catch (const Error&) {
        // An unreadable table stays in `tables`, is also listed in `unreadable`, and adds no rows.
        summary.unreadable.emplace_back(table);
      }
    }
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

RestoreResult RestoreCopy(const std::string& folder, const std::string& stamp) {
  RequireFolder(folder);
  const WorkingFolderLock lock(folder);
  RecoverWorkingSet(lock);
  const std::vector<std::string> stamps = ListCopies(folder);
  const std::string copies = CopiesFolder(folder);
  if (stamps.empty()) throw Error(ErrorKind::kNotFound, "No hay ninguna copia de las tablas en " + copies, copies);
  RestoreResult result;
  // An empty stamp means the newest copy, the last one in the sorted list.
  result.restored = stamp.empty() ? stamps.back() : stamp;
  if (std::find(stamps.begin(), stamps.end(), result.restored) == stamps.end()) {
    std::string list;
    // The error message lists the existing stamps newest first, separated by commas.
    for (auto it = stamps.rbegin(); it != stamps.rend(); ++it) list += (list.empty() ? "" : ", ") + *it;
    throw Error(ErrorKind::kNotFound, "No existe la copia «" + stamp + "» en " + copies + "; las copias son: " + list,
                copies);
  }
  const std::string copy = CopyFolder(folder, result.restored);
  std::vector<TableBytes> tables;
  for (const std::string_view table : WorkingTableNames()) {
    const std::string path = JoinPath(copy, TableFileName(table));
    // Only the tables the copy holds are brought back; working tables it lacks are left as they
    // are.
    if (FileExists(path)) tables.push_back({TableFileName(table), ReadFile(path)});
  }
  if (tables.empty())
    throw Error(ErrorKind::kNotFound, "La copia " + copy + " no contiene ninguna tabla de trabajo", copy);
  // The restore goes through the same commit as any other, so the set it replaces gets its own
  // copy, whose stamp is returned.
  result.kept = CommitTableFiles(lock, tables);
  return result;
}

void SetCopyClockForTesting(std::function<std::time_t()> clock) {
  // Takes the same mutex as Now, so the swap never overlaps a read.
  const std::lock_guard<std::mutex> guard(clock_mutex);
  copy_clock = std::move(clock);
}

}  // namespace tvs
