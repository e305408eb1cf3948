// Lenient number fields, field splitting, UTF-8 walking and safe rounding for the text
// codecs.
#include "psd/text/text_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/number_text.h"

namespace kestro::psd {

namespace {

// Wider than the separator set in split_space_fields: VT and FF count only in the leading run
// there. So "\v1 2" gives "1" and "2", but "1\v2" stays one field.
bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Without a NUL, find gives npos and substr takes the whole view, so no separate case is needed.
std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

std::optional<double> parse_double(std::string_view field) {
  std::size_t pos = 0;
  const std::optional<double> value = read_c_number_text(up_to_nul(field), pos);
  // Infinities and NaN are refused here, so callers can pass the result to value_or, std::clamp
  // and range tests without checking for them again.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

int parse_int_or(std::string_view field, int fallback) {
  std::size_t pos = 0;
  const std::optional<std::int64_t> value = read_integer_text(up_to_nul(field), pos);
  if (!value) return fallback;
  // strtol's long is narrowed to 32 bits; values past that range saturate rather than
  // wrap into unrelated numbers.
  if (*value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (*value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(*value);
}

std::optional<long long> parse_whole_integer(std::string_view field) {
  std::size_t pos = 0;
  const std::optional<std::int64_t> value = read_integer_text(field, pos);
  // The field is passed uncut, unlike in parse_int_or, so a NUL inside it counts as unread text
  // and makes the field fail.
  if (!value || pos != field.size()) return std::nullopt;
  return *value;
}

std::vector<std::string_view> split_tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      // The rest after the last TAB is pushed even when empty, so the result has one field more
      // than the line has TABs: "a\t\tb" gives "a", "", "b", and an empty line gives one empty
      // field. The views point into the line's storage and must not outlive it.
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::vector<std::string_view> split_space_fields(std::string_view text) {
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < text.size() && is_c_space(text[at])) ++at;
  while (at < text.size()) {
    while (at < text.size() && separator(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !separator(text[at])) ++at;
    // Trailing separators leave start at the end of the text with nothing after it; this test
    // keeps that from becoming an empty field.
    if (at > start) fields.push_back(text.substr(start, at - start));
  }
  return fields;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be negative, which would break the range tests and the table index below.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                      c == '~';
    if (keep) {
      out.push_back(c);
    } else {
      // TAB, LF and "%" are escaped too, so an encoded name cannot split a field or a line of a
      // run form. The two bytes C3 A9 become "%C3%A9".
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0x0F]);
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes from 0x80 up are left alone, so UTF-8 sequences survive unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Requires at < text.size(): the lead byte is read unchecked, and the count of bytes after it
// would wrap at the end of the text.
Utf8Character next_utf8_character(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(text[i])}; };
  const std::uint32_t lead = byte(at);
  const std::size_t left = text.size() - at - 1;
  if (lead < 0x80) return {lead, 1, 1};
  if (lead >= 0xC0 && lead <= 0xDF && left >= 1) {
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    return {((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F), 2, 1};
  }
  if (lead >= 0xE0 && lead <= 0xEF && left >= 2) {
    return {((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F), 3, 1};
  }
  if (lead >= 0xF0 && lead <= 0xF7 && left >= 3) {
    const std::uint32_t cp = ((lead & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) |
                             ((byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F);
    // The units follow the decoded value, not the sequence length: F0 9F 98 80 is 0x1F600 and
    // takes two, while a four-byte form of a value up to 0xFFFF takes one.
    return {cp, 4, static_cast<std::uint8_t>(cp > 0xFFFF ? 2 : 1)};
  }
  // Only one byte is consumed, so the bytes after a cut sequence are read afresh: E2 82 at the end
  // of the text gives two "?".
  return {'?', 1, 1};
}

std::size_t utf16_unit_count(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = next_utf8_character(text, at);
    units += c.units;
    // At least one byte is consumed each time, and never more than are left, so the walk ends
    // exactly at the end of the text.
    at += c.bytes;
  }
  return units;
}

long long round_to_integer(double value) {
  if (std::isnan(value)) return 0;
  // std::llround has no defined result outside the range of long long. The bound lies a little
  // below 2^63 (about 9.223e18), so values between the two saturate as well.
  if (value >= 9.2e18) return std::numeric_limits<long long>::max();
  if (value <= -9.2e18) return std::numeric_limits<long long>::min();
  return std::llround(value);
}

int round_to_int32(double value) {
  // Going through the 64-bit result keeps the NaN and overflow handling in one place; only the
  // narrowing is left to do here.
  const long long rounded = round_to_integer(value);
  if (rounded > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (rounded < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

std::string fixed_number_text(double value, int precision) {
  // %f of the largest doubles needs over 300 digits.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, precision);
  // std::to_chars writes no closing NUL, so the length comes from result.ptr.
  return std::string(buffer, result.ptr);
}

}  // namespace kestro::psd
