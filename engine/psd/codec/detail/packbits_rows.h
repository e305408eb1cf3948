// PackBits helpers shared by the channel and composite codecs of the PSD folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "psd/codec/big_endian_reader.h"

namespace kestro::psd {

// Tolerant decoding into `out`, every byte of which is written: what the input does not
// reach is 0. True when the row is damaged.
bool decode_packbits_row_into(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);

// Makes an odd-length encoded row even by splitting its first literal of two or more bytes
// into a one-byte literal and the rest. Returns false when the row has no such literal.
bool split_first_long_literal(std::vector<std::uint8_t>& row);
// The same on `size` encoded bytes with room for one more; the new size (`size` when the
// row has no such literal).
std::size_t split_first_long_literal_in_place(std::uint8_t* row, std::size_t size);

// More than the bytes one row of `size` bytes can encode to: a literal adds one header byte
// for up to 128 bytes, and a repeat packet saves at least one.
constexpr std::size_t packbits_row_bound(std::size_t size) { return size + size / 128 + 2; }

// Encodes one row into `out`, which has room for packbits_row_bound(row.size()) bytes (one
// more when the row may be split to even length afterwards); the bytes written. The same
// packets as encode_packbits_row.
std::size_t encode_packbits_row_to(std::span<const std::uint8_t> row, std::uint8_t* out);

// The row byte-count table of all rows of all planes (u16 entries, u32 for PSB), then the
// rows, plane by plane. With `even_rows` every odd row is made even. Raises
// std::runtime_error "PSD channel dimensions cannot be negative", "PSD channel data length
// does not match its dimensions" and "PSD PackBits row is too large".
std::vector<std::uint8_t> encode_packbits_rows(std::span<const std::uint8_t> planes, int width,
                                               int height, std::uint16_t plane_count, bool psb,
                                               bool even_rows);

// Row byte counts: `count` entries of u16 (u32 for PSB), checked against the bytes left
// before anything is reserved.
std::vector<std::uint32_t> read_row_byte_counts(BigEndianReader& reader, std::uint64_t count,
                                                bool psb);

// Reads and decodes one plane of counts.size() rows of `row_bytes` bytes each; damaged rows
// are counted into `damaged_rows`. The stored rows must be present and able to justify the
// plane's size (a valid row expands at most 64-fold) before the plane is allocated, else
// "Unexpected end of PSD data".
std::vector<std::uint8_t> read_rle_channel_from_counts(BigEndianReader& reader,
                                                       std::span<const std::uint32_t> counts,
                                                       std::size_t row_bytes,
                                                       std::size_t* damaged_rows);

// Inflates one zlib stream (RFC 1950) into `out`, which it must fill exactly; false on any
// damage, a wrong checksum or another length. Throws std::bad_alloc when the decompressor's
// memory cannot be had.
bool inflate_zlib_stream(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);

// Inflates one zlib stream to exactly `expected` bytes; raises "PSD zip-compressed channel
// data is corrupt" on any failure or length mismatch, and before allocating when the input
// is too short to inflate to that length.
std::vector<std::uint8_t> inflate_channel(std::span<const std::uint8_t> input,
                                          std::uint64_t expected);

}  // namespace kestro::psd
