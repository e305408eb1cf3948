// The single entry of every editing command that changes a document.
#pragma once

#include <cstdint>
#include <string>

#include "editor/command_readers.h"
#include "editor/editor_state.h"

namespace kestro {

// Applies one editing op of the op table to the state (a private copy the caller discards
// on failure). An op that arrives with an image fails with
// "此命令需要随图像通过 dazo_editor_put_pixels 发送：" + op before anything is read; unknown
// ops, ops of the other routes and editing ops not built yet fail with "未实现的编辑命令：" + op
// once the target layer has been resolved and passed the lock gate.
// A brush op whose work passes `brush_budget` (kMaxBrushWork when null) fails with
// kBrushWorkMessage before its handler runs; otherwise its work is taken from the budget.
// After the op, every text that shows nothing is held within the range commands name places
// in (psd::hold_texts_within_range).
void dispatch_mutation(State& state, const json& command, const std::string& op,
                       std::uint64_t* brush_budget = nullptr);

}  // namespace kestro
