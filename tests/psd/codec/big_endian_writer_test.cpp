// Tests of the big-endian writer.
#include "psd/codec/big_endian_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;

// Checks the bytes the writer produces, first for each value width and then for one sample written
// in each storage mode: its own buffer, a ByteBuffer, a fixed region and counting only. The last
// test covers how a ByteBuffer hands its memory over.
TEST(BigEndianWriter, WritesEveryWidthMostSignificantByteFirst) {
  BigEndianWriter writer;
  writer.write_u8(7);
  writer.write_u16(0x0102);
  writer.write_u32(0x03040506);
  writer.write_u64((1ULL << 32) + 2);
  writer.write_bytes(Bytes{});
  writer.write_bytes(Bytes{9, 8});
  write_i32(writer, -2);
  write_f32(writer, 1.0f);
  write_f64(writer, 1.0);
  EXPECT_EQ(writer.bytes(), (Bytes{7,    1,    2,    3,    4,    5,    6,    0,    0, 0, 1, 0, 0, 0,
                                   2,    9,    8,    0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0x80, 0, 0, 0x3F,
                                   0xF0, 0,    0,    0,    0,    0,    0}));
}

// Writes, an extension filled by the caller and a patched length, in each mode.
void write_sample(BigEndianWriter& writer) {
  // Holds the place of the length, which is known only at the end: 10 bytes in total less these 4
  // gives 6.
  writer.write_u32(0);
  writer.write_u16(0x0102);
  // The pointer can be null when there is no storage to fill; the size still grows by 3.
  if (std::uint8_t* extension = writer.extend(3)) {
    extension[0] = 5;
    extension[1] = 6;
    extension[2] = 7;
  }
  writer.write_u8(8);
  writer.patch_u32(0, static_cast<std::uint32_t>(writer.size() - 4));
}

TEST(BigEndianWriter, EveryModeWritesTheSameBytes) {
  const Bytes expected{0, 0, 0, 6, 1, 2, 5, 6, 7, 8};
  BigEndianWriter own;
  write_sample(own);
  EXPECT_EQ(own.bytes(), expected);

  ByteBuffer buffer;
  BigEndianWriter appending(buffer);
  write_sample(appending);
  EXPECT_EQ(Bytes(buffer.data(), buffer.data() + buffer.size()), expected);

  // The 0xEE filler would show any byte the writer failed to set.
  Bytes region(expected.size(), 0xEE);
  BigEndianWriter in_place(region.data(), region.size());
  write_sample(in_place);
  EXPECT_EQ(region, expected);
  // The region is exactly full, so one more byte must throw and not run past its end.
  EXPECT_THROW(in_place.write_u8(0), std::length_error);

  BigEndianWriter counter = BigEndianWriter::counter();
  write_sample(counter);
  EXPECT_EQ(counter.size(), expected.size());
  EXPECT_TRUE(counter.bytes().empty());
}

TEST(ByteBuffer, ReleasesItsBytesToTheCAllocator) {
  ByteBuffer buffer;
  buffer.append(Bytes{1, 2, 3}.data(), 3);
  *buffer.extend(1) = 4;
  ByteBuffer moved = std::move(buffer);
  EXPECT_EQ(buffer.size(), 0u);
  ASSERT_EQ(moved.size(), 4u);
  // From here the caller owns the memory and must give it to free, not delete.
  std::uint8_t* bytes = moved.release();
  EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(moved.size(), 0u);
  std::free(bytes);
  // Even an empty buffer releases a non-null pointer, so null need not be treated as the empty
  // case.
  std::uint8_t* empty = ByteBuffer().release();
  EXPECT_NE(empty, nullptr);
  std::free(empty);
}

}  // namespace
}  // namespace kestro::psd
