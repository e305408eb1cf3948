// Whole-file reading with a size cap and read-error checks, and the atomic PSD write.
#include "psd/codec/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "psd/codec/atomic_file_write.h"

namespace kestro::psd {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The message followed by the system's reason for the last failed call.
[[noreturn]] void fail_with_cause(const char* message) {
  throw std::runtime_error(std::string(message) + ": " + std::strerror(errno));
}

}  // namespace

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    fail_with_cause("Could not open PSD file for reading");
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > kMaxPsdFileBytes) {
    fail("PSD file is too large to read");
  }
  // The size is only a hint (the file may change, or not be a regular file); reading goes
  // on until the end and stops one byte past the cap.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(error ? 0 : static_cast<std::size_t>(size));
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got > 0) {
      if (bytes.size() + got > kMaxPsdFileBytes) {
        fail("PSD file is too large to read");
      }
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (got < sizeof chunk) {
      if (std::ferror(file.get())) {
        fail_with_cause("Could not read PSD file");
      }
      if (std::feof(file.get())) {
        break;
      }
    }
  }
  return bytes;
}

void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  write_file_bytes_atomically(path, bytes, "Could not open PSD file for writing",
                              "Could not write PSD file");
}

}  // namespace kestro::psd
