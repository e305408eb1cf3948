// Reads of a source's bytes, each checked against the source's end by the reader itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dazo::image {

// The bytes of a source held in memory, or of a file read in place through a window. Every read
// checks that the source holds what it asks for: one past the end throws std::out_of_range
// (whatever check its caller forgot), so no byte outside the source is ever read. A file that
// cannot be read where it should hold bytes (it shrank, or the disc failed) throws
// std::runtime_error.
class SourceBytes {
 public:
  explicit SourceBytes(std::string_view memory) : memory_(memory), size_(memory.size()) {}
  // The file open as fd, of the size given; fd stays open, and the caller's.
  SourceBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  std::uint64_t size() const { return size_; }
  // Whether the source holds `count` bytes from `offset`.
  bool holds(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

  // The byte at offset.
  unsigned byte(std::uint64_t offset);
  // `count` (1 to 8) bytes from offset as one number, most or least significant byte first.
  std::uint64_t number(std::uint64_t offset, int count, bool little_endian);
  // `count` bytes from offset.
  std::string part(std::uint64_t offset, std::uint64_t count);

 private:
  void require(std::uint64_t offset, std::uint64_t count) const;
  void read_file(std::uint64_t offset, char* into, std::size_t count) const;

  std::string_view memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string window_;
  std::uint64_t window_start_ = 0;
};

}  // namespace dazo::image
