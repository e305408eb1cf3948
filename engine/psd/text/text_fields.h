// Small text utilities shared by the text-layer codecs: lenient number fields read the way
// strtod and strtol read them in the "C" locale, field splitting, UTF-8 walking that counts
// UTF-16 units as utf8_to_utf16 does, and rounding that never overflows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::psd {

// The field up to its first NUL, read as strtod reads it (leading white space skipped,
// trailing characters ignored); a value only when something was read and it is finite.
std::optional<double> parse_double(std::string_view field);
// The field read as strtol reads it in base 10, saturated to the 32-bit range; the fallback
// when no digit was read.
int parse_int_or(std::string_view field, int fallback);
// The whole field as a base-10 integer (strtol's form, nothing after it); nothing otherwise.
std::optional<long long> parse_whole_integer(std::string_view field);

// Cut at every TAB; empty fields kept.
std::vector<std::string_view> split_tab_fields(std::string_view line);
// Fields separated by runs of space, TAB, CR or LF; no empty fields.
std::vector<std::string_view> split_space_fields(std::string_view text);

// ASCII letters, digits and "-._~" kept; every other byte as "%" and two upper-case digits.
std::string percent_encode(std::string_view text);
// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view text);

// One character of UTF-8 text as utf8_to_utf16 reads it: a byte that does not start a
// complete sequence is "?" of one byte; continuation bits are taken unchecked.
struct Utf8Character {
  std::uint32_t code_point = 0;
  std::uint8_t bytes = 1;  // consumed
  std::uint8_t units = 1;  // UTF-16 units: 2 for code points from 0x10000
};
Utf8Character next_utf8_character(std::string_view text, std::size_t at);
// The number of UTF-16 units utf8_to_utf16 gives for the text.
std::size_t utf16_unit_count(std::string_view text);

// Halves away from zero; NaN gives 0 and values past the range its nearest end.
long long round_to_integer(double value);
int round_to_int32(double value);
// printf's "%.<precision>f" in the "C" locale.
std::string fixed_number_text(double value, int precision);

}  // namespace kestro::psd
