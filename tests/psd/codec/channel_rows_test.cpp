// Tests of the row-by-row channel decoder against the whole-plane decoder on the same stored
// bytes: every compression, damaged rows, broken and mis-sized zlib streams; and of both
// against zlib's own inflate on damaged streams.
#include "psd/codec/channel_rows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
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
  outcome.plane.reserve(std::size_t(width) * std::size_t(height));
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
  // Planes of no rows or no columns: their stream is checked all the same.
  for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}}) {
    for (const Bytes& stored : {zlib_of({}), Bytes(12, 0xEE), zlib_of(Bytes{1})}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << stored.size() << " bytes");
      const Outcome expected = whole(2, stored, width, height, false);
      const Outcome rows = by_rows(2, stored, width, height, false);
      EXPECT_EQ(rows.failed, expected.failed);
      EXPECT_EQ(expected.failed, stored.size() != zlib_of({}).size());
    }
  }
}

// zlib's own one-shot inflate of a stream into a plane of `size` bytes: the plane when the
// stream fills it exactly, else nothing.
std::optional<Bytes> zlib_plane(const Bytes& stored, std::size_t size) {
  Bytes plane(size + 1);  // one byte more, so that a longer stream shows
  uLongf length = static_cast<uLongf>(plane.size());
  uLong consumed = static_cast<uLong>(stored.size());
  const int status = uncompress2(plane.data(), &length, stored.data(), &consumed);
  if (status != Z_OK || length != size) return std::nullopt;
  plane.pop_back();
  return plane;
}

// The stream of `plane` as deflate writes it at a level and with a strategy.
Bytes deflated(const Bytes& plane, int level, int strategy) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&stream, plane.size()));
  stream.next_in = const_cast<Bytef*>(plane.data());
  stream.avail_in = static_cast<uInt>(plane.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// ZIP planes decode exactly as zlib inflates them, damaged or not: streams of every block
// kind deflate writes, each with every byte changed (by one of four patterns in turn), cut at
// every length and followed by more bytes; whole and by rows alike.
TEST(ChannelRows, ZipStreamsDecodeAsZlibInflatesThem) {
  constexpr int kSmallWidth = 23;
  constexpr int kSmallHeight = 7;
  std::mt19937 random(5);
  Bytes plane(std::size_t(kSmallWidth * kSmallHeight));
  for (std::size_t i = 0; i < plane.size(); ++i) {
    plane[i] = i % 29 < 9 ? std::uint8_t(i / 29) : static_cast<std::uint8_t>(random() % 40);
  }
  struct Stream {
    const char* name;
    Bytes stored;
  };
  const Stream streams[] = {
      {"stored blocks", deflated(plane, 0, Z_DEFAULT_STRATEGY)},
      {"fixed codes", deflated(plane, 6, Z_FIXED)},
      {"dynamic codes", deflated(plane, 9, Z_DEFAULT_STRATEGY)},
      {"literals only", deflated(plane, 6, Z_HUFFMAN_ONLY)},
      {"runs", deflated(plane, 6, Z_RLE)},
  };
  constexpr std::uint8_t kChanges[] = {0x01, 0x10, 0x80, 0xFF};
  std::size_t compared = 0;
  std::size_t decoded = 0;
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.name);
    std::vector<Bytes> variants;
    for (std::size_t i = 0; i < stream.stored.size(); ++i) {
      variants.push_back(stream.stored);
      variants.back()[i] ^= kChanges[i % 4];
      variants.emplace_back(stream.stored.begin(), stream.stored.begin() + std::ptrdiff_t(i));
    }
    variants.push_back(concat({stream.stored, Bytes{0, 0x55}}));
    for (const Bytes& stored : variants) {
      const std::optional<Bytes> expected = zlib_plane(stored, plane.size());
      const Outcome all = whole(2, stored, kSmallWidth, kSmallHeight, false);
      const Outcome rows = by_rows(2, stored, kSmallWidth, kSmallHeight, false);
      ASSERT_EQ(!all.failed, expected.has_value()) << compared;
      ASSERT_EQ(!rows.failed, expected.has_value()) << compared;
      if (expected) {
        ASSERT_TRUE(all.plane == *expected);
        ASSERT_TRUE(rows.plane == *expected);
        ++decoded;
      }
      ++compared;
    }
  }
  // Some changed streams still decode (a changed stored byte, or a bit zlib does not check).
  EXPECT_GT(decoded, 5u);
  EXPECT_GT(compared, 1000u);
}

// A plane larger than the decoder inflates whole (16 MiB) is streamed a chunk of rows at a
// time: it decodes, and fails, as the whole-plane decoder does.
TEST(ChannelRows, LargeZipPlanesAreStreamedToTheSameOutcome) {
  constexpr std::size_t kLargeWidth = 4097;
  constexpr std::size_t kLargeHeight = 4096;
  // Rows of one pattern, each shifted along by a few bytes (built with memcpy: the test runs
  // under the address sanitizer).
  Bytes row(2 * kLargeWidth);
  for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>(x * 7 + x / 13);
  Bytes plane(kLargeWidth * kLargeHeight);
  for (std::size_t y = 0; y < kLargeHeight; ++y) std::memcpy(&plane[y * kLargeWidth], &row[y % 97], kLargeWidth);
  const Bytes zipped = deflated(plane, 1, Z_DEFAULT_STRATEGY);
  Bytes longer = plane;
  longer.push_back(3);
  const struct {
    const char* name;
    Bytes stored;
    bool decodes;
  } cases[] = {
      {"zip", zipped, true},
      {"cut short", Bytes(zipped.begin(), zipped.end() - 9), false},
      {"one byte too many", deflated(longer, 1, Z_DEFAULT_STRATEGY), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whole(2, c.stored, int(kLargeWidth), int(kLargeHeight), false).failed, !c.decodes);
    const Outcome rows = by_rows(2, c.stored, int(kLargeWidth), int(kLargeHeight), false);
    EXPECT_EQ(rows.failed, !c.decodes);
    if (c.decodes) {
      EXPECT_TRUE(rows.plane == plane);
    }
  }
}

// read_rows hands out what next_row would: a ZIP plane inflated straight into the caller's
// plane, and the rows left after some were read one by one.
TEST(ChannelRows, ReadRowsGivesTheRowsNextRowGives) {
  Bytes plane(std::size_t(kWidth * kHeight));
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(i * 13 + i / 5);
  const Bytes zipped = zlib_of(predicted(plane, kWidth));
  for (const std::size_t first_rows : {0u, 4u}) {
    SCOPED_TRACE(first_rows);
    ChannelRowDecoder decoder(3, zipped, kWidth, kHeight, false);
    Bytes out(plane.size());
    for (std::size_t y = 0; y < first_rows; ++y) std::copy_n(decoder.next_row(), kWidth, out.begin() + std::ptrdiff_t(y * kWidth));
    ASSERT_TRUE(decoder.read_rows(out.data() + first_rows * kWidth));
    EXPECT_TRUE(decoder.finish());
    EXPECT_TRUE(out == plane);
  }
  Bytes cut(zipped.begin(), zipped.end() - 3);
  ChannelRowDecoder broken(2, cut, kWidth, kHeight, false);
  Bytes out(plane.size());
  EXPECT_FALSE(broken.read_rows(out.data()));
  EXPECT_FALSE(broken.finish());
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
