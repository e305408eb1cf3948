// Locale-independent number text: std::to_chars and std::from_chars give the "C" locale's
// forms, where printf and strtod would follow a host locale with a decimal comma.
#include "model/number_text.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace kestro {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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

std::optional<std::int64_t> read_integer_text(std::string_view text, std::size_t& pos) {
  std::size_t at = pos;
  while (at < text.size() && is_space(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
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
