#include "working/working_set.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/files.h"
#include "os_file.h"
#include "working/copies.h"
#include "working/working_folder.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

// The journal: one "staging<TAB>target" line per table, then "END".
constexpr const char* kJournalEnd = "END";

// How long a run waits for another converter, and how often it looks.
constexpr std::chrono::milliseconds kDefaultLockWait{5000};
constexpr std::chrono::milliseconds kLockPoll{20};
std::atomic<std::chrono::milliseconds::rep> lock_wait_ms{kDefaultLockWait.count()};

struct Move {
  std::string staging;  // file name inside the folder
  std::string target;
};

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string JournalTempPrefix() { return "." + std::string(kJournalName) + ".tmp-"; }

// A part of a file name no other run uses: the process, a random number
// drawn once per process (a later process may get the same id) and a count
// of the names this process made.
std::string RunUniquePart() {
  static const unsigned random = std::random_device{}();
  static std::atomic<unsigned> counter{0};
  char part[64];
  std::snprintf(part, sizeof part, "%lu-%08x-%u", OsProcessId(), random,
                counter.fetch_add(1));
  return part;
}

// The journal as the commit writes it, and nothing else, is accepted: a line
// "staging<TAB>target" per table, then "END". Each target is a working
// table's file name and each staging name is that table's own staging file of
// one run, bare names both (no folder, drive or ".."), so whatever the
// journal says, the recovery renames nothing but staging files over tables
// inside the working folder. Anyone who can write that folder could write a
// journal; the commit's own renames it, whole and flushed, into place, so a
// journal cut short is not one of its own either.
constexpr size_t kJournalMaxBytes = 64 * 1024;  // the commit's is a few hundred bytes

// A name standing for itself inside the folder.
bool IsBareName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool IsWorkingTableFile(std::string_view name) {
  for (const std::string_view table : WorkingTableNames())
    if (name == TableFileName(table)) return true;
  return false;
}

// What the commit moves into place: the working tables, and the export's
// record after them.
bool IsCommittedFile(std::string_view name) { return IsWorkingTableFile(name) || name == kExportRecordName; }

// The start of the staging names of `target`: ".PROFT.DBF.", and
// ".transvelmar-export." for the record (whose name starts with a dot).
std::string StagingHead(std::string_view target) {
  return (target.starts_with('.') ? "" : ".") + std::string(target) + ".";
}

// The part of a staging name that names its run ("<pid>-<random>-<count>");
// "" when `staging` is not a staging name of `target`.
std::string_view StagingRunPart(std::string_view staging, std::string_view target) {
  const std::string head = StagingHead(target);
  const std::string_view tail = kStagingSuffix;
  if (staging.size() <= head.size() + tail.size() || !staging.starts_with(head) || !staging.ends_with(tail)) return {};
  const std::string_view run = staging.substr(head.size(), staging.size() - head.size() - tail.size());
  for (const char c : run)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return {};
  return run;
}

// A journal's name as a message shows it: control characters as '?', cut
// short.
std::string Shown(std::string_view name) {
  constexpr size_t kShown = 80;
  size_t cut = std::min(name.size(), kShown);
  // Not inside a UTF-8 sequence.
  while (cut < name.size() && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  std::string shown;
  for (const char c : name.substr(0, cut)) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  if (cut < name.size()) shown += "...";
  return "«" + shown + "»";
}

[[noreturn]] void RefuseJournal(const std::string& path, const std::string& why) {
  throw Error(ErrorKind::kDamaged,
              "El diario de cambios " + path + " no es de los que escribe el conversor (" + why +
                  "); no se ha cambiado nada. Compruebe las tablas de la carpeta de trabajo, borre ese archivo "
                  "y repita la operación",
              path);
}

// Reads the journal at `path`, refusing one larger than any the commit writes.
std::string ReadJournal(const std::string& path) {
  OsFile file;
  auto fail = [&path](int error) {
    throw Error(OsErrorKind(error) == ErrorKind::kNotFound ? ErrorKind::kNotFound : ErrorKind::kInputOutput,
                "No se puede leer el diario de cambios " + path + ": " + OsErrorText(error), path);
  };
  if (!file.Open(path, OsFile::Mode::kRead)) fail(file.error());
  std::string text;
  char buffer[4096];
  for (;;) {
    const long n = file.Read(buffer, sizeof buffer);
    if (n < 0) fail(file.error());
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kJournalMaxBytes) RefuseJournal(path, "es demasiado grande");
  }
}

// The renames of the journal at `path` (and in *copy_stamp the copy it
// completes, if any), or Error (kDamaged) naming it when it
// is not exactly as the commit writes it.
std::vector<Move> ParseJournal(const std::string& path, const std::string& text, std::string* copy_stamp) {
  std::vector<Move> moves;
  std::string_view run;  // every staging file is of the same run
  size_t start = 0;
  for (size_t line_number = 1;; ++line_number) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) RefuseJournal(path, "le falta la marca final " + std::string(kJournalEnd));
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    const std::string where = "línea " + std::to_string(line_number);
    if (line == kJournalEnd) {
      if (moves.empty()) RefuseJournal(path, "no nombra ninguna tabla");
      if (start != text.size()) RefuseJournal(path, "hay texto después de la marca final " + std::string(kJournalEnd));
      return moves;
    }
    // copies: the replaced set's copy (working/copies.h), by its stamp only.
    if (ParseCopyJournalLine(line, copy_stamp)) {
      if (copy_stamp->empty()) RefuseJournal(path, where + ": " + Shown(line) + " no nombra una copia");
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) RefuseJournal(path, where + ": " + Shown(line) + " no es un cambio de nombre");
    const std::string_view staging = line.substr(0, tab), target = line.substr(tab + 1);
    for (const std::string_view name : {staging, target})
      if (!IsBareName(name)) RefuseJournal(path, where + ": " + Shown(name) + " no es un nombre de archivo de la carpeta");
    if (!IsCommittedFile(target))
      RefuseJournal(path, where + ": " + Shown(target) + " no es una tabla de trabajo");
    const std::string_view part = StagingRunPart(staging, target);
    if (part.empty())
      RefuseJournal(path, where + ": " + Shown(staging) + " no es un archivo provisional de la tabla " + Shown(target));
    if (!run.empty() && part != run)
      RefuseJournal(path, where + ": " + Shown(staging) + " es de otra exportación que las líneas anteriores");
    run = part;
    for (const Move& m : moves)
      if (m.target == target) RefuseJournal(path, where + ": la tabla " + Shown(target) + " aparece dos veces");
    moves.push_back({std::string(staging), std::string(target)});
  }
}

// After a table is in place: remove its stale index file and any copy of it
// under another letter case, which a case-insensitive reader could pick up.
void RemoveStaleCopies(const std::string& folder, const std::string& target,
                       const std::vector<std::string>& entries) {
  const std::string stem = target.substr(0, target.rfind('.'));
  // Another spelling is another file only when the folder lists the target's
  // own spelling too; on a file system that ignores letter case (Windows) the
  // one entry listed is the table itself, whatever its spelling.
  bool target_listed = false;
  for (const std::string& name : entries) target_listed = target_listed || name == target;
  for (const std::string& name : entries) {
    if (name == target) continue;
    if ((target_listed && EqualsIgnoringAsciiCase(name, target)) || EqualsIgnoringAsciiCase(name, stem + ".MDX"))
      RemoveFileQuietly(JoinPath(folder, name));
  }
}

// Renames the staging files over their targets. In a recovery a staging file
// may be gone already (renamed before the crash); in a commit every one must
// be there, which the caller has checked.
void ApplyMoves(const std::string& folder, const std::vector<Move>& moves, HeldFiles* held) {
  for (const Move& m : moves) {
    const std::string from = JoinPath(folder, m.staging);
    if (FileExists(from)) held->Replace(from, JoinPath(folder, m.target));
  }
  const auto entries = ListFolder(folder);
  for (const Move& m : moves)
    if (IsWorkingTableFile(m.target)) RemoveStaleCopies(folder, m.target, entries);
  SyncFolder(folder);
}

// Staging files and journal temporaries of runs that died: under the lock no
// other run has any.
void RemoveLeftovers(const std::string& folder) {
  for (const std::string& name : ListFolder(folder))
    // (.tvs-old- names: tables that earlier Windows versions set aside
    // before moving the new one in, if they died then.)
    if (EndsWith(name, kStagingSuffix) || name.rfind(JournalTempPrefix(), 0) == 0 ||
        name.find(".tvs-old-") != std::string::npos)
      RemoveFileQuietly(JoinPath(folder, name));
  RemoveCopyLeftovers(folder);  // copies: staging folders of copies
}

// Holds the existing file of every target, found without regard to case, so
// that a table another program holds open is found before anything changes
// (Windows: share modes; POSIX: locks), and so is a read-only table: the
// commit replaces no table its owner marked read-only, on either system. `then` ends the message for a table
// in use: what the user does next.
void HoldTargets(const std::string& folder, const std::vector<Move>& moves, const char* then, HeldFiles* held) {
  for (const Move& m : moves) {
    if (!IsWorkingTableFile(m.target)) continue;  // the export's record: the converter's own
    const std::string table = m.target.substr(0, m.target.rfind('.'));
    const std::string path = FindIgnoringCase(folder, m.target);
    if (path.empty()) continue;
    int error = 0;
    switch (held->Hold(path, &error)) {
      case HeldFiles::Result::kHeld:
      case HeldFiles::Result::kMissing: break;
      case HeldFiles::Result::kInUse:
        throw Error(ErrorKind::kInUse,
                    "La tabla " + table + " (" + path + ") está en uso por otro programa; ciérrelo y " + then, path);
      case HeldFiles::Result::kReadOnly:
        throw Error(ErrorKind::kInputOutput,
                    "La tabla " + table + " (" + path + ") es de solo lectura; quítele ese atributo y " + then,
                    path);
      case HeldFiles::Result::kFailed:
        throw Error(ErrorKind::kInputOutput,
                    "No se puede reemplazar la tabla " + table + " (" + path + "): " + OsErrorText(error), path);
    }
  }
}

void EnsureFolder(const std::string& folder) {
  int error = 0;
  if (!CreateFolders(folder, &error))
    throw Error(OsErrorKind(error) == ErrorKind::kNoSpace ? ErrorKind::kNoSpace : ErrorKind::kInputOutput,
                "No se puede crear la carpeta de trabajo " + folder + ": " + OsErrorText(error), folder);
}

// A table's file to be written: its name in the folder and its bytes, in
// pieces.
struct TableFile {
  std::string target;
  std::vector<std::string_view> pieces;
};

// The commit proper, under the lock and after the recovery; with
// `record_export`, the export's record enters with the tables. Returns the
// stamp of the copy of the replaced set ("" when there was none to keep).
std::string CommitUnderLock(const std::string& folder, const std::vector<TableFile>& tables, bool record_export) {
  const std::string unique = RunUniquePart();
  std::vector<Move> moves;
  for (const TableFile& t : tables) moves.push_back({StagingHead(t.target) + unique + kStagingSuffix, t.target});
  // copies: the tables this commit replaces, read before they are held (a
  // held table cannot be opened again on Windows).
  std::vector<std::string> targets;
  for (const Move& m : moves) targets.push_back(m.target);
  ReplacedSetCopy copy = ReplacedSetCopy::Read(folder, targets);

  HeldFiles held;
  HoldTargets(folder, moves, "repita la exportación", &held);

  // The tables and the journal are written to files that no reader takes for
  // the set and flushed together; only then does the journal get its name,
  // so a journal found on disk always names staging files that are complete.
  const std::string journal_path = JoinPath(folder, kJournalName);
  const std::string journal_temp = JoinPath(folder, JournalTempPrefix() + unique);
  auto remove_own = [&] {
    for (const Move& m : moves) RemoveFileQuietly(JoinPath(folder, m.staging));
    RemoveFileQuietly(journal_temp);
    copy.Discard();  // copies
  };
  try {
    std::vector<FileBytes> files;
    for (size_t i = 0; i < tables.size(); ++i) files.push_back({JoinPath(folder, moves[i].staging), tables[i].pieces});
    if (!copy.empty()) copy.Stage(&files);  // copies: written and flushed with the tables
    // The record names the copy, whose name Stage() has just chosen; it is
    // written with the tables and renamed after them.
    std::string record;
    if (record_export) {
      record = ExportRecordText(copy.stamp());
      moves.push_back({StagingHead(kExportRecordName) + unique + kStagingSuffix, kExportRecordName});
      files.push_back({JoinPath(folder, moves.back().staging), {record},
                       "el registro de la exportación en la carpeta de trabajo " + folder, folder});
    }

    std::string journal;
    for (const Move& m : moves) journal += m.staging + "\t" + m.target + "\n";
    if (!copy.empty()) journal += copy.JournalLine() + "\n";  // copies
    journal += std::string(kJournalEnd) + "\n";

    // Messages name the table and the folder, not the staging file.
    for (size_t i = 0; i < tables.size(); ++i) {
      files[i].what = "la tabla " + tables[i].target.substr(0, tables[i].target.rfind('.')) +
                      " en la carpeta de trabajo " + folder;
      files[i].place = folder;
    }
    files.push_back({journal_temp, {journal}, "en la carpeta de trabajo " + folder, folder});
    WriteFilesDurably(files);
    if (!copy.empty()) copy.SyncStaged();  // copies
    RenameFile(journal_temp, journal_path);
    SyncFolder(folder);
  } catch (...) {
    remove_own();
    throw;
  }

  // A staging file that vanished (something outside the converters removed
  // it) would make the set mixed: the commit is undone instead, before the
  // first rename.
  for (const Move& m : moves) {
    if (FileExists(JoinPath(folder, m.staging))) continue;
    RemoveFileQuietly(journal_path);
    SyncFolder(folder);
    remove_own();
    throw Error(ErrorKind::kInputOutput,
                "El archivo provisional " + JoinPath(folder, m.staging) + " de la tabla " +
                    m.target.substr(0, m.target.rfind('.')) +
                    " ha desaparecido antes de tiempo; no se ha cambiado ninguna tabla. Repita la exportación",
                JoinPath(folder, m.staging));
  }

  // From here on the new set is decided: a crash is completed by the next run.
  ApplyMoves(folder, moves, &held);
  if (!copy.empty()) FinishCopy(folder, copy.stamp());  // copies
  // The renames are on disk (ApplyMoves flushed the folder). The removal of
  // the journal need not be: a journal that comes back after a crash names
  // staging files that no longer exist, so the next run renames nothing and
  // removes it.
  RemoveFileQuietly(journal_path);
  return copy.stamp();
}

}  // namespace

WorkingFolderLock::WorkingFolderLock(std::string folder) : folder_(std::move(folder)) {
  const std::string lock_path = JoinPath(folder_, kLockFileName);
  const auto wait = std::chrono::milliseconds(lock_wait_ms.load());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int error = 0;
    switch (lock_.TryLock(lock_path, &error)) {
      case FolderLock::Result::kLocked:
      case FolderLock::Result::kNoFolder: return;
      case FolderLock::Result::kFailed:
        // A full disk may refuse even the empty lock file.
        throw Error(OsErrorKind(error) == ErrorKind::kNoSpace ? ErrorKind::kNoSpace : ErrorKind::kInputOutput,
                    "No se puede bloquear la carpeta de trabajo " + folder_ + ": " + OsErrorText(error),
                    folder_);
      case FolderLock::Result::kBusy: break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw Error(ErrorKind::kInUse,
                  "La carpeta de trabajo " + folder_ +
                      " está en uso por otro proceso de conversión; espere a que termine y repita la operación",
                  folder_);
    }
    std::this_thread::sleep_for(kLockPoll);
  }
}

void SetFolderLockWaitForTesting(std::chrono::milliseconds wait) { lock_wait_ms = wait.count(); }

void RecoverWorkingSet(const WorkingFolderLock& lock) {
  if (!lock.held()) return;  // no folder: nothing to recover
  const std::string& folder = lock.folder();
  const std::string journal = JoinPath(folder, kJournalName);
  if (FileExists(journal)) {
    // A journal that is not the commit's own stops the run before anything
    // is renamed or removed, and stays for the user to look at.
    std::string copy_stamp;
    const auto moves = ParseJournal(journal, ReadJournal(journal), &copy_stamp);
    // A table another program holds stops the recovery before the first
    // rename; the journal stays for the next run.
    HeldFiles held;
    HoldTargets(folder, moves, "vuelva a intentarlo", &held);
    ApplyMoves(folder, moves, &held);
    if (!copy_stamp.empty()) FinishCopy(folder, copy_stamp);  // copies
    RemoveFileQuietly(journal);
    SyncFolder(folder);
  }
  RemoveLeftovers(folder);
}

WorkingFolderLock LockWorkingFolderForCommit(const std::string& folder) {
  EnsureFolder(folder);
  WorkingFolderLock lock(folder);
  if (!lock.held()) {
    // Only when the folder vanished right after it was made.
    throw Error(ErrorKind::kInputOutput,
                "No se puede crear la carpeta de trabajo " + folder + ": " + OsErrorText(OsNotFoundError()), folder);
  }
  RecoverWorkingSet(lock);
  return lock;
}

std::string CommitWorkingSet(const WorkingFolderLock& lock, const std::vector<const DbfTable*>& tables,
                             bool record_export) {
  // The records go to the files from the tables themselves, uncopied.
  std::vector<DbfFileParts> encoded;
  encoded.reserve(tables.size());
  for (const DbfTable* t : tables) encoded.push_back(EncodeDbfParts(*t));
  std::vector<TableFile> files;
  for (size_t i = 0; i < tables.size(); ++i)
    files.push_back({TableFileName(tables[i]->name()), {encoded[i].header, encoded[i].records, encoded[i].end}});
  return CommitUnderLock(lock.folder(), files, record_export);
}

std::string CommitWorkingSet(const std::string& folder, const std::vector<const DbfTable*>& tables) {
  return CommitWorkingSet(LockWorkingFolderForCommit(folder), tables);
}

std::string CommitTableFiles(const WorkingFolderLock& lock, const std::vector<TableBytes>& tables) {
  std::vector<TableFile> files;
  for (const TableBytes& t : tables) files.push_back({t.file_name, {t.bytes}});
  return CommitUnderLock(lock.folder(), files, false);
}

}  // namespace tvs
