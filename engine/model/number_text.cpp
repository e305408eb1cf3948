// Locale-independent number text: std::to_chars and std::from_chars give the "C" locale's
// forms, where printf and strtod would follow a host locale with a decimal comma.
#include "model/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace kestro {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a number that from_chars found out of range is too large rather than too small:
// the position of its leading non-zero digit (in digits, four bits each for hexadecimal)
// plus its exponent is positive for the former. Out-of-range values lie hundreds of orders
// away from 1, so the rough order decides.
bool out_of_range_is_overflow(std::string_view number, bool hex) {
  const std::size_t exponent_at = number.find_first_of(hex ? "pP" : "eE");
  const std::string_view mantissa = number.substr(0, exponent_at);
  long long exponent = 0;
  if (exponent_at != std::string_view::npos) {
    std::size_t at = exponent_at + 1;
    bool negative = false;
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) {
      negative = number[at] == '-';
      ++at;
    }
    for (; at < number.size() && number[at] >= '0' && number[at] <= '9'; ++at) {
      exponent = std::min(exponent * 10 + (number[at] - '0'), 1'000'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  const long long digit_weight = hex ? 4 : 1;
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  long long order = 0;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] == '.' || mantissa[i] == '0') continue;
    order = i < point ? static_cast<long long>(point - i)
                      : -static_cast<long long>(i - point - 1);
    break;
  }
  return order * digit_weight + exponent > 0;
}

// Moves `at` past whitespace and one "+" or "-"; true for "-".
bool skip_space_and_sign(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_space(text[at])) ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    return text[at++] == '-';
  }
  return false;
}

}  // namespace

void append_number_text(std::string& out, double value) {
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  out.append(buffer, result.ptr);
}

std::string number_text(double value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

std::optional<double> read_number_text(std::string_view text, std::size_t& pos) {
  std::size_t at = pos;
  while (at < text.size() && is_space(text[at])) ++at;
  // from_chars takes a minus sign but no plus sign.
  if (at < text.size() && text[at] == '+') {
    ++at;
    if (at < text.size() && text[at] == '-') return std::nullopt;
  }
  double value = 0.0;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec != std::errc()) return std::nullopt;
  pos = static_cast<std::size_t>(result.ptr - text.data());
  return value;
}

std::optional<double> read_c_number_text(std::string_view text, std::size_t& pos) {
  std::size_t at = pos;
  const bool negative = skip_space_and_sign(text, at);
  // from_chars reads neither a sign nor the "0x" prefix. "0x" without a hexadecimal digit
  // after it is the number 0 followed by an "x", as strtod reads it.
  bool hex = false;
  if (at + 1 < text.size() && text[at] == '0' &&
      (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    const std::size_t digits = at + 2;
    const bool has_digit =
        (digits < text.size() && is_hex_digit(text[digits])) ||
        (digits + 1 < text.size() && text[digits] == '.' && is_hex_digit(text[digits + 1]));
    if (has_digit) {
      hex = true;
      at = digits;
    }
  }
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) return std::nullopt;
  double value = 0.0;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  const auto result = std::from_chars(first, last, value,
                                      hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    const std::string_view number(first, static_cast<std::size_t>(result.ptr - first));
    value = out_of_range_is_overflow(number, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  pos = static_cast<std::size_t>(result.ptr - text.data());
  return negative ? -value : value;
}

std::optional<std::int64_t> read_integer_text(std::string_view text, std::size_t& pos) {
  std::size_t at = pos;
  const bool negative = skip_space_and_sign(text, at);
  const std::size_t digits_start = at;
  // Magnitudes are gathered up to one past the largest positive value, enough for both ends.
  constexpr std::uint64_t kLimit = std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1;
  std::uint64_t magnitude = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[at] - '0');
    magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    ++at;
  }
  if (at == digits_start) return std::nullopt;
  pos = at;
  if (negative) {
    return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::max()
                             : static_cast<std::int64_t>(magnitude);
}

void append_integer_text(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace kestro
