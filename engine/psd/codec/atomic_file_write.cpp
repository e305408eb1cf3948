// Temporary-file-and-rename writing of whole files.
#include "psd/codec/atomic_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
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

// The text followed by the system's reason for `error` ("...: No space left on device").
[[noreturn]] void fail_with_cause(std::string_view text, int error) {
  std::string message(text);
  message += ": ";
  message += std::strerror(error);
  throw std::runtime_error(message);
}

// The file a write to `target` replaces: where a symbolic link, or a chain of them, ends
// (whether that file exists yet or not), else the target itself. The links stay and the
// file they name gets the new bytes. A chain longer than the system follows (a loop) is
// not resolved: the target itself is replaced, like a file.
std::filesystem::path final_path(const std::filesystem::path& target) {
  constexpr int kMaxLinks = 40;
  std::filesystem::path path = target;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) return target;
    // A relative link is relative to the folder that holds it.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return target;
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

// 0 when every byte is written, else the error.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// Flushes a directory's entries: 0, or the error. File systems that cannot sync a
// directory (EINVAL) count as done.
int sync_directory(const std::filesystem::path& directory) {
  const std::filesystem::path path = directory.empty() ? std::filesystem::path(".") : directory;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno;
  }
  const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return error;
}

// The permission bits of the regular file a write replaces; none for a new file, which
// keeps the usual ones (0666 less the process's umask).
std::optional<mode_t> replaced_permissions(const std::filesystem::path& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return std::nullopt;
  return existing.st_mode & 07777;
}

// Whether `path` names something other than a regular file or a folder (a device, a pipe,
// a socket), which a rename would replace with a plain file.
bool is_special_file(const std::filesystem::path& path) {
  struct stat existing {};
  return ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
         !S_ISDIR(existing.st_mode);
}

// Writes the bytes into the special file itself, as a shell redirection would.
void write_in_place(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    std::string_view open_error, std::string_view write_error) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail_with_cause(open_error, errno);
  int error = write_all(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) fail_with_cause(write_error, error);
}

}  // namespace

void write_file_bytes_atomically(const std::filesystem::path& target,
                                 std::span<const std::uint8_t> bytes, std::string_view open_error,
                                 std::string_view write_error) {
  const std::filesystem::path final = final_path(target);
  if (is_special_file(final)) {
    write_in_place(final, bytes, open_error, write_error);
    return;
  }
  const std::optional<mode_t> permissions = replaced_permissions(final);
  // parent_path() is empty for a bare file name, which puts the temporary file in the
  // current directory beside the target.
  std::filesystem::path temporary;
  int fd = -1;
  int error = 0;
  // Like mkstemp: a name that is taken (perhaps planted as a link) is never opened; the
  // next counter value is tried instead.
  for (int attempt = 0; attempt < kMaxNameAttempts && fd < 0; ++attempt) {
    temporary = temporary_path_for(final);
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    error = fd < 0 ? errno : 0;
    if (fd < 0 && error != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    fail_with_cause(open_error, error);
  }
  if (permissions && ::fchmod(fd, *permissions) != 0) {
    error = errno;
  }
  if (error == 0) error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // A failed close can report a deferred write error, so it counts as a failed write.
  if (::close(fd) != 0 && error == 0) error = errno;
  // The new directory entry reaches the disk before the rename depends on it.
  if (error == 0) error = sync_directory(final.parent_path());
  if (error != 0) {
    remove_quietly(temporary);
    fail_with_cause(write_error, error);
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, final, renamed);
  if (renamed) {
    remove_quietly(temporary);
    fail_with_cause(write_error, renamed.value());
  }
  // Without this the rename itself may be lost in a crash. The target already holds the
  // new bytes here, so a failure is reported but cannot be undone.
  if (const int synced = sync_directory(final.parent_path()); synced != 0) {
    fail_with_cause(write_error, synced);
  }
}

}  // namespace kestro
