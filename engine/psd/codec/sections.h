// Length-prefixed sections, tagged-block framing, field range checks and the canvas limit
// for writing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro KESTRO_API {
namespace psd {

// Each reads a length (u32, or u64 for the _u64 form) and raises std::runtime_error
// "Invalid PSD " + what + " length" when it exceeds the bytes left after the field.
// read_section_length* leave the reader at the start of the section; skip_length_block
// skips it; read_length_block returns a copy of it.
std::uint32_t read_section_length(BigEndianReader& reader, const char* what);
std::uint64_t read_section_length_u64(BigEndianReader& reader, const char* what);
void skip_length_block(BigEndianReader& reader, const char* what);
std::vector<std::uint8_t> read_length_block(BigEndianReader& reader, const char* what);

// u32 length ("section length" range check), then the bytes; no padding.
void write_length_prefixed_block(BigEndianWriter& writer, const std::vector<std::uint8_t>& bytes);
void write_signature(BigEndianWriter& writer, const std::array<char, 4>& signature);

// True for the keys whose length field is 8 bytes wide in a PSB file.
bool tagged_block_length_is_u64(std::string_view key);

// One tagged block: "8B64" and a u64 length when `psb` and the block was read with a long
// length or its key is a long-length key, else "8BIM" and a u32 length; the key; with
// `pad_to_even`, one zero byte after an odd payload, counted by the length.
void write_additional_layer_block(BigEndianWriter& writer, const std::array<char, 4>& key,
                                  std::span<const std::uint8_t> payload, bool psb,
                                  bool read_with_long_length, bool pad_to_even);

// The value narrowed, or std::runtime_error "PSD field is too large: " + what.
std::uint32_t checked_u32(std::size_t value, const char* what);
std::uint16_t checked_u16(std::size_t value, const char* what);

inline constexpr std::int32_t kMaxPsdSide = 30000;
inline constexpr std::int32_t kMaxPsbSide = 300000;

}  // namespace psd
}  // namespace kestro
