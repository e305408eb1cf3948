// Rice codes for bytes that are mostly small differences: the entropy coder of kept image
// data, several times faster than deflate on the noise of photographs.
//
// Each byte is read as a signed difference and folded to 0, 1, 2, ... (0, -1, 1, -2, ...).
// Blocks of 64 bytes each choose the parameter k (3 bits) that codes them shortest and code every folded value v as
// v >> k in unary (ones closed by a zero) followed by its low k bits; a quotient of 8 or
// more is written as 8 ones and the 8 bits of v.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestro::psd {

// Codes `bytes` into `out`; the bytes written, or 0 when they might not fit in `out` (each
// block is started only with room for its longest coding, 129 bytes, and 4 more).
std::size_t encode_residuals(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out);

// Decodes exactly out.size() bytes from `codes`; false when the codes end first.
bool decode_residuals(std::span<const std::uint8_t> codes, std::span<std::uint8_t> out);

}  // namespace kestro::psd
