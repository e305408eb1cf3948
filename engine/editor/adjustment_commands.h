// The adjustment commands: adjusting a pixel layer's colours in place, adding an adjustment
// layer and changing an adjustment layer's settings.
#pragma once

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// "adjust": the adjustment of the command applied to the target layer's pixels, mixed with
// the original colours by the selection's coverage while a selection is active.
void adjust_command(State& state, Layer& layer, const json& command);
// "add_adjustment": a new adjustment layer on top of the root list ("name", or the kind's
// display name), made active.
void add_adjustment_command(State& state, const json& command);
// The refusal of "set_adjustment" on an adjustment layer of a kind the engine keeps from the
// file without drawing it.
inline constexpr const char* kKeptAdjustmentSettingsMessage =
    "引擎暂不绘制此类调整图层，仅随文件保留，不能编辑其设置。";

// "set_adjustment": replaces every setting of the target adjustment layer by the command's.
// Fails with kKeptAdjustmentSettingsMessage on a kept adjustment layer, with "请选择调整图层。"
// on any other layer that is not an adjustment layer.
void set_adjustment_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
