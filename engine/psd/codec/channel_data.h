// One channel plane of a PSD/PSB file: decoding any of the four compressions at 8, 16 or 32
// bits into an 8-bit plane, encoding for writing, and the damaged-row warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/export.h"
#include "psd/codec/big_endian_reader.h"

namespace kestro KESTRO_API {
namespace psd {

// One plane ready to write.
struct EncodedChannel {
  std::uint16_t id = 0;  // PSD channel id in two's complement (0xFFFF transparency)
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t compression = 0;  // 0 raw, 1 PackBits
  // PackBits: the row byte-count table, then the rows; raw: width x height bytes.
  std::vector<std::uint8_t> data;
  // The size of the encoded bytes when they are not in `data`: the document writer measures
  // each plane first and encodes it straight into the file once the records are written.
  std::optional<std::uint64_t> deferred_size;

  std::uint64_t stored_size() const { return deferred_size.value_or(data.size()); }
};

// How one stored plane is decoded.
struct ChannelDecodeInfo {
  std::uint16_t depth = 8;     // 8, 16 or 32
  bool color_channel = false;  // 32-bit colour planes get the sRGB transfer curve
  std::uint64_t data_length = 0;  // stored bytes after the compression code (ZIP only)
};

// PackBits when strictly smaller than the raw plane, else raw. Raises what the PackBits
// row encoder raises ("PSD channel dimensions cannot be negative", "PSD channel data length
// does not match its dimensions", "PSD PackBits row is too large").
EncodedChannel encode_channel(std::uint16_t id, int width, int height,
                              std::span<const std::uint8_t> plane, bool psb);

// Decodes one plane stored with `compression` (0 raw, 1 PackBits with its row table of
// `height` u16 entries, u32 for PSB, 2 ZIP, 3 ZIP with prediction) and reduces it to 8 bits:
// width x height bytes. Damaged PackBits rows are recovered as far as they decode and
// counted into `damaged_rows` (may be null). Raises std::runtime_error "Unsupported PSD
// channel compression" (before reading), "PSD zip-compressed channel data is corrupt",
// "PSD channel dimensions cannot be negative" and "Unexpected end of PSD data" (also when
// the stored data is too short to justify the plane's size, checked before allocating).
std::vector<std::uint8_t> read_channel_data(BigEndianReader& reader, std::uint16_t compression,
                                            int width, int height, bool psb,
                                            const ChannelDecodeInfo& info,
                                            std::size_t* damaged_rows);

// Reduces big-endian 16-bit or 32-bit float samples to bytes in the same storage: 16-bit v
// becomes (v + 128) / 257; 32-bit values are clamped to 0..1 (NaN to 0), colour planes go
// through the sRGB transfer curve, then rounded x 255. Other depths are returned unchanged.
std::vector<std::uint8_t> convert_channel_to_8bit(std::vector<std::uint8_t>&& samples,
                                                  std::uint16_t depth, bool color_channel);

// A 32-bit sample as a byte: clamped to 0..1 (NaN to 0), rounded x 255. The colour of a
// 32-bit document is linear light; srgb_byte_from_linear encodes it with the sRGB transfer
// curve first, as the document's colour planes and the colours of its shape fills are.
std::uint8_t unit_byte_from_float(float value);
std::uint8_t srgb_byte_from_linear(float value);

}  // namespace psd
}  // namespace kestro
