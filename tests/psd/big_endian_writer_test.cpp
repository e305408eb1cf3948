// Tests of the big-endian writer.
#include "psd/big_endian_writer.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;

// Writes one value of each width to a single writer and compares the whole output, so a wrong
// width or byte order shifts or changes what follows.
TEST(BigEndianWriter, WritesEveryWidthMostSignificantByteFirst) {
  BigEndianWriter writer;
  writer.write_u8(7);
  writer.write_u16(0x0102);
  writer.write_u32(0x03040506);
  // Both halves are non-zero, giving 0,0,0,1,0,0,0,2, so swapped words would show.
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

}  // namespace
}  // namespace kestro::psd
