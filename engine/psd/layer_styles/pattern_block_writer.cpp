// Writing patterns as the records of a 'Patt' block: RGB, 8 bits, raw.
#include <algorithm>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/layer_styles/pattern_blocks.h"

namespace kestro::psd {
namespace {

// Turns patterns into one payload in which each record carries its own length and zero padding.
// serialize_patterns_block filters with writable, lets record_body build each remaining record in
// a separate writer, then copies that body behind its size. record_body asks is_opaque whether a
// transparency array is needed and calls write_array for the arrays that hold samples. Lengths
// inside a record are computed before the samples are appended, so a change to the layout in
// write_array must also change the sums in record_body.
constexpr int kMaxPatternSide = 30000;
// Both sides can pass while the area does not: 30000 x 30000 is 900,000,000 pixels and is refused,
// 8192 x 8192 is exactly at the limit and passes.
constexpr std::uint64_t kMaxPatternPixels = 67'108'864;
// Arrays 0..25: three colour planes, the channels up to the declared count of 24, and the
// two mask arrays of which the last holds transparency.
constexpr std::uint32_t kDeclaredChannels = 24;
constexpr std::uint32_t kArrayCount = kDeclaredChannels + 2;

bool writable(const PatternResource& pattern) {
  const PixelBuffer& tile = pattern.tile;
  return !tile.empty() && tile.format() == PixelFormat::rgba8() && !pattern.id.empty() &&
         pattern.id.size() <= 255 && tile.width() <= kMaxPatternSide &&
         tile.height() <= kMaxPatternSide &&
         std::uint64_t(tile.width()) * std::uint64_t(tile.height()) <= kMaxPatternPixels;
}

// One written array: flag, length, depth, rectangle, depth, raw compression, samples.
void write_array(BigEndianWriter& w, const PixelBuffer& tile, std::size_t channel) {
  const auto width = static_cast<std::uint32_t>(tile.width());
  const auto height = static_cast<std::uint32_t>(tile.height());
  const std::uint32_t pixels = width * height;
  w.write_u32(1);
  // Counts the bytes after this field: depth 4, rectangle 16, depth 2 and compression 1 make 23,
  // plus one byte a pixel. A 2 x 2 tile gives 27.
  w.write_u32(pixels + 23);
  w.write_u32(8);
  w.write_u32(0);
  w.write_u32(0);
  w.write_u32(height);
  w.write_u32(width);
  w.write_u16(8);
  w.write_u8(0);
  std::vector<std::uint8_t>& out = w.bytes();
  const std::span<const std::uint8_t> bytes = tile.data();
  const std::size_t stride = static_cast<std::size_t>(tile.stride_bytes());
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are found by stride, which need not equal width * 4; the output is packed without row
    // gaps.
    const std::uint8_t* row = bytes.data() + y * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      out.push_back(row[x * 4 + channel]);
    }
  }
}

bool is_opaque(const PixelBuffer& tile) {
  for (int y = 0; y < tile.height(); ++y) {
    const std::span<const std::uint8_t> row = tile.row(y);
    for (int x = 0; x < tile.width(); ++x) {
      if (row[static_cast<std::size_t>(x) * 4 + 3] != 255) {
        return false;
      }
    }
  }
  return true;
}

// Record body: u32 version 1 | u32 mode 3 | u16 height | u16 width | Unicode name | u8 id
// length, id | array list (version 3, length, rectangle, channel count 24, 26 arrays).
std::vector<std::uint8_t> record_body(const PatternResource& pattern) {
  const PixelBuffer& tile = pattern.tile;
  const auto width = static_cast<std::uint32_t>(tile.width());
  const auto height = static_cast<std::uint32_t>(tile.height());
  const std::uint32_t pixels = width * height;
  const bool opaque = is_opaque(tile);
  const std::uint32_t written = opaque ? 3 : 4;
  BigEndianWriter w;
  w.write_u32(1);
  w.write_u32(3);
  w.write_u16(static_cast<std::uint16_t>(height));
  w.write_u16(static_cast<std::uint16_t>(width));
  write_descriptor_unicode_string(w, pattern.name);
  w.write_u8(static_cast<std::uint8_t>(pattern.id.size()));
  w.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(pattern.id.data()),
                          pattern.id.size()));
  w.write_u32(3);
  // Bytes after this field: rectangle and channel count 20, each written array pixels + 31, each
  // absent one 4. With 26 arrays that folds into this sum; an opaque 2 x 2 tile gives 3 * 31 + 124
  // = 217.
  w.write_u32(written * (pixels + 27) + 124);
  w.write_u32(0);
  w.write_u32(0);
  w.write_u32(height);
  w.write_u32(width);
  w.write_u32(kDeclaredChannels);
  w.bytes().reserve(w.bytes().size() + std::size_t{written} * (pixels + 31) + 4 * kArrayCount);
  for (std::size_t channel = 0; channel < 3; ++channel) {
    write_array(w, tile, channel);
  }
  // The zero flags go between colour and transparency so that transparency lands at index 25: 3
  // colour arrays + 22 absent = 25. An opaque tile gets 23 absent arrays instead.
  const std::uint32_t absent = kArrayCount - written;
  for (std::uint32_t i = 0; i < absent; ++i) {
    w.write_u32(0);
  }
  if (!opaque) {
    write_array(w, tile, 3);
  }
  return std::move(w.bytes());
}

}  // namespace

std::vector<std::uint8_t> serialize_patterns_block(std::span<const PatternResource> patterns) {
  BigEndianWriter w;
  for (const PatternResource& pattern : patterns) {
    if (!writable(pattern)) {
      continue;
    }
    const std::vector<std::uint8_t> body = record_body(pattern);
    const auto length = static_cast<std::uint32_t>(body.size());
    w.write_u32(length);
    w.write_bytes(body);
    // The padding is not counted in the record's length. A body of 197 bytes gets 3 zeros, one of
    // 200 gets none, so the next record starts on a multiple of four.
    for (std::uint32_t i = 0; i < (4 - length % 4) % 4; ++i) {
      w.write_u8(0);
    }
  }
  return std::move(w.bytes());
}

}  // namespace kestro::psd
