// Readers of command members.
#include "editor/command_readers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "editor/editor_failure.h"

namespace kestro {
namespace {

// Turns the members of a parsed command into typed values, ending in fail() with the member's name
// or a fixed message when a value does not fit. The required_ readers check presence first and
// then share the optional readers' type checks. Layer lookup is layered: layer_for asks
// selected_id for an id, which reads it through id_value or takes the active layer.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

double number(const json& command, const char* key, double default_value, double min, double max) {
  const auto it = command.find(key);
  if (it != command.end() && !it->is_number()) fail(std::string("参数必须为数字：") + key);
  const double value = it != command.end() ? it->get<double>() : default_value;
  // NaN compares false with both bounds, so the finite test is what rejects it.
  if (!std::isfinite(value) || value > max || value < min) {
    fail(std::string("参数超出范围：") + key);
  }
  return value;
}

const json& required_member(const json& command, const char* key) {
  const auto it = command.find(key);
  if (it == command.end()) fail(std::string("缺少参数：") + key);
  // The reference points into the command, which must outlive it.
  return *it;
}

bool flag(const json& command, const char* key, bool default_value) {
  const auto it = command.find(key);
  if (it == command.end()) return default_value;
  if (!it->is_boolean()) fail(std::string("参数必须为布尔值：") + key);
  return it->get<bool>();
}

bool required_flag(const json& command, const char* key) {
  // Called only for its failure on a missing key, so the default below is never returned.
  required_member(command, key);
  return flag(command, key, false);
}

std::string text(const json& command, const char* key, const std::string& default_value) {
  const auto it = command.find(key);
  if (it == command.end()) return default_value;
  if (!it->is_string()) fail(std::string("参数必须为文本：") + key);
  return it->get<std::string>();
}

std::string required_text(const json& command, const char* key) {
  required_member(command, key);
  return text(command, key, std::string());
}

std::uint64_t id_value(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A negative integer falls through to the failure at the end, and so does a floating-point
  // number such as 3.0.
  if (value.is_number_integer()) {
    const std::int64_t signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return std::uint64_t(signed_value);
  } else if (value.is_string()) {
    const std::string& digits = value.get_ref<const std::string&>();
    std::uint64_t id = 0;
    bool fits = !digits.empty();
    for (const char c : digits) {
      // Each digit must keep the id within 64 bits: id x 10 + d <= 2^64 - 1.
      const std::uint64_t d = std::uint64_t(c - '0');
      // The digit test runs first, so a wrapped d from another character is never used. With id
      // 1844674407370955161, a next digit 5 gives exactly 2^64 - 1 and passes, while 6 lowers the
      // quotient to 1844674407370955160 and is refused.
      if (!is_ascii_digit(c) || id > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        fits = false;
        break;
      }
      id = id * 10 + d;
    }
    if (fits) return id;
  }
  fail("图层 ID 无效。");
}

EditColor color(const std::string& text) {
  // Only one "#" is dropped: "##112233" leaves seven characters and fails.
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  const bool well_formed =
      (digits.size() == 6 || digits.size() == 8) &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return hex_value(c) >= 0; });
  if (!well_formed) fail("颜色必须为 #RRGGBB 或 #RRGGBBAA。");
  const auto byte_at = [&digits](std::size_t i) {
    // Relies on the check above, since hex_value gives -1 for other characters. "80" becomes 8 *
    // 16 + 0 = 128.
    return std::uint8_t(hex_value(digits[i]) * 16 + hex_value(digits[i + 1]));
  };
  return {byte_at(0), byte_at(2), byte_at(4), digits.size() == 8 ? byte_at(6) : std::uint8_t{255}};
}

bool has_member(const json& command, const char* key) {
  const auto it = command.find(key);
  // Null counts as absent here, whereas number, flag and text refuse it as a wrong type.
  return it != command.end() && !it->is_null();
}

std::uint64_t selected_id(const State& state, const json& command) {
  if (has_member(command, "layerId")) return id_value(command.at("layerId"));
  const auto& active = state.document.active_layer_id();
  if (!active) fail("请先选择图层。");
  return *active;
}

Layer& layer_for(State& state, const json& command) {
  Layer* layer = state.document.find_layer(selected_id(state, command));
  // Covers an explicit id and an active id alike, as selected_id looks up neither in the tree.
  if (layer == nullptr) fail("图层不存在。");
  return *layer;
}

}  // namespace kestro
