// Tests of the row-by-row channel decoder against the whole-plane decoder on the same stored
// bytes: every compression, damaged rows, broken and mis-sized zlib streams.
#include "psd/codec/channel_rows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>

#include "psd/codec/channel_data.h"
#include "psd/codec/packbits.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::concat;
using test::u16be;
using test::u32be;

constexpr int kWidth = 37;
constexpr int kHeight = 11;

struct Outcome {
  bool failed = false;
  Bytes plane;
  std::size_t damaged = 0;
};

Outcome by_rows(std::uint16_t compression, const Bytes& stored, int width, int height, bool psb) {
  ChannelRowDecoder decoder(compression, stored, width, height, psb);
  Outcome outcome;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = decoder.next_row();
    if (row == nullptr) break;
    outcome.plane.insert(outcome.plane.end(), row, row + width);
  }
  outcome.failed = !decoder.finish();
  if (outcome.failed) outcome.plane.clear();
  outcome.damaged = decoder.damaged_rows();
  return outcome;
}

Outcome whole(std::uint16_t compression, const Bytes& stored, int width, int height, bool psb) {
  BigEndianReader reader(stored);
  const ChannelDecodeInfo info{8, false, stored.size()};
  Outcome outcome;
  try {
    outcome.plane = read_channel_data(reader, compression, width, height, psb, info,
                                      &outcome.damaged);
  } catch (const std::runtime_error&) {
    outcome.failed = true;
  }
  return outcome;
}

Bytes zlib_of(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

Bytes predicted(Bytes plane, int width) {
  for (std::size_t y = 0; y < plane.size() / std::size_t(width); ++y) {
    for (std::size_t x = std::size_t(width) - 1; x >= 1; --x) {
      std::uint8_t* row = plane.data() + y * std::size_t(width);
      row[x] = static_cast<std::uint8_t>(row[x] - row[x - 1]);
    }
  }
  return plane;
}

// The row table (u16, or u32 for PSB) and the rows of each row's PackBits packets.
Bytes packbits_of(const Bytes& plane, int width, bool psb) {
  Bytes table;
  Bytes rows;
  for (std::size_t y = 0; y < plane.size() / std::size_t(width); ++y) {
    const Bytes row = encode_packbits_row(
        std::span<const std::uint8_t>(plane).subspan(y * std::size_t(width), std::size_t(width)));
    table = concat({table, psb ? u32be(std::uint32_t(row.size())) : u16be(std::uint16_t(row.size()))});
    rows = concat({rows, row});
  }
  return concat({table, rows});
}

TEST(ChannelRows, DecodeWhatTheWholePlaneDecoderDecodes) {
  std::mt19937 random(11);
  Bytes plane(std::size_t(kWidth * kHeight));
  for (std::size_t i = 0; i < plane.size(); ++i) {
    plane[i] = random() % 3 == 0 ? 7 : static_cast<std::uint8_t>(random());
  }
  Bytes longer = plane;
  longer.push_back(1);
  Bytes shorter = plane;
  shorter.pop_back();
  const Bytes zipped = zlib_of(plane);
  Bytes flipped = zipped;
  flipped[flipped.size() / 2] ^= 0x55;
  Bytes damaged_row = packbits_of(plane, kWidth, false);
  damaged_row[2 * kHeight] = 0x7F;  // the first literal claims 128 bytes
  Bytes past_rows = packbits_of(plane, kWidth, false);
  past_rows[0] = 0x7F;  // the first row claims more bytes than are stored

  struct Case {
    const char* name;
    std::uint16_t compression;
    Bytes stored;
    bool psb;
  };
  const Case cases[] = {
      {"raw", 0, plane, false},
      {"raw, short", 0, shorter, false},
      {"PackBits", 1, packbits_of(plane, kWidth, false), false},
      {"PackBits, PSB table", 1, packbits_of(plane, kWidth, true), true},
      {"PackBits, damaged row", 1, damaged_row, false},
      {"PackBits, rows past the data", 1, past_rows, false},
      {"PackBits, short table", 1, Bytes{0, 1, 2}, false},
      {"zip", 2, zipped, false},
      {"zip with prediction", 3, zlib_of(predicted(plane, kWidth)), false},
      {"zip, cut short", 2, Bytes(zipped.begin(), zipped.end() - 9), false},
      {"zip, one byte too many", 2, zlib_of(longer), false},
      {"zip, one byte too few", 2, zlib_of(shorter), false},
      {"zip, damaged", 2, flipped, false},
      {"zip, not zlib", 2, Bytes(40, 0xEE), false},
      {"zip, with bytes after the stream", 3, concat({zlib_of(predicted(plane, kWidth)), Bytes{1, 2}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome expected = whole(c.compression, c.stored, kWidth, kHeight, c.psb);
    const Outcome rows = by_rows(c.compression, c.stored, kWidth, kHeight, c.psb);
    EXPECT_EQ(rows.failed, expected.failed);
    EXPECT_TRUE(rows.plane == expected.plane);
    EXPECT_EQ(rows.damaged, expected.damaged);
  }
}

TEST(ChannelRows, HugePlanesOfFewBytesFailWithoutAllocating) {
  for (const std::uint16_t compression : {0, 1, 2, 3}) {
    SCOPED_TRACE(compression);
    ChannelRowDecoder decoder(compression, Bytes(16, 0x81), 300000, 300000, true);
    EXPECT_TRUE(decoder.failed());
    EXPECT_EQ(decoder.next_row(), nullptr);
  }
}

}  // namespace
}  // namespace kestro::psd
