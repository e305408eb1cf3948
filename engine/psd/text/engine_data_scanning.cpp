// EngineData scanning: numbers, brackets, dictionaries, strings and colours found by byte
// search in type-tool data, and the four scanners the layer-record reader calls.
#include "psd/text/engine_data_scanning.h"

#include <algorithm>
#include <cmath>

#include "model/number_text.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/text/detail/engine_data_scan.h"
#include "psd/text/detail/generated_engine_data.h"
#include "psd/text/text_fields.h"

namespace kestro::psd {

namespace {

// Finds numbers, flags, strings, dictionaries and colours in EngineData by searching its bytes,
// without building a tree. The number reader and the string skipper carry the rest: key lookups
// and range finders are built on them, and the fill-colour and layer-text searches combine those.
// The extract functions at the end wrap a byte span, call one of these searches and clamp the
// numbers they return. Results are offsets or views into the caller's text, except decoded strings
// and number lists, which are copies. No state is kept between calls, and data that is missing or
// unusable gives an empty result or the fallback.
constexpr std::size_t kNumberTextLimit = 48;

// Clamps while the value is still a wide integer, so 300 becomes 255 and -4 becomes 0 instead of
// wrapping in the cast.
std::uint8_t clamp_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp<long long>(round_to_integer(value), 0, 255));
}

// Decides whether a key match is really the start of a longer key. As "-" and digits count,
// "/Leading-5" is no match for "/Leading"; a space or bracket must come before the number.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

void append_utf16_code_units(std::string& out, std::string_view bytes, bool little_endian) {
  const auto unit_at = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint32_t>(little_endian ? (b << 8) | a : (a << 8) | b);
  };
  // Integer division drops an odd last byte, so unit_at can always read two bytes.
  const std::size_t count = bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t unit = unit_at(2 * i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const std::uint32_t low = unit_at(2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra increment then steps over the low half.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner has no valid UTF-8 form and becomes U+FFFD. Just that one
    // unit is used up, so the unit after it is decoded on its own.
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
}

}  // namespace

bool is_engine_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<std::pair<double, std::size_t>> read_engine_number(std::string_view text,
                                                                 std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  // The view need not end in a NUL and may run on for a long way, so the reader is given a bounded
  // piece. A NUL inside it ends the number text, as it would end a C string.
  std::string_view window = text.substr(at, kNumberTextLimit);
  window = window.substr(0, window.find('\0'));
  std::size_t pos = 0;
  const std::optional<double> value = read_c_number_text(window, pos);
  if (!value) return std::nullopt;
  // The reader counts from the start of the window; adding `at` makes the offset valid in the
  // caller's text.
  return std::pair{*value, at + pos};
}

std::optional<double> first_engine_number_after(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  if (!key.empty()) {
    const std::size_t found = text.find(key);
    if (found == std::string_view::npos) return std::nullopt;
    at = found + key.size();
  }
  while (at < text.size() && is_engine_space(text[at])) ++at;
  const auto number = read_engine_number(text, at);
  if (!number || !std::isfinite(number->first)) return std::nullopt;
  return number->first;
}

// The key must not be empty, because each retry resumes behind the key and would otherwise stay in
// place. A match that is part of a longer key, or that has no finite number behind it, leads to
// the next occurrence.
std::optional<double> engine_number_after_key(std::string_view text, std::string_view key) {
  std::size_t found = text.find(key);
  while (found != std::string_view::npos) {
    std::size_t at = found + key.size();
    if (at < text.size() && is_word_byte(text[at])) {
      found = text.find(key, at);
      continue;
    }
    while (at < text.size() && (is_engine_space(text[at]) || text[at] == '[' || text[at] == '(')) {
      ++at;
    }
    // The skipping has used up the text, so no later occurrence can exist.
    if (at >= text.size()) return std::nullopt;
    const auto number = read_engine_number(text, at);
    if (number && std::isfinite(number->first)) return number->first;
    found = text.find(key, at);
  }
  return std::nullopt;
}

bool engine_bool_after_key(std::string_view text, std::string_view key, bool fallback) {
  const std::size_t found = text.find(key);
  if (found == std::string_view::npos) return fallback;
  std::size_t at = found + key.size();
  while (at < text.size() && is_engine_space(text[at])) ++at;
  const std::string_view rest = text.substr(std::min(at, text.size()));
  // Too short to hold "true". Other values, such as the number in "/AutoLeading 1.2", also end in
  // the fallback.
  if (rest.size() <= 3) return fallback;
  if (rest.substr(0, 4) == "true") return true;
  if (rest.size() >= 5 && rest.substr(0, 5) == "false") return false;
  return fallback;
}

std::vector<double> parse_engine_number_array(std::string_view text) {
  std::vector<double> numbers;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_engine_space(text[at]) || text[at] == ',') {
      ++at;
      continue;
    }
    const auto number = read_engine_number(text, at);
    // Moves on by one byte so that stray bytes cannot stall the loop: "0.5,x 2" gives 0.5 and 2.
    if (!number) {
      ++at;
      continue;
    }
    if (std::isfinite(number->first)) numbers.push_back(number->first);
    // A number that is not finite is left out of the list, but its bytes are still passed.
    at = number->second;
  }
  return numbers;
}

std::size_t engine_string_body_end(std::string_view text, std::size_t open) {
  // The parenthesis at `open` is already counted. In "(a(b)c)" the depth goes to 2 at offset 2,
  // back to 1 at offset 4 and to 0 at offset 6, which is returned.
  int depth = 1;
  for (std::size_t at = open + 1; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\\') {
      // Jumps over the escaped byte, so an escaped parenthesis neither opens nor closes a level.
      ++at;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return at;
    }
  }
  return text.size();
}

std::optional<std::pair<std::size_t, std::size_t>> balanced_range_after(std::string_view text,
                                                                        std::string_view key,
                                                                        char open, char close) {
  const std::size_t found = text.find(key);
  if (found == std::string_view::npos) return std::nullopt;
  const std::size_t after = found + key.size();
  if (after >= text.size()) return std::nullopt;
  // The bracket need not follow the key directly; the first one anywhere after it is taken.
  const std::size_t first = text.find(open, after);
  if (first == std::string_view::npos) return std::nullopt;
  int depth = 0;
  for (std::size_t at = first; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\\') {
      ++at;
    } else if (c == '(' && open != '(') {
      // String bodies (font names in UTF-16 among them) may hold bracket bytes.
      at = engine_string_body_end(text, at);
    } else if (c == open) {
      ++depth;
    } else if (c == close) {
      // Tested before the decrement, so an inner closing bracket just lowers the depth and the one
      // matching `first` ends the range.
      if (depth == 1) return std::pair{first + 1, at};
      --depth;
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> engine_dictionary_ranges(std::string_view text) {
  std::vector<std::string_view> ranges;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = text.find("<<", from);
    if (start == std::string_view::npos) return ranges;
    int depth = 0;
    std::size_t at = start;
    bool closed = false;
    // The delimiters are two bytes long, so a next byte must exist. This also ends the loop when
    // an unterminated string moves `at` past the end.
    while (at + 1 < text.size()) {
      if (text[at] == '(') {
        // Names in UTF-16 may contain the bytes of "<<" or ">>", so the whole string is passed,
        // closing parenthesis included.
        at = engine_string_body_end(text, at) + 1;
      } else if (text[at] == '<' && text[at + 1] == '<') {
        ++depth;
        at += 2;
      } else if (text[at] == '>' && text[at + 1] == '>') {
        at += 2;
        if (depth == 1) {
          closed = true;
          break;
        }
        --depth;
      } else {
        ++at;
      }
    }
    // Dictionaries completed before the open one are still returned.
    if (!closed) return ranges;
    // The range keeps both delimiters. Nested dictionaries stay inside it and get no entry of
    // their own: "<< /A << >> >> << >>" gives two ranges.
    ranges.push_back(text.substr(start, at - start));
    from = at;
  }
}

std::string decode_engine_string(std::string_view body) {
  std::string bytes;
  bytes.reserve(body.size());
  for (std::size_t at = 0; at < body.size(); ++at) {
    const char c = body[at];
    if (c != '\\') {
      bytes.push_back(c);
      continue;
    }
    // A lone backslash at the end has nothing to escape and is dropped.
    if (++at >= body.size()) break;
    const char e = body[at];
    if (e == 'n' || e == 'r') {
      bytes.push_back('\n');
    } else if (e == 't') {
      bytes.push_back('\t');
    } else if (e >= '0' && e <= '7') {
      unsigned value = 0;
      std::size_t digits = 0;
      // Takes up to three octal digits: "\101" is 1 * 64 + 0 * 8 + 1 = 65, the letter A. The mask
      // below keeps the low byte, so "\777" gives FF.
      while (digits < 3 && at < body.size() && body[at] >= '0' && body[at] <= '7') {
        value = value * 8 + static_cast<unsigned>(body[at] - '0');
        ++at;
        ++digits;
      }
      // The digit loop stops one past the last digit and the outer loop adds one more, so this
      // step keeps the next byte from being lost.
      --at;
      bytes.push_back(static_cast<char>(value & 0xFF));
    } else {
      bytes.push_back(e);
    }
  }
  // The byte order mark is looked for after the escapes are resolved, since bytes of the UTF-16
  // units may themselves be escaped. Without a mark the bytes are returned unconverted.
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
      std::string out;
      append_utf16_code_units(out, std::string_view(bytes).substr(2), b0 == 0xFF);
      return out;
    }
  }
  return bytes;
}

std::optional<RgbColor> rgb_color_from_engine_values(int type, const std::vector<double>& values,
                                                     const CmykColorConverter& converter) {
  // Starts at index 1 because the first value is ignored, yet the count includes it: gray needs 2
  // values, RGB 4 and CMYK 5.
  const auto finite_from_second = [&](std::size_t count) {
    if (values.size() < count) return false;
    for (std::size_t i = 1; i < count; ++i) {
      if (!std::isfinite(values[i])) return false;
    }
    return true;
  };
  if (type == 0) {
    if (!finite_from_second(2)) return std::nullopt;
    const std::uint8_t g = clamp_byte(std::clamp(values[1], 0.0, 1.0) * 255.0);
    if (converter.gray != nullptr) return converter.gray->convert_single(g);
    return RgbColor{g, g, g};
  }
  if (type == 1) {
    if (!finite_from_second(4)) return std::nullopt;
    // Values are taken as fractions only when all three are at most 1. The array 1, 1, 0, 0 gives
    // 255, 0, 0, while 1, 200, 1, 0 is used unscaled as 200, 1, 0.
    const bool fractions = values[1] <= 1.0 && values[2] <= 1.0 && values[3] <= 1.0;
    const double scale = fractions ? 255.0 : 1.0;
    return RgbColor{clamp_byte(values[1] * scale), clamp_byte(values[2] * scale),
                    clamp_byte(values[3] * scale)};
  }
  if (type == 2) {
    if (!finite_from_second(5)) return std::nullopt;
    if (converter.cmyk != nullptr) {
      // The converter is given inverted ink bytes: full ink is 0 and no ink is 255.
      const auto stored = [&](double ink) { return clamp_byte(255.0 * (1.0 - std::clamp(ink, 0.0, 1.0))); };
      return converter.cmyk->convert_single(stored(values[1]), stored(values[2]), stored(values[3]),
                                            stored(values[4]));
    }
    return rgb_from_cmyk_ink_fractions(values[1], values[2], values[3], values[4]);
  }
  return std::nullopt;
}

std::optional<RgbColor> engine_fill_color(std::string_view text, const CmykColorConverter& converter,
                                          bool whole_word_type) {
  constexpr std::string_view kKey = "/FillColor";
  // "/FillColor" is 10 bytes long, so a shorter text cannot match.
  if (text.size() <= 9) return std::nullopt;
  std::size_t found = text.find(kKey);
  while (found != std::string_view::npos) {
    // The window ends at the first ">>" after the key, which keeps the type and values of a later
    // dictionary out. Without a ">>" it reaches to the end of the text.
    const std::size_t close = text.find(">>", found + kKey.size());
    const std::size_t end = close == std::string_view::npos ? text.size() : close + 2;
    const std::string_view window = text.substr(found, end - found);
    const std::optional<double> type_value = whole_word_type
                                                 ? engine_number_after_key(window, "/Type")
                                                 : first_engine_number_after(window, "/Type");
    // A dictionary without a readable type is taken as RGB. The range check comes before the cast
    // to int, so a huge number cannot wrap into a valid type.
    const long long type = type_value ? round_to_integer(*type_value) : 1;
    if (type >= 0 && type <= 2) {
      const std::size_t values = window.find("/Values");
      const std::size_t open =
          values == std::string_view::npos ? values : window.find('[', values + 7);
      // A missing "/Values" or "[" is handed on as npos, so the one test below covers all three
      // searches.
      const std::size_t shut = open == std::string_view::npos ? open : window.find(']', open + 1);
      if (shut != std::string_view::npos) {
        const std::vector<double> numbers =
            parse_engine_number_array(window.substr(open + 1, shut - open - 1));
        if (const auto color = rgb_color_from_engine_values(static_cast<int>(type), numbers, converter)) {
          return color;
        }
      }
    }
    // Reached when the type, the array or the colour was unusable; the next "/FillColor" gets its
    // turn.
    found = text.find(kKey, found + 1);
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> engine_data_text_body(std::string_view text,
                                                                         std::string* decoded) {
  if (text.size() < 5) return std::nullopt;
  std::size_t from = 0;
  while (true) {
    const std::size_t found = text.find("/Text", from);
    if (found == std::string_view::npos) return std::nullopt;
    std::size_t at = found + 5;
    while (at < text.size() && is_engine_space(text[at])) ++at;
    // Longer keys that start with "/Text" also match the search; those not followed by a string
    // are passed over here.
    if (at >= text.size() || text[at] != '(') {
      from = at;
      continue;
    }
    const std::size_t end = engine_string_body_end(text, at);
    if (end == at + 1) {
      from = end;
      continue;
    }
    const std::string body = decode_engine_string(text.substr(at + 1, end - at - 1));
    std::string normalized;
    normalized.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
      const char c = body[i];
      // A CR, with or without an LF after it, and the byte 03 each become one line feed. "Hi" plus
      // CR thus ends as "Hi", two CRs leave one line feed, and a single CR leaves nothing, so the
      // search continues.
      if (c == '\r') {
        normalized.push_back('\n');
        if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
      } else {
        normalized.push_back(c == '\x03' ? '\n' : c);
      }
    }
    // Only the closing break that ends every engine text goes: the ones before it are the
    // text's own (a text of one line break is a text).
    if (!normalized.empty() && normalized.back() == '\n') normalized.pop_back();
    if (!normalized.empty()) {
      if (decoded != nullptr) *decoded = std::move(normalized);
      // The offsets mark the raw, still escaped body in the source text, so their distance is not
      // the decoded length.
      return std::pair{at + 1, end};
    }
    // Resumes at the end of the string, so a "/Text" inside its body is not taken for a key.
    from = std::min(end, text.size());
  }
}

std::optional<std::string> extract_engine_data_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  if (!engine_data_text_body(byte_text(bytes), &text)) return std::nullopt;
  return text;
}

std::optional<int> extract_engine_data_font_size(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kKey = "/FontSize";
  const std::string_view text = byte_text(bytes);
  if (text.size() < 9) return std::nullopt;
  std::size_t found = text.find(kKey);
  while (found != std::string_view::npos) {
    std::size_t at = found + kKey.size();
    while (at < text.size() && (is_engine_space(text[at]) || text[at] == '[' || text[at] == '(')) {
      ++at;
    }
    const auto number = read_engine_number(text, at);
    // Unlike the lookup by whole word, this search also passes over sizes of zero or less and
    // tries the next occurrence.
    if (number && std::isfinite(number->first) && number->first > 0) {
      // Rounding comes first, so a size of 0.4 is raised to 1 and not returned as 0.
      return static_cast<int>(std::clamp<long long>(round_to_integer(number->first), 1, 8192));
    }
    found = text.find(kKey, at);
  }
  return std::nullopt;
}

std::optional<RgbColor> extract_engine_data_fill_color(std::span<const std::uint8_t> bytes,
                                                       const CmykColorConverter& converter) {
  return engine_fill_color(byte_text(bytes), converter, false);
}

std::optional<int> extract_engine_data_anti_alias(std::span<const std::uint8_t> bytes) {
  // Only the first occurrence is tried; if no finite number follows it, there is no result.
  const std::optional<double> value = first_engine_number_after(byte_text(bytes), "/AntiAlias");
  if (!value) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(round_to_integer(*value), 0, 16));
}

bool engine_data_generated_here(std::span<const std::uint8_t> bytes) {
  // The fragment must match byte for byte. Changing the constant's spacing or order would stop
  // blocks already written with the present one from being recognised.
  return byte_text(bytes).find(kGeneratedResourcesOpening) != std::string_view::npos;
}

}  // namespace kestro::psd
