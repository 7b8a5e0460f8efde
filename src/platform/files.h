// File helpers of the engine: existence, look-up without regard to letter case
// (Tavoleno runs under Wine, where C:\VTEMP\ASIGNOMT.DBF may be asignomt.dbf
// on disk), writes that either happen whole or not at all, and whole-file
// locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace tvs {

class OsFile;  // the system's open file, inside the engine

bool FileExists(const std::string& path);      // a regular file (or a link to one)
bool FolderExists(const std::string& path);

// The path of the entry of `folder` whose name equals `name` ignoring the
// letter case of a-z; the exact name wins when both exist. "" when none.
std::string FindIgnoringCase(const std::string& folder, std::string_view name);

// folder + separator + name, with no doubled separator. The separator is the
// one the folder is written with, or the system's ('\\' on Windows, where '/'
// is taken as one too).
std::string JoinPath(const std::string& folder, std::string_view name);

// The folder part of a path ("." when there is none) and the name part.
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// The names in a folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

// Creates a folder and any missing parents. True when the folder exists
// afterwards; otherwise *error holds the system's reason.
bool CreateFolders(const std::string& folder, int* error);

// Writes `bytes` to `path`, flushed to disk (fsync) before returning. Throws
// Error naming the path and the system's reason. Not atomic on its own.
void WriteFileDurably(const std::string& path, std::string_view bytes);

// Writes every file as WriteFileDurably does, then flushes them all at once:
// the flushes run side by side, so that the disk commits them together rather
// than one after the other. A file's bytes are its pieces one after another.
// Throws Error naming the first file that failed (as its `what` says, or by
// its path); the files already written are left for the caller to remove.
struct FileBytes {
  std::string path;
  std::vector<std::string_view> pieces;
  // How a message names the file, after "No se puede escribir ", and the
  // place it is about, for a file the user does not know by its path (a
  // table's staging file: "la tabla PROFT en la carpeta de trabajo C:\VTEMP").
  // Empty: "el archivo <path>", about the path.
  std::string what = {};
  std::string place = {};
};
void WriteFilesDurably(const std::vector<FileBytes>& files);

// Writes to a temporary file beside `path`, flushes it and renames it into
// place, then flushes the folder. On failure the temporary is removed and any
// earlier file at `path` is untouched.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// WriteFileAtomically for bytes that come in pieces, so that they need not be
// held in memory together. The constructor opens the temporary file; Write()
// adds bytes; Commit() flushes the file, renames it into place and flushes the
// folder. Destroyed without a completed Commit(), it removes the temporary and
// leaves `path` as it was. Each step throws Error naming `path` and the
// system's reason. The temporary stays locked until it is renamed; the
// constructor removes the temporaries of `path` that no one holds locked
// (left by writers that were killed), and no other.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view bytes);
  void Commit();

 private:
  void Drain();
  void Put(std::string_view bytes);
  [[noreturn]] void Fail(int err);

  std::string path_;
  std::string folder_;
  std::string temp_;
  std::unique_ptr<OsFile> file_;  // the temporary
  std::string pending_;  // bytes not yet handed to the system
  uint64_t written_ = 0;  // bytes handed to the system
  uint64_t started_ = 0;  // of those, the bytes whose writing to disk was started
  bool committed_ = false;
};

// Renames, throwing Error naming both paths and the reason.
void RenameFile(const std::string& from, const std::string& to);
// Flushes a folder's entries (after renames). Failures are ignored.
void SyncFolder(const std::string& folder);
// Removes a file; a missing file is not an error, other failures are ignored.
void RemoveFileQuietly(const std::string& path);

// Reads a whole file. Throws Error naming the path and the reason.
std::string ReadFile(const std::string& path);

// Test seam: when set, every durable or atomic write first asks it; a false
// answer makes the write fail as a full disk would ("No queda espacio...").
// Not for production use.
void SetWriteFaultForTesting(std::function<bool(const std::string& path)> allow);

}  // namespace tvs
