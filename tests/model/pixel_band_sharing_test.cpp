// Buffers that share bands, written through every writable accessor: each write reaches the
// written buffer only. Plain vectors copied from both buffers before the write are the
// reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/pixel_buffer.h"

namespace kestro {
namespace {

// 16,385 rgba8 pixels make a 65,540-byte row, just over a quarter of a band's 256 KiB: two
// rows a band, so six rows are three bands, as small as three bands get.
constexpr int kShareWidth = 16385;
constexpr int kShareHeight = 6;
constexpr std::size_t kShareStride = std::size_t(kShareWidth) * 4;
constexpr std::size_t kShareBytes = kShareStride * kShareHeight;

// The test code runs unoptimised: large copies and comparisons go through memcpy and memcmp.
using SharedBytes = std::vector<std::uint8_t>;

// The bytes as the const rows read them (which never detach), copied into `out`.
void copy_shared_rows(const PixelBuffer& buffer, SharedBytes& out) {
  out.resize(buffer.byte_size());
  for (int y = 0; y < buffer.height(); ++y) {
    const std::span<const std::uint8_t> row = buffer.row(y);
    std::memcpy(out.data() + std::size_t(y) * row.size(), row.data(), row.size());
  }
}

SharedBytes shared_rows(const PixelBuffer& buffer) {
  SharedBytes out;
  copy_shared_rows(buffer, out);
  return out;
}

// Every byte tells where it is.
PixelBuffer sharing_buffer() {
  static const SharedBytes pattern = [] {
    SharedBytes bytes(kShareBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + (i >> 16) * 7 + 1);
    return bytes;
  }();
  SharedBytes bytes(kShareBytes);
  std::memcpy(bytes.data(), pattern.data(), kShareBytes);
  return PixelBuffer(kShareWidth, kShareHeight, PixelFormat::rgba8(), std::move(bytes));
}

PixelBuffer sharing_buffer_of(const SharedBytes& bytes) {
  SharedBytes copy(bytes.size());
  std::memcpy(copy.data(), bytes.data(), bytes.size());
  return PixelBuffer(kShareWidth, kShareHeight, PixelFormat::rgba8(), std::move(copy));
}

testing::AssertionResult same_shared_bytes(std::span<const std::uint8_t> actual, std::span<const std::uint8_t> expected) {
  if (actual.size() != expected.size()) {
    return testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size();
  }
  if (std::memcmp(actual.data(), expected.data(), actual.size()) == 0) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << "byte " << at << " (row " << at / kShareStride << ") is "
                                     << int(actual[at]) << " instead of " << int(expected[at]);
}

// The rows of `buffer`, read one by one, against `expected`.
testing::AssertionResult rows_hold(const PixelBuffer& buffer, const SharedBytes& expected) {
  static SharedBytes rows;
  copy_shared_rows(buffer, rows);
  return same_shared_bytes(rows, expected);
}

// One write through one writable accessor, at byte `at` of the rows.
struct SharingWrite {
  const char* name;
  std::function<void(PixelBuffer&, std::size_t at, std::uint8_t value)> on_buffer;
  bool whole = false;  // sets every byte
};

const std::vector<SharingWrite>& sharing_writes() {
  static const std::vector<SharingWrite> writes = {
      {"row", [](PixelBuffer& b, std::size_t at, std::uint8_t v) { b.row(int(at / kShareStride))[at % kShareStride] = v; }},
      {"pixel",
       [](PixelBuffer& b, std::size_t at, std::uint8_t v) {
         b.pixel(int(at % kShareStride / 4), int(at / kShareStride))[at % 4] = v;
       }},
      {"data", [](PixelBuffer& b, std::size_t at, std::uint8_t v) { b.data()[at] = v; }},
      {"mutable_bytes", [](PixelBuffer& b, std::size_t at, std::uint8_t v) { b.mutable_bytes()[at] = v; }},
      {"clear", [](PixelBuffer& b, std::size_t, std::uint8_t v) { b.clear(v); }, true},
  };
  return writes;
}

// Writes through `writer`, then checks both buffers, row by row and whole, against copies of
// their bytes taken before the write (with the write applied to the writer's copy).
void expect_write_stays_in(PixelBuffer& writer, const PixelBuffer& other, const SharingWrite& write,
                           std::size_t at, std::uint8_t value) {
  static SharedBytes writer_model, other_model;
  copy_shared_rows(writer, writer_model);
  copy_shared_rows(other, other_model);
  write.on_buffer(writer, at, value);
  if (write.whole) {
    std::memset(writer_model.data(), value, writer_model.size());
  } else {
    writer_model[at] = value;
  }
  EXPECT_TRUE(rows_hold(other, other_model)) << "the other buffer";
  EXPECT_TRUE(rows_hold(writer, writer_model)) << "the written buffer";
  EXPECT_TRUE(same_shared_bytes(other.data(), other_model)) << "the other buffer, read whole";
  EXPECT_TRUE(same_shared_bytes(std::as_const(writer).data(), writer_model)) << "the written buffer, read whole";
}

// A buffer computed afresh from `older` whose middle band differs, sharing the equal bands.
PixelBuffer newer_sharing_equal_bands(const PixelBuffer& older) {
  SharedBytes bytes = shared_rows(older);
  bytes[kShareStride * 3 + 8] ^= 0xff;  // row 3: the second band
  PixelBuffer newer = sharing_buffer_of(bytes);
  newer.share_equal_bands(older);
  return newer;
}

TEST(PixelBandSharing, AWholeBufferWriteOfTheOlderBufferLeavesTheBandsItSharesWithTheNewer) {
  PixelBuffer older = sharing_buffer();
  ASSERT_EQ(older.band_rows(), 2);
  SharedBytes bytes = shared_rows(older);
  bytes[kShareStride * 3] ^= 0xff;
  PixelBuffer newer = sharing_buffer_of(bytes);
  newer.share_equal_bands(older);
  ASSERT_TRUE(rows_hold(newer, bytes));
  ASSERT_FALSE(newer.contiguous());  // the first and last bands are the older buffer's

  older.data()[5] = 200;  // row 0, a band the newer buffer shares
  EXPECT_TRUE(rows_hold(newer, bytes));
  older.clear(9);
  EXPECT_TRUE(rows_hold(newer, bytes));
  EXPECT_TRUE(rows_hold(older, SharedBytes(kShareBytes, 9)));
}

// After share_equal_bands, two writes through either buffer, by every accessor, at a row of
// a shared band (row 1), of the band that differs (row 2) and of the last band (row 5).
TEST(PixelBandSharing, EveryWriteAfterSharingEqualBandsStaysInItsBuffer) {
  for (const SharingWrite& write : sharing_writes()) {
    for (const int row : {1, 2, 5}) {
      for (const bool through_older : {true, false}) {
        SCOPED_TRACE(std::string(write.name) + " row " + std::to_string(row) + (through_older ? " older" : " newer"));
        PixelBuffer older = sharing_buffer();
        PixelBuffer newer = newer_sharing_equal_bands(older);
        PixelBuffer& writer = through_older ? older : newer;
        const PixelBuffer& other = through_older ? newer : older;
        const std::size_t at = kShareStride * std::size_t(row) + 12;
        expect_write_stays_in(writer, other, write, at, 77);
        // Again, now that the first write has settled who holds what.
        expect_write_stays_in(writer, other, write, at + 4, 78);
      }
    }
  }
}

// Every way two buffers come to share storage, then every pair of writes, each through
// either buffer: the other buffer keeps its bytes.
TEST(PixelBandSharing, EverySharingPathKeepsTwoBuffersApartThroughAnyTwoWrites) {
  struct Path {
    const char* name;
    std::function<std::pair<PixelBuffer, PixelBuffer>()> make;
  };
  const Path paths[] = {
      {"copy",
       [] {
         PixelBuffer first = sharing_buffer();
         PixelBuffer second = first;
         return std::pair{std::move(first), std::move(second)};
       }},
      {"copy, then a row written in the copy",
       [] {
         PixelBuffer first = sharing_buffer();
         PixelBuffer second = first;
         second.row(2)[0] = 1;
         return std::pair{std::move(first), std::move(second)};
       }},
      {"copy, then a row written in the original",
       [] {
         PixelBuffer first = sharing_buffer();
         PixelBuffer second = first;
         first.row(2)[0] = 1;
         return std::pair{std::move(first), std::move(second)};
       }},
      {"copy of a buffer in pieces that was read whole",
       [] {
         PixelBuffer first = sharing_buffer();
         const PixelBuffer kept = first;
         first.row(0)[0] = 2;
         static_cast<void>(std::as_const(first).data());  // makes the joined copy
         PixelBuffer second = first;
         return std::pair{std::move(first), std::move(second)};
       }},
      {"equal bands shared",
       [] {
         PixelBuffer older = sharing_buffer();
         PixelBuffer newer = newer_sharing_equal_bands(older);
         return std::pair{std::move(older), std::move(newer)};
       }},
      {"every band equal",
       [] {
         PixelBuffer older = sharing_buffer();
         PixelBuffer newer = sharing_buffer_of(shared_rows(older));
         newer.share_equal_bands(older);
         return std::pair{std::move(older), std::move(newer)};
       }},
      {"equal bands shared with a copy in pieces",
       [] {
         PixelBuffer older = sharing_buffer();
         PixelBuffer copy = older;
         copy.row(4)[1] = 3;
         PixelBuffer newer = newer_sharing_equal_bands(copy);
         return std::pair{std::move(copy), std::move(newer)};
       }},
  };
  // One accessor of each way in: data() is mutable_bytes() and pixel() is row().
  const std::vector<SharingWrite>& all = sharing_writes();
  const SharingWrite writes[] = {all[0], all[2], all[4]};
  for (const Path& path : paths) {
    for (const SharingWrite& first_write : writes) {
      for (const SharingWrite& second_write : writes) {
        for (int writers = 0; writers < 4; ++writers) {  // bit 0: the first write's buffer, bit 1: the second's
          SCOPED_TRACE(std::string(path.name) + ": " + first_write.name + " then " + second_write.name +
                       ", writers " + std::to_string(writers));
          auto buffers = path.make();
          PixelBuffer* pair[2] = {&buffers.first, &buffers.second};
          const int first = writers & 1, second = (writers >> 1) & 1;
          expect_write_stays_in(*pair[first], *pair[1 - first], first_write, kShareStride * 1 + 4, 11);
          expect_write_stays_in(*pair[second], *pair[1 - second], second_write, kShareStride * 4 + 8, 12);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestro
