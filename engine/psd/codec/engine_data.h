// EngineData, the typesetting text of text layers, as a lossless tree: every whitespace run
// and scalar token is kept as read, so unchanged data is written back byte for byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

enum class EngineNodeKind : std::int32_t { scalar = 0, dictionary = 1, list = 2 };

struct EngineDictEntry;

struct EngineNode {
  EngineNodeKind kind = EngineNodeKind::scalar;
  std::string whitespace;  // before the node's first token
  // A scalar's token as it stood: number, /name, true/false, (string) or a bare word.
  std::string text;
  std::vector<EngineDictEntry> entries;  // a dictionary's, in order; keys may repeat
  std::vector<EngineNode> items;         // a list's
  // Before ">>" or "]"; for the root of the bare form, after the last entry.
  std::string closing_whitespace;

  // The value of the first entry with this key; null when absent or not a dictionary.
  const EngineNode* find(std::string_view key) const;
  EngineNode* find(std::string_view key);
  // Replaces the first entry's value in place, or appends {" ", key, value}. Returns the
  // stored value. Meant for dictionaries.
  EngineNode& set(std::string_view key, EngineNode value);
  // Removes the first entry with the key.
  bool erase(std::string_view key);
  // Keys at dictionaries, decimal indexes at lists; null when a step fails.
  const EngineNode* at_path(std::initializer_list<std::string_view> steps) const;
  EngineNode* at_path(std::initializer_list<std::string_view> steps);

  // Scalar readings; nothing (or false) for another kind or another form of token. Numbers
  // are read in the "C" form whatever the process locale.
  std::optional<double> number() const;
  std::optional<long long> integer() const;
  std::optional<bool> boolean() const;
  bool is_nil() const;
  std::optional<std::string> name() const;
  // The bytes of a (string) token with backslashes removed; FE FF starts big-endian UTF-16,
  // which is converted to UTF-8.
  std::optional<std::string> string_utf8() const;
};

struct EngineDictEntry {
  std::string whitespace;  // before the key's "/"
  std::string key;         // without the "/"
  EngineNode value;
};

// Nodes (scalars, dictionaries, lists and entries) one parse may build; larger input does
// not parse.
inline constexpr std::size_t kMaxEngineDataNodes = 1'048'576;

// Nothing when the text is not valid EngineData (unterminated string, missing key, stray
// ">>" or "]", a name as list item, unclosed dictionary or list, nesting deeper than 512,
// too many nodes, or anything after the root in the bracketed form). The bare form is a
// run of key and value pairs without "<<" and ">>".
std::optional<EngineNode> parse_engine_data(std::string_view text, bool bare_dictionary);
std::optional<EngineNode> parse_engine_data(std::span<const std::uint8_t> bytes,
                                            bool bare_dictionary);
std::string serialize_engine_data(const EngineNode& node, bool bare_dictionary);
std::vector<std::uint8_t> serialize_engine_data_bytes(const EngineNode& node,
                                                      bool bare_dictionary);

// Builders: each node starts with one space of whitespace; dictionaries and lists close
// with one space.
EngineNode engine_number(double value);
EngineNode engine_integer(long long value);
EngineNode engine_bool(bool value);
EngineNode engine_name(std::string_view name);
EngineNode engine_nil();
EngineNode engine_string(std::string_view utf8);
EngineNode engine_dict();
EngineNode engine_list();
EngineNode engine_dict_of(std::initializer_list<std::pair<std::string_view, EngineNode>> entries);
EngineNode engine_list_of(std::initializer_list<EngineNode> items);

// "%.5f" in the "C" locale with trailing zeros trimmed to one digit after the point and a
// leading "0" dropped (".5", "-.25", "100.0"); "0.0" for tiny or non-finite values.
std::string engine_number_text(double value);
// Valid surrogate pairs join; any other surrogate unit becomes U+FFFD.
std::string utf16_units_to_utf8(const std::vector<std::uint16_t>& units);

}  // namespace psd
}  // namespace kestro
