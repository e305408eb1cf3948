// Reads of a source's bytes, each checked against the source's end by the reader itself.
#include "source_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace dazo::image {
namespace {

// A file is read through a window of this size.
constexpr std::size_t kWindowSize = 64 * 1024;

}  // namespace

void SourceBytes::require(std::uint64_t offset, std::uint64_t count) const {
  // holds subtracts instead of adding offset and count, so a pair whose sum would wrap around is
  // refused too.
  if (!holds(offset, count)) {
    throw std::out_of_range("read of " + std::to_string(count) + " bytes at " + std::to_string(offset) +
                            " past the end of a " + std::to_string(size_) + "-byte source");
  }
}

// Does no range check of its own: callers run require first. pread may return fewer bytes than
// asked, hence the loop.
void SourceBytes::read_file(std::uint64_t offset, char* into, std::size_t count) const {
  for (std::size_t got = 0; got < count;) {
    const ssize_t n = ::pread(fd_, into + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file; without this the loop would never finish.
    if (n <= 0) throw std::runtime_error("the file could not be read where it should hold bytes");
    got += static_cast<std::size_t>(n);
  }
}

unsigned SourceBytes::byte(std::uint64_t offset) {
  require(offset, 1);
  if (fd_ < 0) return static_cast<unsigned char>(memory_[offset]);
  // The first test keeps the unsigned subtraction from wrapping; the initially empty window fails
  // the second and forces a load.
  if (offset < window_start_ || offset - window_start_ >= window_.size()) {
    // Near the end the window shrinks: offset 90000 of 100000 bytes loads 10000.
    std::string window(static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, size_ - offset)), '\0');
    read_file(offset, window.data(), window.size());
    // Replaced only after the read succeeded, so a throw leaves the old window and its start
    // matching.
    window_ = std::move(window);
    window_start_ = offset;
  }
  return static_cast<unsigned char>(window_[offset - window_start_]);
}

std::uint64_t SourceBytes::number(std::uint64_t offset, int count, bool little_endian) {
  if (count < 1 || count > 8) throw std::invalid_argument("a number is 1 to 8 bytes long");
  require(offset, static_cast<std::uint64_t>(count));
  std::uint64_t value = 0;
  // Bytes 12 34 (hex) give 0x1234, or 0x3412 when little-endian, as the last byte is then taken
  // first.
  for (int i = 0; i < count; ++i) value = value << 8 | byte(offset + (little_endian ? count - 1 - i : i));
  return value;
}

std::string SourceBytes::part(std::uint64_t offset, std::uint64_t count) {
  require(offset, count);
  if (fd_ < 0) return std::string(memory_.substr(offset, count));
  std::string bytes(static_cast<std::size_t>(count), '\0');
  // Goes straight to the file and leaves the window as it was.
  read_file(offset, bytes.data(), bytes.size());
  return bytes;
}

}  // namespace dazo::image
