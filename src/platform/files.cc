#include "platform/files.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/ascii.h"
#include "platform/error.h"
#include "os_file.h"

namespace tvs {
namespace {

std::function<bool(const std::string&)>& WriteFault() {
  static std::function<bool(const std::string&)> allow;
  return allow;
}

// `what` and `place` as in FileBytes.
[[noreturn]] void ThrowWriteError(const std::string& path, int err, const std::string& what = {},
                                  const std::string& place = {}) {
  const std::string named = what.empty() ? "el archivo " + path : what;
  const std::string about = what.empty() ? path : place;
  if (OsErrorKind(err) == ErrorKind::kNoSpace)
    throw Error(ErrorKind::kNoSpace, "No queda espacio en el disco para escribir " + named, about);
  throw Error(ErrorKind::kInputOutput, "No se puede escribir " + named + ": " + OsErrorText(err), about);
}

// Asks the test seam, if any, and fails as a full disk would.
void CheckWriteAllowed(const std::string& path, const std::string& what = {}, const std::string& place = {}) {
  const auto& allow = WriteFault();
  if (allow && !allow(path)) ThrowWriteError(path, OsNoSpaceError(), what, place);
}

size_t LastSeparator(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;)
    if (OsIsPathSeparator(path[i])) return i;
  return std::string::npos;
}

// Writes everything to an open file, flushes it and closes it. On failure the
// file is closed and the error returned.
int WriteFlushAndClose(OsFile& file, std::string_view bytes) {
  if (!file.WriteAll(bytes) || !file.Flush() || !file.Close()) return file.error();
  return 0;
}

// Temporaries beside `path` are named ".<name>.tmp-<process>-<count>".
std::string TemporaryPrefix(const std::string& path) { return "." + BaseNameOf(path) + ".tmp-"; }

std::string TemporaryBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return JoinPath(FolderOf(path),
                  TemporaryPrefix(path) + std::to_string(OsProcessId()) + '-' + std::to_string(counter++));
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix) {
  if (!name.starts_with(prefix)) return false;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  const size_t dash = rest.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// Temporaries of earlier writes of `path` whose writer died (killed, or the
// machine stopped) before its rename. A writer keeps its temporary locked
// until the rename, and the system lets go of a dead process's locks, so a
// temporary that can be locked is abandoned; one that cannot belongs to a
// writer still at work, here or on another machine, and stays. (Process
// numbers could not tell: another machine's, or Wine's, mean nothing here.)
void RemoveAbandonedTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path), prefix = TemporaryPrefix(path);
  for (const std::string& name : OsListFolder(folder))
    if (IsTemporaryOf(name, prefix)) OsRemoveIfUnlocked(JoinPath(folder, name));
}

// Pieces at least this long go to the system as they come; shorter ones are
// gathered first.
constexpr size_t kWriteChunk = 1 << 16;

}  // namespace

bool FileExists(const std::string& path) { return OsFileExists(path); }

bool FolderExists(const std::string& path) { return OsFolderExists(path); }

std::string FindIgnoringCase(const std::string& folder, std::string_view name) {
  if (name.empty()) return "";
  if (OsEntryExistsAsSpelt(folder, name)) return JoinPath(folder, name);

  // The listing's order is arbitrary: when several spellings match, take the
  // smallest in byte order so that the answer does not depend on it.
  std::string best;
  bool found = false;
  for (const std::string& entry : OsListFolder(folder)) {
    if (!EqualsIgnoringAsciiCase(entry, name)) continue;
    if (!found || entry < best) best = entry;
    found = true;
  }
  return found ? JoinPath(folder, best) : "";
}

std::string JoinPath(const std::string& folder, std::string_view name) {
  // An empty folder means the current one: the name stands alone.
  if (folder.empty()) return std::string(name);
  while (!name.empty() && OsIsPathSeparator(name.front())) name.remove_prefix(1);
  std::string path = folder;
  // The separator the folder is written with; the system's when it has none.
  char separator = OsPathSeparator();
  if (folder.find(separator) == std::string::npos && folder.find('/') != std::string::npos) separator = '/';
  if (!OsIsPathSeparator(path.back())) path += separator;
  path += name;
  return path;
}

std::string FolderOf(const std::string& path) {
  const auto slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  // "C:\" keeps its separator: "C:" alone means the drive's current folder.
  if (slash == 2 && path[1] == ':' && OsPathSeparator() == '\\') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> ListFolder(const std::string& folder) { return OsListFolder(folder); }

bool CreateFolders(const std::string& folder, int* error) {
  if (folder.empty() || FolderExists(folder)) return true;
  std::string trimmed = folder;
  while (trimmed.size() > 1 && OsIsPathSeparator(trimmed.back())) trimmed.pop_back();
  const std::string parent = FolderOf(trimmed);
  if (parent != trimmed && parent != "." && !CreateFolders(parent, error)) return false;
  return OsMakeFolder(trimmed, error);
}

void WriteFileDurably(const std::string& path, std::string_view bytes) {
  CheckWriteAllowed(path);
  OsFile file;
  if (!file.Open(path, OsFile::Mode::kWrite)) ThrowWriteError(path, file.error());
  if (const int err = WriteFlushAndClose(file, bytes); err != 0) ThrowWriteError(path, err);
}

void WriteFilesDurably(const std::vector<FileBytes>& files) {
  std::vector<OsFile> open(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const FileBytes& file = files[i];
    CheckWriteAllowed(file.path, file.what, file.place);  // on a throw, `open` closes what is open
    bool written = open[i].Open(file.path, OsFile::Mode::kWrite);
    for (size_t k = 0; written && k < file.pieces.size(); ++k) written = open[i].WriteAll(file.pieces[k]);
    if (!written) ThrowWriteError(file.path, open[i].error(), file.what, file.place);
  }

  // One flush waits for the disk to commit; flushes waiting at the same time
  // are committed together.
  std::vector<int> errors(open.size(), 0);
  auto flush = [&errors, &open](size_t i) { errors[i] = open[i].Flush() ? 0 : open[i].error(); };
  {
    std::vector<std::thread> flushers;
    try {
      for (size_t i = 1; i < open.size(); ++i) {
        try {
          flushers.emplace_back(flush, i);
        } catch (const std::system_error&) {
          flush(i);  // no thread to spare: flush here
        }
      }
      if (!open.empty()) flush(0);
    } catch (...) {
      for (std::thread& t : flushers) t.join();
      throw;
    }
    for (std::thread& t : flushers) t.join();
  }
  for (size_t i = 0; i < open.size(); ++i) {
    if (!open[i].Close() && errors[i] == 0) errors[i] = open[i].error();
  }
  for (size_t i = 0; i < open.size(); ++i)
    if (errors[i] != 0) ThrowWriteError(files[i].path, errors[i], files[i].what, files[i].place);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

AtomicFileWriter::AtomicFileWriter(std::string path)
    : path_(std::move(path)), folder_(FolderOf(path_)), file_(std::make_unique<OsFile>()) {
  CheckWriteAllowed(path_);
  RemoveAbandonedTemporaries(path_);
  // The temporary is locked from its creation to its rename, which tells the
  // next writer of `path` that it is not abandoned. Another writer may have
  // found it abandoned between the two steps (and removed it): then a new
  // name is tried.
  constexpr int kTries = 3;
  for (int attempt = 1;; ++attempt) {
    temp_ = TemporaryBeside(path_);
    if (!file_->Open(temp_, OsFile::Mode::kWriteNew)) {
      if (attempt == kTries) ThrowWriteError(path_, file_->error());
      continue;
    }
    if (file_->TryLock() && file_->IsAt(temp_)) break;
    file_->Close();
    if (attempt == kTries) ThrowWriteError(path_, file_->error() != 0 ? file_->error() : OsNotFoundError());
  }
  // A replaced file keeps its permissions.
  file_->CopyPermissionsFrom(path_);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (committed_) return;
  file_->Close();
  RemoveFileQuietly(temp_);
}

void AtomicFileWriter::Fail(int err) {
  file_->Close();
  RemoveFileQuietly(temp_);
  ThrowWriteError(path_, err);
}

// Hands bytes to the system. Every few megabytes the writing of what came
// so far to the disk is started, without waiting for it, so that the flush
// at Commit() does not have to write a large file all at once.
void AtomicFileWriter::Put(std::string_view bytes) {
  if (!file_->is_open()) Fail(file_->error());  // an earlier step failed
  if (!file_->WriteAll(bytes)) Fail(file_->error());
  written_ += bytes.size();
  constexpr uint64_t kStartEvery = 8 << 20;
  if (written_ - started_ >= kStartEvery) {
    file_->StartFlush(started_, written_ - started_);
    started_ = written_;
  }
}

void AtomicFileWriter::Drain() {
  Put(pending_);
  pending_.clear();
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (pending_.size() + bytes.size() < kWriteChunk) {
    pending_.append(bytes);
    return;
  }
  Drain();
  if (bytes.size() < kWriteChunk) pending_.append(bytes);
  else Put(bytes);
}

void AtomicFileWriter::Commit() {
  Drain();
  if (!file_->Flush()) Fail(file_->error());
  // Renamed while still open and locked, so that no other writer takes it
  // for abandoned. The bytes are on disk already: closing cannot lose them.
  int error = 0;
  if (!OsRename(temp_, path_, &error)) Fail(error);
  committed_ = true;
  file_->Close();
  SyncFolder(folder_);
}

void RenameFile(const std::string& from, const std::string& to) {
  int error = 0;
  if (!OsRename(from, to, &error))
    throw Error(OsErrorKind(error), "No se puede cambiar el nombre de " + from + " a " + to + ": " + OsErrorText(error),
                from);
}

void SyncFolder(const std::string& folder) { OsSyncFolder(folder); }

void RemoveFileQuietly(const std::string& path) { OsRemoveFile(path); }

std::string ReadFile(const std::string& path) {
  OsFile file;
  std::string bytes;
  if (!file.Open(path, OsFile::Mode::kRead))
    throw Error(OsErrorKind(file.error()), "No se puede leer el archivo " + path + ": " + OsErrorText(file.error()),
                path);
  if (!file.ReadToEnd(&bytes))
    throw Error(ErrorKind::kInputOutput, "No se puede leer el archivo " + path + ": " + OsErrorText(file.error()),
                path);
  return bytes;
}

void SetWriteFaultForTesting(std::function<bool(const std::string& path)> allow) {
  WriteFault() = std::move(allow);
}

}  // namespace tvs
