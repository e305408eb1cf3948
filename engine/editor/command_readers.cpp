// Readers of command members.
#include "editor/command_readers.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "editor/editor_failure.h"

namespace kestro {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

double number(const json& command, const char* key, double default_value, double min, double max) {
  const double value = command.value(key, default_value);
  if (!std::isfinite(value) || value > max || value < min) {
    fail(std::string("参数超出范围：") + key);
  }
  return value;
}

std::uint64_t id_value(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const std::int64_t signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return std::uint64_t(signed_value);
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (!text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit)) {
      return std::stoull(text, nullptr, 10);
    }
  }
  fail("图层 ID 无效。");
}

EditColor color(const std::string& text) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  const bool well_formed =
      (digits.size() == 6 || digits.size() == 8) &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return hex_value(c) >= 0; });
  if (!well_formed) fail("颜色必须为 #RRGGBB 或 #RRGGBBAA。");
  const auto byte_at = [&digits](std::size_t i) {
    return std::uint8_t(hex_value(digits[i]) * 16 + hex_value(digits[i + 1]));
  };
  return {byte_at(0), byte_at(2), byte_at(4), digits.size() == 8 ? byte_at(6) : std::uint8_t{255}};
}

bool has_member(const json& command, const char* key) {
  const auto it = command.find(key);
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
  if (layer == nullptr) fail("图层不存在。");
  return *layer;
}

}  // namespace kestro
