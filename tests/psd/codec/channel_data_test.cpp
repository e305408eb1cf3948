// Tests of channel plane decoding in every compression and depth against independent
// encoders, bit-depth reduction, channel encoding, hostile sizes and the damage warning.
#include "psd/codec/channel_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::concat;
using test::error_of;
using test::u16be;
using test::u32be;

// PackBits as the format describes it, independently of the engine's encoder: repeat
// packets for any run of two or more, literals otherwise.
Bytes book_packbits(std::span<const std::uint8_t> row) {
  Bytes out;
  std::size_t i = 0;
  while (i < row.size()) {
    std::size_t run = 1;
    // A run stops at 128, the longest that one repeat packet can carry; a longer one goes on in
    // the next packet.
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) {
      ++run;
    }
    if (run >= 2) {
      // The header is 257 minus the run length, so a run of 2 gives 255 and a run of 128 gives
      // 129.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    std::size_t start = i;
    // The literal ends just before a byte that equals its successor, so that the next pass starts
    // a repeat there. It takes at least one byte, because a run of 1 means that the next byte
    // differs or the row ends; the length minus one below therefore cannot wrap.
    while (i < row.size() && i - start < 128 && !(i + 1 < row.size() && row[i + 1] == row[i])) {
      ++i;
    }
    out.push_back(static_cast<std::uint8_t>(i - start - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
               row.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

Bytes book_zlib(const Bytes& data) {
  // compressBound gives the worst-case size for the buffer. compress2 then overwrites size with
  // the bytes it really wrote, and the resize cuts the buffer to that.
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

// Big-endian samples whose 8-bit reduction is exactly `value`.
Bytes sample_of(std::uint8_t value, std::uint16_t depth) {
  if (depth == 16) {
    // Multiplying by 257 puts the value in both bytes: 200 becomes 0xC8C8, and 51400 / 257 is 200
    // again with no rounding.
    return u16be(static_cast<std::uint16_t>(value * 257));
  }
  if (depth == 32) {
    // Float samples run from 0 to 1, so the value is stored as its fraction of 255, with the bits
    // of the float written big-endian.
    return u32be(std::bit_cast<std::uint32_t>(static_cast<float>(value) / 255.0f));
  }
  return {value};
}

// Prediction as the format stores it: differences of samples (16-bit), or of bytes after
// splitting 32-bit samples into byte planes.
Bytes predict(const Bytes& raw, std::uint16_t depth, std::size_t width, std::size_t height) {
  Bytes out = raw;
  const std::size_t row_bytes = raw.size() / height;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + y * row_bytes;
    if (depth == 16) {
      // Works from right to left, so that the left neighbour still holds its original sample when
      // it is subtracted. The width must be at least 1, since width - 1 would wrap for 0.
      for (std::size_t x = width - 1; x >= 1; --x) {
        // The difference wraps at 16 bits: sample 1 after sample 2 is stored as 0xFFFF, and adding
        // it back modulo 65536 restores 1.
        const std::uint16_t v = static_cast<std::uint16_t>((row[2 * x] << 8 | row[2 * x + 1]) -
                                                           (row[2 * x - 2] << 8 | row[2 * x - 1]));
        row[2 * x] = static_cast<std::uint8_t>(v >> 8);
        row[2 * x + 1] = static_cast<std::uint8_t>(v);
      }
      continue;
    }
    if (depth == 32) {
      Bytes planar(row_bytes);
      for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t b = 0; b < 4; ++b) {
          // Byte b of sample x moves to b * width + x, so the row holds all the top bytes first.
          // At width 37 the bytes of sample 0 land at 0, 37, 74 and 111.
          planar[b * width + x] = row[4 * x + b];
        }
      }
      std::copy(planar.begin(), planar.end(), row);
    }
    // Rows of 8-bit samples and split 32-bit rows share this step. In a 32-bit row the differences
    // run on across the borders between the byte planes.
    for (std::size_t i = row_bytes - 1; i >= 1; --i) {
      row[i] = static_cast<std::uint8_t>(row[i] - row[i - 1]);
    }
  }
  return out;
}

TEST(ChannelData, EveryCompressionAndDepthDecodesIndependentEncodings) {
  // The fixed seed gives the same planes on each run, so a failure can be repeated.
  std::mt19937 random(3);
  const int width = 37;
  const int height = 11;
  for (const std::uint16_t depth : {8, 16, 32}) {
    Bytes expected(std::size_t(width * height));
    for (std::uint8_t& value : expected) {
      // About a quarter of the values are 200, so that equal neighbours turn up among the noise
      // and PackBits rows mix repeats with literals.
      value = random() % 4 == 0 ? 200 : static_cast<std::uint8_t>(random());
    }
    Bytes raw;
    // The raw samples are built from the 8-bit answer, so one expected plane serves all four
    // compressions and both table widths at this depth.
    for (const std::uint8_t value : expected) {
      const Bytes sample = sample_of(value, depth);
      raw.insert(raw.end(), sample.begin(), sample.end());
    }
    const std::size_t row_bytes = raw.size() / std::size_t(height);
    for (const std::uint16_t compression : {0, 1, 2, 3}) {
      for (const bool psb : {false, true}) {
        Bytes stored;
        if (compression == 0) {
          stored = raw;
        } else if (compression == 1) {
          Bytes rows;
          for (int y = 0; y < height; ++y) {
            const Bytes packed = book_packbits(std::span<const std::uint8_t>(raw).subspan(std::size_t(y) * row_bytes, row_bytes));
            // Here stored collects only the row lengths while the packets gather in rows, because
            // the whole table comes before the first packet. The psb flag widens each length from
            // two bytes to four.
            stored = concat({stored, psb ? u32be(std::uint32_t(packed.size())) : u16be(std::uint16_t(packed.size()))});
            rows = concat({rows, packed});
          }
          stored = concat({stored, rows});
        } else {
          stored = book_zlib(compression == 3 ? predict(raw, depth, width, height) : raw);
        }
        stored.push_back(0xAB);  // the next channel's data
        BigEndianReader reader(stored);
        // The length given leaves out the extra byte at the end. One byte must remain after the
        // read, which shows that the decoder stops exactly at the end of its own channel.
        ChannelDecodeInfo info{depth, false, stored.size() - 1};
        std::size_t damaged = 0;
        EXPECT_EQ(read_channel_data(reader, compression, width, height, psb, info, &damaged), expected)
            << "depth " << depth << " compression " << compression;
        EXPECT_EQ(reader.remaining(), 1U);
        EXPECT_EQ(damaged, 0U);
      }
    }
  }
}

TEST(ChannelData, ReductionToEightBits) {
  // The step from 0 to 1 lies between 0x0080 and 0x0081: 128 / 257 is 0.498 and 129 / 257 is
  // 0.502. The ninth byte is half a sample and is dropped, so four values come out.
  Bytes sixteen = concat({u16be(0x0000), u16be(0x0080), u16be(0x0081), u16be(0xFFFF), Bytes{7}});
  EXPECT_EQ(convert_channel_to_8bit(std::move(sixteen), 16, false), (Bytes{0, 0, 1, 255}));
  const auto floats = [](std::initializer_list<float> values) {
    Bytes out;
    for (const float v : values) {
      out = concat({out, u32be(std::bit_cast<std::uint32_t>(v))});
    }
    return out;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With the flag set, floats go through the sRGB curve: 0.5 becomes 188 and 0.0031308 * 12.92 *
  // 255 rounds to 10. Without it they are only scaled, to 128 and 1. Either way negative values
  // and NaN give 0 and values above 1 give 255.
  EXPECT_EQ(convert_channel_to_8bit(floats({-1.0f, 0.0031308f, 0.5f, 2.0f, nan}), 32, true),
            (Bytes{0, 10, 188, 255, 0}));
  EXPECT_EQ(convert_channel_to_8bit(floats({-1.0f, 0.0031308f, 0.5f, 2.0f, nan}), 32, false),
            (Bytes{0, 1, 128, 255, 0}));
  // Samples of 8 bits come back unchanged, even with the flag set.
  EXPECT_EQ(convert_channel_to_8bit(Bytes{1, 2, 3}, 8, true), (Bytes{1, 2, 3}));
}

TEST(ChannelData, DamagedRowsAreRecoveredAndCounted) {
  // Row 0 is cut short, row 1 is whole.
  const Bytes stored = concat({u16be(2), u16be(2), Bytes{0x02, 5}, Bytes{0xFE, 6}});
  BigEndianReader reader(stored);
  std::size_t damaged = 0;
  // Header 0x02 announces three literals, but the row's two bytes hold only one: the 5 is kept and
  // the other pixels read as 0. Header 0xFE repeats the 6 three times, as 257 - 254 is 3.
  EXPECT_EQ(read_channel_data(reader, 1, 3, 2, false, ChannelDecodeInfo{}, &damaged),
            (Bytes{5, 0, 0, 6, 6, 6}));
  EXPECT_EQ(damaged, 1U);
}

TEST(ChannelData, BadAndHostileInputFailsBeforeAllocating) {
  struct Case {
    const char* name;
    Bytes stored;
    std::uint16_t compression;
    int width, height;
    std::uint64_t data_length;
    const char* error;
  };
  const Bytes one = book_zlib(Bytes(6, 1));
  // The zlib stream holds six bytes, so widths 5 and 7 are each off by one. A plane of 300000 x
  // 300000 has 90,000,000,000 samples, too many for a 32-bit product. The case with empty rows
  // supplies a complete table of 300000 zero lengths and must still fail.
  const Case cases[] = {
      {"compression 4", {}, 4, 1, 1, 0, "Unsupported PSD channel compression"},
      {"zip one byte more", one, 2, 5, 1, one.size(), "PSD zip-compressed channel data is corrupt"},
      {"zip one byte less", one, 2, 7, 1, one.size(), "PSD zip-compressed channel data is corrupt"},
      {"zip garbage", Bytes(10, 0x55), 2, 2, 2, 10, "PSD zip-compressed channel data is corrupt"},
      {"zip bomb claim", one, 3, 300000, 300000, one.size(), "PSD zip-compressed channel data is corrupt"},
      {"raw short", Bytes(5, 0), 0, 2, 3, 0, "Unexpected end of PSD data"},
      {"row table past the end", Bytes(10, 0), 1, 1, 300000, 0, "Unexpected end of PSD data"},
      {"empty rows of a huge plane", Bytes(600000, 0), 1, 300000, 300000, 0, "Unexpected end of PSD data"},
      {"rows past the end", concat({u16be(50), Bytes{0}}), 1, 1, 1, 0, "Unexpected end of PSD data"},
      {"negative size", {}, 0, -1, 1, 0, "PSD channel dimensions cannot be negative"},
  };
  for (const Case& c : cases) {
    BigEndianReader reader(c.stored);
    ChannelDecodeInfo info{8, false, c.data_length};
    EXPECT_EQ(error_of([&] { read_channel_data(reader, c.compression, c.width, c.height, false, info, nullptr); }),
              c.error)
        << c.name;
  }
  // With no rows there is no row table to read either, so an empty reader gives an empty plane and
  // no error.
  BigEndianReader empty(std::span<const std::uint8_t>{});
  EXPECT_TRUE(read_channel_data(empty, 1, 100, 0, false, ChannelDecodeInfo{}, nullptr).empty());
}

TEST(ChannelData, EncodesPackBitsOnlyWhenSmaller) {
  // One pixel takes one byte raw but four as PackBits, two for its row length and two for its
  // packet, so it stays raw.
  const EncodedChannel tiny = encode_channel(0xFFFF, 1, 1, Bytes{9}, false);
  EXPECT_EQ(tiny.compression, 0);
  EXPECT_EQ(tiny.data, Bytes{9});
  EXPECT_EQ(tiny.id, 0xFFFF);
  const EncodedChannel flat = encode_channel(1, 100, 100, Bytes(10000, 4), false);
  EXPECT_EQ(flat.compression, 1);
  // Each row of 100 equal bytes packs into one two-byte packet. With its two-byte length that
  // makes 4 * 100 = 400 bytes, and with the four-byte lengths checked below 6 * 100 = 600.
  EXPECT_EQ(flat.data.size(), 400U);
  BigEndianReader reader(flat.data);
  EXPECT_EQ(read_channel_data(reader, 1, 100, 100, false, ChannelDecodeInfo{}, nullptr), Bytes(10000, 4));
  EXPECT_EQ(encode_channel(1, 100, 100, Bytes(10000, 4), true).data.size(), 600U);
  EXPECT_EQ(error_of([] { encode_channel(0, 2, 2, Bytes(3, 0), false); }),
            "PSD channel data length does not match its dimensions");
}

}  // namespace
}  // namespace kestro::psd
