// Telling that a source lacks image data a conversion needs, and saying so in one text.
#include "incomplete_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "jpeg_data_check.h"

namespace dazo::image {
namespace {

constexpr std::size_t kRiffHeaderSize = 12;

std::uint32_t little_endian_u32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace

IncompleteSource::IncompleteSource(const std::string& source)
    : std::runtime_error("cannot read " + source + ": its image data is incomplete (truncated or damaged)") {}

bool webp_cut_short(const std::string& path) {
  // Without waiting for a writer, should path name a pipe; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::array<unsigned char, kRiffHeaderSize> header{};
  struct stat status {};
  const bool read_whole = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                          ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  ::close(fd);
  if (!read_whole || std::memcmp(header.data(), "RIFF", 4) != 0 || std::memcmp(header.data() + 8, "WEBP", 4) != 0) {
    return false;
  }
  // The declared length counts the bytes after the length field itself.
  const std::uint64_t declared_end = std::uint64_t{little_endian_u32(header.data() + 4)} + 8;
  return static_cast<std::uint64_t>(status.st_size) < declared_end;
}

void require_jpeg_rows(const std::string& source, const std::string& loader, long warnings, std::int64_t rows) {
  if (warnings == 0 || !loader.starts_with("jpegload")) return;
  if (jpeg_data_lost(source, rows)) throw IncompleteSource(source);
}

}  // namespace dazo::image
