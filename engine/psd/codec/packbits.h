// PackBits run-length packets: encoding rows, and strict and tolerant decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// Repeat packets for runs of 3 to 128 equal bytes, literals of up to 128 bytes otherwise
// (pairs stay inside literals); never the no-op header. An empty row gives nothing.
std::vector<std::uint8_t> encode_packbits_row(std::span<const std::uint8_t> row);

// Decodes exactly `expected` bytes, for data whose damage must fail. Raises
// std::runtime_error "PSD PackBits repeat run is truncated", "PSD PackBits literal run is
// truncated" or "PSD PackBits row decoded to the wrong length". The input position where
// decoding stopped goes to `consumed` when given; bytes after it are left unread.
std::vector<std::uint8_t> decode_packbits(std::span<const std::uint8_t> input, std::size_t expected,
                                          std::size_t* consumed);

// Decodes one row of `row_length` bytes without failing: what does not decode stays 0 and
// sets `damaged` (a short packet, a run past the row's end, or a short row). Input left
// after the row is full is ignored.
std::vector<std::uint8_t> decode_packbits_scanline(std::span<const std::uint8_t> input,
                                                   std::size_t row_length, bool* damaged);

}  // namespace psd
}  // namespace kestro
