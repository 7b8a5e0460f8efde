// The bad-input catalogue's runner on Linux: each run in a child process.
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "import/bad_input_runner.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "support/test_system.h"

namespace tvs::testing {
namespace {

namespace fs = std::filesystem;

// Gives the child its own mount namespace with every mount below the root private, so the mounts
// made next are seen by no other process and end with the child; false when either call fails, for
// instance without the privilege, and the caller then falls back to the write fault seam.
bool EnterPrivateMounts() {
  return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// True when not even one byte can be written into a new file of `folder`
// (a full disk may still create the empty file).
bool ProbeWriteFails(const std::string& folder) {
  // The probe is created with O_EXCL and unlinked straight after, so a folder that passes keeps
  // its listing; a failed open already proves the folder refuses a new file.
  const std::string probe = folder + "/.probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return true;
  // The folder counts as writable only if the write and the fsync both succeed.
  const bool written = write(fd, "x", 1) == 1 && fsync(fd) == 0;
  close(fd);
  unlink(probe.c_str());
  return !written;
}

bool MountReadOnly(const std::string& folder) {
  // A first bind does not apply the read-only flag, so the folder is bound onto itself, that bind
  // is remounted read-only, and the probe then confirms that writes fail.
  return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
         ProbeWriteFails(folder);
}

// Puts a small memory file system over `folder` with the folder's files in
// it, then fills it to the last byte.
bool MountFullDisk(const std::string& folder) {
  // The files are read before the 1 MiB tmpfs covers the folder and are written back inside it, so
  // the run finds the same tables there.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadBytes(e.path());
  if (mount("tvs-lleno", folder.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
  for (const auto& [name, bytes] : files) WriteFile(folder + "/" + name, bytes);
  // The loop fills the rest in 4 KiB blocks until write refuses; a partial last block still
  // returns more than zero, and the next call fails.
  const int fd = open((folder + "/relleno").c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return false;
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // Only ENOSPC counts as full; errno is read before close can change it.
  const bool full = errno == ENOSPC;
  close(fd);
  return full && ProbeWriteFails(folder);
}

// ru_maxrss is the peak resident size, in kilobytes on Linux, so a run that stays below the
// earlier peak shows a growth of 0.
long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// The child answers through the pipe in one fixed text: the kind, '1' or '0' for unchanged, and
// the mechanism on line one, then growth, error kind and place on one line each, then the message,
// which may hold newlines itself, e.g. E1tmpfs, 40, the kind's number, the place, the text.
Outcome RunApart(Setting setting, const std::string& target, const std::function<void()>& run) {
  int answer[2];
  if (pipe(answer) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    // A run still going after 120 s is ended by SIGALRM; its answer is then incomplete and the
    // parent reports that the child gave none.
    alarm(120);  // a run that hangs ends here, and the case fails
    std::string mechanism = "-";
    std::map<std::string, std::string> inside_before;
    const auto refuse_writes_under = [&target] {
      SetWriteFaultForTesting([prefix = target + "/"](const std::string& path) { return path.rfind(prefix, 0) != 0; });
    };
    if (setting == Setting::kReadOnlyFolder) {
      if (geteuid() != 0) mechanism = "permisos";  // ReadOnlyByPermissions made it read-only
      else if (EnterPrivateMounts() && MountReadOnly(target)) mechanism = "montaje";
      else mechanism = "simulado", refuse_writes_under();
    } else if (setting == Setting::kFullDisk) {
      if (EnterPrivateMounts() && MountFullDisk(target)) mechanism = "tmpfs";
      else mechanism = "simulado", refuse_writes_under();
      // Taken inside the child after mounting, because only the child sees the tmpfs and its
      // contents.
      inside_before = Snapshot(target);
    }
    const long rss_before = PeakRssKb();
    char kind = 'N';
    int error_kind = -1;
    std::string place;
    std::string message;
    try {
      run();
    } catch (const Error& e) {
      kind = 'E';
      error_kind = static_cast<int>(e.kind());
      place = e.place();
      message = e.what();
    } catch (const std::exception& e) {
      kind = 'X';
      message = e.what();
    }
    const bool unchanged = setting != Setting::kFullDisk || Snapshot(target) == inside_before;
    const std::string growth = std::to_string(PeakRssKb() - rss_before);
    test::WriteAllToFd(answer[1], std::string(1, kind) + (unchanged ? '1' : '0') + mechanism + "\n" + growth + "\n" +
                              std::to_string(error_kind) + "\n" + place + "\n" + message);
    close(answer[1]);
    // _exit skips the exit handlers and destructors the child inherited from the test process.
    _exit(0);
  }
  // The parent closes its own write end first, or the read below would never see end of file.
  close(answer[1]);
  const std::string bytes = test::ReadAllFromFd(answer[0]);
  close(answer[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t line1 = bytes.find('\n');
  const auto next_line = [&bytes](size_t after) {
    return after == std::string::npos ? after : bytes.find('\n', after + 1);
  };
  const size_t line2 = next_line(line1);
  const size_t line3 = next_line(line2);
  const size_t line4 = next_line(line3);
  // Fewer than four newlines means the child died before finishing its answer.
  if (bytes.size() < 2 || line4 == std::string::npos) {
    out.message = "the child gave no answer (status " + std::to_string(status) + ")";
    return out;
  }
  out.kind = bytes[0];
  out.inside_unchanged = bytes[1] == '1';
  out.mechanism = bytes.substr(2, line1 - 2);
  out.rss_growth_kb = std::stol(bytes.substr(line1 + 1, line2 - line1 - 1));
  out.error_kind = std::stoi(bytes.substr(line2 + 1, line3 - line2 - 1));
  out.place = bytes.substr(line3 + 1, line4 - line3 - 1);
  out.message = bytes.substr(line4 + 1);
  return out;
}

// A child holding an exclusive lock on the file, as another converter or a
// program with the table open would; the converter on Linux sees locks only.
struct FileHolder::Process {
  pid_t pid = -1;
  int release = -1;
};

// The setting is not read here: both held settings take the same lock.
FileHolder::FileHolder(Setting, const std::string& path) : process_(std::make_unique<Process>()) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
  process_->pid = fork();
  if (process_->pid == 0) {
    close(ready[0]);
    close(release[1]);
    const int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A write lock owned by the open file description, over the whole file since l_len stays 0.
    const char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    char c;
    // Keeps the descriptor and its lock until the release pipe reaches end of file, which happens
    // when the destructor closes its end.
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  process_->release = release[1];
  char ok = '0';
  // The constructor returns only after the child answers, so a true held_ means the lock is
  // already in place.
  held_ = read(ready[0], &ok, 1) == 1 && ok == '1';
  close(ready[0]);
}

FileHolder::~FileHolder() {
  close(process_->release);
  int status = 0;
  // Reaping the child means the lock is gone before the caller's next step.
  waitpid(process_->pid, &status, 0);
}

ReadOnlyByPermissions::ReadOnlyByPermissions(const std::string& folder) {
  // Root ignores permission bits, so nothing is changed and folder_ stays empty; RunApart then
  // mounts the folder read-only in the child instead.
  if (geteuid() == 0) return;  // root writes anyway: the child mounts it read-only
  folder_ = folder;
  chmod(folder_.c_str(), 0555);
}

ReadOnlyByPermissions::~ReadOnlyByPermissions() {
  if (!folder_.empty()) chmod(folder_.c_str(), 0755);
}

// Empty: on Linux permissions, a private mount or the write fault seam always gives a read-only
// folder.
std::string ReadOnlyFolderUnavailable() { return ""; }

// Non-blocking, so Opened returns at once when no event is queued.
OpenWatch::OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK)) {
  if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) close(fd_);
}

bool OpenWatch::Available() { return true; }

bool OpenWatch::Opened() const {
  // Any open or access event queued since construction makes read return more than zero; the read
  // consumes the events it returns.
  alignas(inotify_event) char buffer[4096];
  return read(fd_, buffer, sizeof buffer) > 0;
}

}  // namespace tvs::testing
