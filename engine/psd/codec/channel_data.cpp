// Channel plane decoding, bit-depth reduction and channel encoding.
#include "psd/codec/channel_data.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "psd/codec/detail/packbits_rows.h"
#include "psd/codec/plane_writing.h"

namespace kestro::psd {

namespace {

// A valid PackBits packet of 2 bytes yields at most 128 bytes.
constexpr std::uint64_t kPackBitsMaxExpansion = 64;

[[noreturn]] void fail_end_of_data() { throw std::runtime_error("Unexpected end of PSD data"); }

// Multiplies sizes taken from the file. A product beyond 64 bits is reported as missing data,
// since no input could hold that many bytes. Testing a for 0 first avoids a division by zero.
std::uint64_t checked_product(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    fail_end_of_data();
  }
  return a * b;
}

std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Turns stored differences back into samples, in place and row by row; each row starts afresh from
// its own first value. The plane must hold height * row_bytes bytes, with row_bytes equal to width
// times the sample size.
void undo_prediction(std::vector<std::uint8_t>& plane, std::uint16_t depth, std::size_t width,
                     std::size_t height, std::size_t row_bytes) {
  if (row_bytes == 0) {
    return;
  }
  std::vector<std::uint8_t> planar;
  if (depth == 32) {
    planar.resize(row_bytes);
  }
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = plane.data() + y * row_bytes;
    if (depth == 16) {
      for (std::size_t x = 1; x < width; ++x) {
        // Going left to right matters, as the left neighbour must already be restored. Sums wrap
        // at 65536: a sample of 0xFFFF followed by a difference of 2 gives 0x0001.
        const auto value =
            static_cast<std::uint16_t>(load_u16(row + 2 * x) + load_u16(row + 2 * (x - 1)));
        row[2 * x] = static_cast<std::uint8_t>(value >> 8);
        row[2 * x + 1] = static_cast<std::uint8_t>(value);
      }
      continue;
    }
    // Depths other than 16 add byte by byte, modulo 256. At 32 bits the sum runs across the
    // borders of the byte planes, so the first byte of one plane builds on the last byte of the
    // plane before it.
    for (std::size_t i = 1; i < row_bytes; ++i) {
      row[i] = static_cast<std::uint8_t>(row[i] + row[i - 1]);
    }
    if (depth == 32) {
      // The row now holds four byte planes (most significant bytes of all samples first);
      // sample x is plane0[x], plane1[x], plane2[x], plane3[x].
      std::memcpy(planar.data(), row, row_bytes);
      for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t b = 0; b < 4; ++b) {
          // With width 2, sample 1 is gathered from planar bytes 1, 3, 5 and 7. The copy is needed
          // because writing samples straight into the row would overwrite plane bytes not yet
          // read.
          row[4 * x + b] = planar[b * width + x];
        }
      }
    }
  }
}

}  // namespace

std::uint8_t unit_byte_from_float(float value) {
  // The negated test is deliberate in its effect: every comparison with NaN is false, so NaN lands
  // here, while value <= 0 would let it through to lround.
  if (!(value > 0.0f)) {
    value = 0.0f;  // negative and NaN
  } else if (value > 1.0f) {
    value = 1.0f;
  }
  // lround takes halves away from zero, so 0.5 becomes 127.5 and then 128.
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

std::uint8_t srgb_byte_from_linear(float value) {
  if (!(value > 0.0f)) {
    return 0;  // negative and NaN
  }
  value = std::fmin(value, 1.0f);
  // The curve is linear near black and a power function above the threshold: linear 0.5 comes out
  // near 0.735, which is byte 188.
  value = value <= 0.0031308f ? value * 12.92f : std::pow(value, 0.41666666f) * 1.055f - 0.055f;
  return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}

std::vector<std::uint8_t> read_rle_channel_from_counts(BigEndianReader& reader,
                                                       std::span<const std::uint32_t> counts,
                                                       std::size_t row_bytes,
                                                       std::size_t* damaged_rows) {
  std::uint64_t stored = 0;
  for (const std::uint32_t count : counts) {
    stored += count;
  }
  // Checking the sum of all rows up front means that no read_span in the loop below can run short
  // halfway through the plane.
  if (stored > reader.remaining()) {
    fail_end_of_data();
  }
  // Damaged rows are zero-filled, so the plane may exceed what its rows decode to, but not
  // what its stored bytes (table entries included) could ever justify.
  const std::uint64_t plane_bytes = checked_product(counts.size(), row_bytes);
  // For 10 rows with 20 stored bytes the limit is 128 * (20 + 20) = 5120 bytes, so rows of 600
  // bytes (6000 in all) are refused before the plane is allocated.
  const std::uint64_t justified = kPackBitsMaxExpansion * 2 * (stored + 2 * counts.size());
  if (plane_bytes > justified) {
    fail_end_of_data();
  }
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(plane_bytes), 0);
  for (std::size_t y = 0; y < counts.size(); ++y) {
    const std::span<const std::uint8_t> input = reader.read_span(counts[y]);
    const std::span<std::uint8_t> out(plane.data() + y * row_bytes, row_bytes);
    // The decoding call must stay on the left of &&: it fills the row and has to run even when the
    // caller passes no counter.
    if (decode_packbits_row_into(input, out) && damaged_rows != nullptr) {
      ++*damaged_rows;
    }
  }
  return plane;
}

std::vector<std::uint32_t> read_row_byte_counts(BigEndianReader& reader, std::uint64_t count,
                                                bool psb) {
  // Tested before the vector is allocated, so a large count cannot claim memory that the input
  // does not back: 1000 rows need 4000 bytes left for PSB, 2000 otherwise.
  if (checked_product(count, psb ? 4 : 2) > reader.remaining()) {
    fail_end_of_data();
  }
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(count));
  for (std::uint32_t& entry : counts) {
    entry = psb ? reader.read_u32() : reader.read_u16();
  }
  return counts;
}

// Each compression leads to big-endian samples at the stored depth, which then share one reduction
// to 8 bits. The reader advances by the plane size for raw data, by the table and its rows for
// PackBits, and by info.data_length for ZIP.
std::vector<std::uint8_t> read_channel_data(BigEndianReader& reader, std::uint16_t compression,
                                            int width, int height, bool psb,
                                            const ChannelDecodeInfo& info,
                                            std::size_t* damaged_rows) {
  if (compression > 3) {
    throw std::runtime_error("Unsupported PSD channel compression");
  }
  if (width < 0 || height < 0) {
    throw std::runtime_error("PSD channel dimensions cannot be negative");
  }
  // The shift is the power of two of the sample size: a width of 100 gives 400 bytes per row at 32
  // bits, 200 at 16 and 100 at any other depth.
  const unsigned shift = info.depth == 32 ? 2 : (info.depth == 16 ? 1 : 0);
  const std::uint64_t row_bytes = std::uint64_t(width) << shift;
  const std::uint64_t plane_bytes = checked_product(row_bytes, std::uint64_t(height));
  std::vector<std::uint8_t> samples;
  if (compression == 0) {
    const std::span<const std::uint8_t> stored = reader.read_span(plane_bytes);
    samples.assign(stored.begin(), stored.end());
  } else if (compression == 1) {
    const std::vector<std::uint32_t> counts = read_row_byte_counts(reader, std::uint64_t(height), psb);
    samples = read_rle_channel_from_counts(reader, counts, row_bytes, damaged_rows);
  } else {
    // The whole stored length is consumed before inflating, so the reader's position afterwards
    // does not depend on the stream's contents.
    const std::span<const std::uint8_t> stored = reader.read_span(info.data_length);
    samples = inflate_channel(stored, plane_bytes);
    if (compression == 3) {
      undo_prediction(samples, info.depth, std::size_t(width), std::size_t(height), row_bytes);
    }
  }
  return convert_channel_to_8bit(std::move(samples), info.depth, info.color_channel);
}

std::vector<std::uint8_t> convert_channel_to_8bit(std::vector<std::uint8_t>&& samples,
                                                  std::uint16_t depth, bool color_channel) {
  if (depth == 16) {
    const std::size_t count = samples.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
      // Output i is written at or before input 2 * i, so no unread sample is overwritten. 65535
      // maps to 255 and 32768 to 128.
      samples[i] = static_cast<std::uint8_t>((load_u16(&samples[2 * i]) + 128u) / 257u);
    }
    samples.resize(count);
  } else if (depth == 32) {
    const std::size_t count = samples.size() / 4;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &samples[4 * i];
      // All four bytes are gathered before samples[i] is stored, which matters for i = 0, where
      // the output replaces the first input byte.
      const std::uint32_t bits = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                 (std::uint32_t{p[2]} << 8) | p[3];
      float value = 0.0f;
      std::memcpy(&value, &bits, sizeof value);
      samples[i] = color_channel ? srgb_byte_from_linear(value) : unit_byte_from_float(value);
    }
    samples.resize(count);
  }
  return std::move(samples);
}

EncodedChannel encode_channel(std::uint16_t id, int width, int height,
                              std::span<const std::uint8_t> plane, bool psb) {
  // Must precede the size test, where a negative dimension would convert to a huge unsigned
  // number.
  if (width < 0 || height < 0) {
    throw std::runtime_error("PSD channel dimensions cannot be negative");
  }
  // Two non-negative ints cannot overflow a 64-bit product. The equality keeps every row described
  // by source, width bytes apart, inside the plane.
  if (std::uint64_t(width) * std::uint64_t(height) != plane.size()) {
    throw std::runtime_error("PSD channel data length does not match its dimensions");
  }
  PlaneSource source;
  source.first = plane.data();
  source.row_stride = std::size_t(width);
  source.width = width;
  source.height = height;
  return encode_channel_from(id, source, psb);
}

}  // namespace kestro::psd
