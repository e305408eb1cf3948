// Temporary-file-and-rename writing of whole files.
#include "psd/atomic_file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestro {

namespace {

std::atomic<std::uint64_t> g_temporary_file_counter{0};

constexpr int kMaxNameAttempts = 64;

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  const std::uint64_t counter = g_temporary_file_counter.fetch_add(1);
  std::string name = target.filename().string();
  name += '.';
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter);
  name += ".kestro-tmp";
  return target.parent_path() / name;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Flushes a directory's entries. File systems that cannot sync a directory (EINVAL) count
// as done.
bool sync_directory(const std::filesystem::path& directory) {
  const std::filesystem::path path = directory.empty() ? std::filesystem::path(".") : directory;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return false;
  }
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return synced;
}

}  // namespace

void write_file_bytes_atomically(const std::filesystem::path& target,
                                 std::span<const std::uint8_t> bytes, std::string_view open_error,
                                 std::string_view write_error) {
  // parent_path() is empty for a bare file name, which puts the temporary file in the
  // current directory beside the target.
  std::filesystem::path temporary;
  int fd = -1;
  // Like mkstemp: a name that is taken (perhaps planted as a link) is never opened; the
  // next counter value is tried instead.
  for (int attempt = 0; attempt < kMaxNameAttempts && fd < 0; ++attempt) {
    temporary = temporary_path_for(target);
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    throw std::runtime_error(std::string(open_error));
  }
  bool ok = write_all(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  // A failed close can report a deferred write error, so it counts as a failed write.
  ok = (::close(fd) == 0) && ok;
  // The new directory entry reaches the disk before the rename depends on it.
  ok = ok && sync_directory(target.parent_path());
  if (!ok) {
    remove_quietly(temporary);
    throw std::runtime_error(std::string(write_error));
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    remove_quietly(temporary);
    throw std::runtime_error(std::string(write_error));
  }
  // Without this the rename itself may be lost in a crash. The target already holds the
  // new bytes here, so a failure is reported but cannot be undone.
  if (!sync_directory(target.parent_path())) {
    throw std::runtime_error(std::string(write_error));
  }
}

}  // namespace kestro
