// Tests of reading a source's bytes, each read checked against its end.
#include "source_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "image_fixture.h"

namespace dazo::image {
namespace {

// Bytes that differ from their neighbours, over more than two of the file's read windows.
std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
  return bytes;
}

// The same bytes in memory and in a file give the same reads, in any order and across the
// file's windows; every read that reaches past the end throws, also where the offset and count
// would wrap around in 64 bits, and nothing is allocated for it.
TEST(SourceBytes, ReadsOfMemoryAndFilesStopAtTheEnd) {
  const test::TempDir dir;
  const std::string bytes = numbered_bytes(200 * 1024);
  const std::string path = dir.file("bytes");
  std::ofstream(path, std::ios::binary) << bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t size = bytes.size();
  const auto byte_at = [&](std::size_t at) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])); };
  for (const bool in_file : {false, true}) {
    SCOPED_TRACE(in_file ? "file" : "memory");
    SourceBytes source = in_file ? SourceBytes(fd, size) : SourceBytes(bytes);
    EXPECT_EQ(source.size(), size);
    EXPECT_TRUE(source.holds(0, size));
    EXPECT_TRUE(source.holds(size, 0));
    EXPECT_FALSE(source.holds(1, size));
    EXPECT_FALSE(source.holds(size + 1, 0));
    EXPECT_FALSE(source.holds(2, kMax));
    // Forwards, backwards and across window edges.
    for (const std::size_t at : {std::size_t{0}, bytes.size() - 1, std::size_t{70000}, std::size_t{65535},
                                 std::size_t{65536}, std::size_t{3}}) {
      EXPECT_EQ(source.byte(at), byte_at(at)) << at;
    }
    EXPECT_EQ(source.number(65534, 4, false), byte_at(65534) << 24 | byte_at(65535) << 16 | byte_at(65536) << 8 |
                                                  byte_at(65537));
    EXPECT_EQ(source.number(size - 2, 2, true), byte_at(size - 1) << 8 | byte_at(size - 2));
    EXPECT_EQ(source.part(131000, 2000), bytes.substr(131000, 2000));
    EXPECT_EQ(source.part(size, 0), "");
    EXPECT_THROW(source.byte(size), std::out_of_range);
    EXPECT_THROW(source.byte(kMax), std::out_of_range);
    EXPECT_THROW(source.number(size - 1, 2, false), std::out_of_range);
    EXPECT_THROW(source.number(kMax - 1, 4, true), std::out_of_range);
    EXPECT_THROW(source.part(size - 10, 11), std::out_of_range);
    EXPECT_THROW(source.part(1, kMax), std::out_of_range);
    // A failed read leaves the reads before and after it as they were.
    EXPECT_EQ(source.byte(size - 1), byte_at(size - 1));
  }
  // A file that no longer holds what its size said.
  ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
  SourceBytes shrunk(fd, size);
  EXPECT_THROW(shrunk.byte(70000), std::runtime_error);
  EXPECT_THROW(shrunk.part(500, 1000), std::runtime_error);
  ::close(fd);
}

}  // namespace
}  // namespace dazo::image
