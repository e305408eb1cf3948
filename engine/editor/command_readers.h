// Readers of command members shared by every command: numbers with their range, layer ids,
// colours, and the target layer of a command.
#pragma once

#include <cstdint>
#include <string>

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/layer.h"
#include "model/rgb_color.h"

namespace kestro {

// Members of the wrong JSON type and missing required members fail with the member's name:
// "参数必须为数字：" / "参数必须为布尔值：" / "参数必须为文本：" + key, and "缺少参数：" + key.

// The member as a double (a JSON number), or the default when absent. Fails with
// "参数超出范围：" + key when it, or the default, lies outside [min, max] or is not finite.
double number(const json& command, const char* key, double default_value, double min, double max);

// The member as a boolean, or the default when absent.
bool flag(const json& command, const char* key, bool default_value);
bool required_flag(const json& command, const char* key);

// The member as a text, or the default when absent.
std::string text(const json& command, const char* key, const std::string& default_value);
std::string required_text(const json& command, const char* key);

// The member itself, of any type.
const json& required_member(const json& command, const char* key);

// A layer id from an unsigned or non-negative integer or a non-empty string of ASCII digits
// that fits 64 bits; anything else fails with "图层 ID 无效。".
std::uint64_t id_value(const json& value);

// "#RRGGBB" or "#RRGGBBAA" (the "#" optional, hex digits of either case); alpha 255 when
// absent. Fails with "颜色必须为 #RRGGBB 或 #RRGGBBAA。".
EditColor color(const std::string& text);

// The command's "layerId" when present and not null, else the active layer; fails with
// "请先选择图层。" when there is neither. Does not check that the layer exists.
std::uint64_t selected_id(const State& state, const json& command);

// The layer named by selected_id anywhere in the tree; fails with "图层不存在。".
Layer& layer_for(State& state, const json& command);

// Whether the member is present and not null.
bool has_member(const json& command, const char* key);

}  // namespace kestro
