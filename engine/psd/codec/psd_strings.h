// PSD text fields: UTF-8 to UTF-16, length-counted Unicode strings, Pascal strings and
// 4-character block keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro KESTRO_API {
namespace psd {

// Never fails: a byte that does not start a complete sequence becomes one '?' unit and
// decoding resumes at the next byte; code points above 0xFFFF become surrogate pairs.
std::vector<std::uint16_t> utf8_to_utf16(std::string_view utf8);

// u32 unit count ("unicode string length" range check), then the units big-endian; no NUL.
std::vector<std::uint8_t> unicode_string_payload(std::string_view utf8);
// The text of such a payload as UTF-8; empty when the payload is shorter than 4 bytes,
// cannot hold its count, or decodes to nothing. NUL units vanish; a broken surrogate pair
// gives '?'.
std::optional<std::string> read_unicode_string_payload(std::span<const std::uint8_t> payload);

// Reads `count` big-endian UTF-16 units and returns them as UTF-8: NUL units are skipped, a
// high surrogate that is not the last unit takes the next unit with it (a valid pair gives
// its code point, anything else one '?'), every other unit is appended as its own value (so
// a lone surrogate keeps its 3-byte form). The caller checks that the units are present.
std::string read_utf16_units_as_utf8(BigEndianReader& reader, std::uint64_t count);

// Length byte and text, then zero padding so that 1 + length is a multiple of `alignment`
// (at least 1). Short data raises "Unexpected end of PSD data", also for missing padding.
std::string read_pascal_string(BigEndianReader& reader, std::size_t alignment);
// The text cut to 255 bytes (possibly inside a UTF-8 sequence) and padded likewise.
void write_pascal_string(BigEndianWriter& writer, const std::string& text, std::size_t alignment);

// The key when the text is exactly 4 bytes long.
std::optional<std::array<char, 4>> block_key_from_string(std::string_view text);

}  // namespace psd
}  // namespace kestro
