// EngineData node lookups, scalar readings, builders and the number and string forms.
#include "psd/codec/engine_data.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/psd_strings.h"

namespace kestro::psd {

namespace {

// Looks values up in a tree of typesetting nodes, edits dictionaries, and converts scalars between
// stored token text and C++ values. A node keeps the token itself, so each reading converts the
// text anew and leaves it unchanged, while the builders go the other way and produce token text.
// Paths are resolved step by step through the dictionary lookup and list indexes. Strings made by
// the builder are escaped big-endian UTF-16, which the string reading undoes. Pointers and
// references handed out point into the tree's vectors, so a later append or erase can invalidate
// them.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading significant digit of a decimal number text, to tell an
// overflow from an underflow when the conversion reports the value out of range.
bool decimal_text_underflows(std::string_view text) {
  // Only the sign of the result matters. For "1e-400" the exponent is -400 and there is one whole
  // digit, so -399 means underflow; "1e400" gives 401, an overflow.
  long long exponent = 0;
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string_view::npos) {
    long long value = 0;
    const std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    for (const char c : digits) {
      if (is_digit(c)) {
        // The cap keeps value * 10 from overflowing on a very long exponent, and is still far
        // beyond what a double can hold.
        value = std::min<long long>(value * 10 + (c - '0'), 1'000'000'000);
      }
    }
    exponent = negative ? -value : value;
  }
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::size_t first = whole.find_first_not_of('0');
  if (first != std::string_view::npos) {
    // Digits from the first nonzero one count toward the magnitude; leading zeros do not.
    return exponent + static_cast<long long>(whole.size() - first) < 0;
  }
  long long zeros = 0;
  if (point != std::string_view::npos) {
    for (const char c : mantissa.substr(point + 1)) {
      if (c != '0') {
        break;
      }
      ++zeros;
    }
  }
  // With no nonzero whole digit, each zero after the point lowers the magnitude: "0.001e-400" has
  // two, giving -402.
  return exponent - zeros < 0;
}

// A number as the C library's strtod reads it in the "C" locale (optional sign, decimal or
// "0x" hexadecimal form), accepted only when the whole text is consumed and the value is
// finite; independent of the process locale.
std::optional<double> parse_c_number(std::string_view text) {
  bool negative = false;
  // std::from_chars does not accept a leading plus, so the sign is taken off here and applied at
  // the end.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // A second sign must be refused here, because from_chars accepts a minus itself and "--5" would
  // otherwise read as 5.
  if (text.empty() || text[0] == '+' || text[0] == '-') {
    return std::nullopt;
  }
  std::chars_format format = std::chars_format::general;
  // from_chars expects hexadecimal digits without the "0x" prefix. A bare "0x" stays in the
  // decimal form, where parsing stops at the "x" and the text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    if (text.empty() || text[0] == '+' || text[0] == '-') {
      return std::nullopt;
    }
    format = std::chars_format::hex;
  }
  double value = 0.0;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value, format);
  // Trailing characters refuse the whole token, so "12pt" is not read as 12.
  if (result.ptr != end) {
    return std::nullopt;
  }
  // from_chars reports overflow and underflow with the same error and leaves value unset. A
  // decimal underflow becomes zero; an overflow, or any out-of-range hexadecimal number, gives
  // nothing.
  if (result.ec == std::errc::result_out_of_range) {
    if (format == std::chars_format::hex || !decimal_text_underflows(text)) {
      return std::nullopt;
    }
    value = 0.0;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  // from_chars also accepts spellings such as "inf" and "nan", which are refused here.
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Single characters are pushed rather than assigned from literals: GCC 12 at -O3 reports a
// false -Wrestrict overlap for short literal assignments here.
EngineNode scalar(std::string text) {
  EngineNode node;
  node.whitespace.push_back(' ');
  node.text = std::move(text);
  return node;
}

EngineNode container(EngineNodeKind kind) {
  EngineNode node;
  node.kind = kind;
  node.whitespace.push_back(' ');
  node.closing_whitespace.push_back(' ');
  return node;
}

std::string word(std::string_view text) { return std::string(text.begin(), text.end()); }

}  // namespace

// A linear scan, so with repeated keys the earliest entry wins and later ones stay hidden until it
// is erased.
const EngineNode* EngineNode::find(std::string_view key) const {
  if (kind != EngineNodeKind::dictionary) {
    return nullptr;
  }
  for (const EngineDictEntry& entry : entries) {
    if (entry.key == key) {
      return &entry.value;
    }
  }
  return nullptr;
}

EngineNode* EngineNode::find(std::string_view key) {
  // Casting const away is sound because this overload is called on a non-const node.
  return const_cast<EngineNode*>(static_cast<const EngineNode*>(this)->find(key));
}

// Replacing keeps the entry's position, its key and the whitespace before the key, but takes the
// new value's own whitespace. Later duplicates are left alone. The node's kind is not checked. The
// returned reference lasts only until entries next grows or is erased from.
EngineNode& EngineNode::set(std::string_view key, EngineNode value) {
  for (EngineDictEntry& entry : entries) {
    if (entry.key == key) {
      entry.value = std::move(value);
      return entry.value;
    }
  }
  EngineDictEntry& entry = entries.emplace_back();
  entry.whitespace.push_back(' ');
  entry.key = std::string(key);
  entry.value = std::move(value);
  return entry.value;
}

bool EngineNode::erase(std::string_view key) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->key == key) {
      // Erasing invalidates the iterator, so the loop must end here; a later duplicate then
      // becomes the one find returns.
      entries.erase(it);
      return true;
    }
  }
  return false;
}

// An empty path returns the node itself. For {"A", "2"}, the first step finds key "A" and the
// second takes the third item if that value is a list; a scalar with steps remaining gives null.
const EngineNode* EngineNode::at_path(std::initializer_list<std::string_view> steps) const {
  const EngineNode* node = this;
  for (const std::string_view step : steps) {
    if (node->kind == EngineNodeKind::dictionary) {
      node = node->find(step);
    } else if (node->kind == EngineNodeKind::list) {
      std::uint64_t index = 0;
      if (step.empty()) {
        return nullptr;
      }
      // from_chars would stop at the first non-digit and still succeed, so without this check "1x"
      // would select item 1.
      for (const char c : step) {
        if (!is_digit(c)) {
          return nullptr;
        }
      }
      const auto result = std::from_chars(step.data(), step.data() + step.size(), index);
      if (result.ec != std::errc() || index >= node->items.size()) {
        return nullptr;
      }
      node = &node->items[static_cast<std::size_t>(index)];
    } else {
      return nullptr;
    }
    if (node == nullptr) {
      return nullptr;
    }
  }
  return node;
}

EngineNode* EngineNode::at_path(std::initializer_list<std::string_view> steps) {
  return const_cast<EngineNode*>(static_cast<const EngineNode*>(this)->at_path(steps));
}

std::optional<double> EngineNode::number() const {
  if (kind != EngineNodeKind::scalar || text.empty() || text[0] == '(' || text[0] == '/' ||
      text == "true" || text == "false") {
    return std::nullopt;
  }
  return parse_c_number(text);
}

std::optional<long long> EngineNode::integer() const {
  if (kind != EngineNodeKind::scalar || text.empty()) {
    return std::nullopt;
  }
  long long value = 0;
  const char* end = text.data() + text.size();
  // Stricter than number(): "5.0" and "+5" give nothing here, though number() reads both as 5.
  // Values beyond long long also give nothing.
  const auto result = std::from_chars(text.data(), end, value, 10);
  if (result.ec != std::errc() || result.ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> EngineNode::boolean() const {
  if (kind != EngineNodeKind::scalar) {
    return std::nullopt;
  }
  if (text == "true") {
    return true;
  }
  if (text == "false") {
    return false;
  }
  return std::nullopt;
}

bool EngineNode::is_nil() const { return kind == EngineNodeKind::scalar && text == "/nil"; }

std::optional<std::string> EngineNode::name() const {
  if (kind != EngineNodeKind::scalar || text.size() < 2 || text[0] != '/') {
    return std::nullopt;
  }
  return text.substr(1);
}

std::optional<std::string> EngineNode::string_utf8() const {
  if (kind != EngineNodeKind::scalar || text.size() < 2 || text.front() != '(' ||
      text.back() != ')') {
    return std::nullopt;
  }
  const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
  std::string bytes;
  bytes.reserve(inner.size());
  // Unescaping comes before the byte-order mark test and the pairing into units, since a backslash
  // may sit between the two halves of a unit. The escaped byte is kept literally, so a backslash
  // before "n" yields "n", not a newline. A lone final backslash is kept.
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size()) {
      ++i;
    }
    bytes.push_back(inner[i]);
  }
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE &&
      static_cast<std::uint8_t>(bytes[1]) == 0xFF) {
    // A mark followed by less than one whole unit is an empty string, not a failure.
    if (bytes.size() < 4) {
      return std::string();
    }
    std::vector<std::uint16_t> units;
    units.reserve((bytes.size() - 2) / 2);
    // An odd byte left at the end is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[i]) << 8) |
                                                 static_cast<std::uint8_t>(bytes[i + 1])));
    }
    return utf16_units_to_utf8(units);
  }
  // Without the mark the bytes are returned unconverted, so they are UTF-8 only if the token held
  // UTF-8.
  return bytes;
}

EngineNode engine_number(double value) { return scalar(engine_number_text(value)); }

EngineNode engine_integer(long long value) { return scalar(std::to_string(value)); }

EngineNode engine_bool(bool value) { return scalar(word(value ? "true" : "false")); }

EngineNode engine_name(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 1);
  text.push_back('/');
  text.append(name);
  return scalar(std::move(text));
}

EngineNode engine_nil() { return scalar(word("/nil")); }

EngineNode engine_string(std::string_view utf8) {
  std::string text = "(\xFE\xFF";
  // Escaping works per byte, not per character, because either half of a unit can equal a
  // parenthesis or backslash. "(" is the unit 00 28 and is stored as 00 5C 28; U+2800 becomes 5C
  // 28 00.
  const auto put = [&text](std::uint8_t byte) {
    if (byte == 0x28 || byte == 0x29 || byte == 0x5C) {
      text.push_back('\\');
    }
    text.push_back(static_cast<char>(byte));
  };
  for (const std::uint16_t unit : utf8_to_utf16(utf8)) {
    put(static_cast<std::uint8_t>(unit >> 8));
    put(static_cast<std::uint8_t>(unit & 0xFF));
  }
  text.push_back(')');
  return scalar(std::move(text));
}

EngineNode engine_dict() { return container(EngineNodeKind::dictionary); }

EngineNode engine_list() { return container(EngineNodeKind::list); }

EngineNode engine_dict_of(std::initializer_list<std::pair<std::string_view, EngineNode>> entries) {
  EngineNode node = engine_dict();
  for (const auto& [key, value] : entries) {
    // Going through set means a repeated key keeps its first position but ends with its last
    // value.
    node.set(key, value);
  }
  return node;
}

EngineNode engine_list_of(std::initializer_list<EngineNode> items) {
  EngineNode node = engine_list();
  node.items.assign(items.begin(), items.end());
  return node;
}

std::string engine_number_text(double value) {
  // Smaller magnitudes would round to zero at five decimals, and a negative one would then come
  // out as "-.0".
  if (!std::isfinite(value) || std::fabs(value) < 0.000005) {
    return "0.0";
  }
  // Large enough for "%.5f" of any finite double.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
  std::string text(buffer, result.ptr);
  // Stops while one digit still follows the point: "100.00000" becomes "100.0" and "0.50000"
  // becomes "0.5", which then loses its leading zero.
  while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') {
    text.pop_back();
  }
  if (text.rfind("0.", 0) == 0) {
    text.erase(0, 1);
  } else if (text.rfind("-0.", 0) == 0) {
    text.erase(1, 1);
  }
  return text;
}

std::string utf16_units_to_utf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      // The extra increment skips the low half already used.
      append_utf8(out, 0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only the unpaired unit is replaced; the unit after it is examined on its own in the next
      // pass.
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace kestro::psd
