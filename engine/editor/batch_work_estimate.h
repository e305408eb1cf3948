// What a batch's commands will do to the canvas and the pixel layers, worked out before any
// of them runs.
#pragma once

#include <cstdint>
#include <string>

#include "editor/command_json.h"
#include "editor/editor_state.h"

namespace kestro {

struct BatchForecast {
  // The pixel bytes the followed commands rewrite together, as the batch counts them: each
  // pixel layer with its new pixels each time one of them rewrites it.
  std::uint64_t rewritten_bytes = 0;
  // The message running the batch would fail with, found from the sizes alone; empty when
  // none is certain.
  std::string refusal;
};

// Follows `commands` (a batch's array, checked already) through the sizes they name, each
// by the follower of its op (EditorOp::follow_sizes), from the pixel layers whose pixels
// fill their bounds, without touching a pixel. At each command, as running it would: the
// canvas it checks and the canvas it leaves against the canvas limit, then the re-open bytes
// of the followed layers alone against the re-open budget, then the rewritten bytes so far
// against `rewritten_limit` (kBatchWorkMessage); the first that fails is the refusal. It
// never counts more than running the commands would, and stops, holding what it counted, at
// the first command it cannot follow (an op without a follower, a command whose members do
// not read, sizes that do not tell where the layers go).
BatchForecast forecast_batch(const State& state, const json& commands, std::uint64_t rewritten_limit);

}  // namespace kestro
