// The source file of one conversion: opened once, read with checked reads, watched for change.
#include "source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace dazo::image {
namespace {

// What identifies a file and its contents' version, as far as the system tells: the device and
// inode the path led to, the size, and the times of the last change to the data and to the file.
// The status-change time also moves when a writer sets the modification time back.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec status_changed{};
};

FileStamp stamp_of(const struct stat& status) {
  return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A source must be a file: a device such as /dev/zero would be read without end, a pipe would
// wait for a writer forever, and a folder holds no image. Decided from the name alone, before
// anything opens it (opening some devices acts on them); a missing or unreadable file is left to
// the loader's own report.
void require_regular_file(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return;
  const char* kind = "a device";
  if (S_ISDIR(status.st_mode)) {
    kind = "a folder";
  } else if (S_ISFIFO(status.st_mode)) {
    kind = "a pipe";
  } else if (S_ISSOCK(status.st_mode)) {
    kind = "a socket";
  }
  throw std::runtime_error(std::string("it is ") + kind + ", not a regular file");
}

}  // namespace

struct SourceFile::State {
  int fd = -1;
  FileStamp opened;
  // Set by the first read that finds the file ending before its size at opening; reads run on
  // libvips' worker threads.
  std::atomic<bool> shrank{false};

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

void SourceFile::open(const std::string& path) {
  path_ = path;
  state_.reset();
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return;
  require_regular_file(named);
  // Non-blocking: should the name be swapped for a pipe after the check, opening it cannot wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  auto state = std::make_shared<State>();
  state->fd = fd;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return;
  require_regular_file(opened);
  state->opened = stamp_of(opened);
  state_ = std::move(state);
}

std::uint64_t SourceFile::size() const {
  return state_ != nullptr ? static_cast<std::uint64_t>(state_->opened.size) : 0;
}

std::int64_t SourceFile::read_at(std::uint64_t offset, void* into, std::size_t count) const {
  const std::uint64_t end = size();
  if (state_ == nullptr || offset >= end) return 0;
  if (count > end - offset) count = static_cast<std::size_t>(end - offset);
  auto* bytes = static_cast<char*>(into);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(state_->fd, bytes + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) {
      // The file ends before the size it had when opened: it was cut while being read.
      state_->shrank.store(true);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

bool SourceFile::changed() const {
  if (state_ == nullptr) return false;
  if (state_->shrank.load()) return true;
  const FileStamp& opened = state_->opened;
  struct stat now {};
  if (::fstat(state_->fd, &now) != 0 || now.st_size != opened.size || !same_time(now.st_mtim, opened.modified) ||
      !same_time(now.st_ctim, opened.status_changed)) {
    return true;
  }
  // A file renamed over the path, or the path removed, leaves the open file intact but no longer
  // the one the path names.
  struct stat named {};
  return ::stat(path_.c_str(), &named) != 0 || named.st_dev != opened.device || named.st_ino != opened.inode;
}

}  // namespace dazo::image
