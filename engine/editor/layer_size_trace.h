// The canvas and the pixel layers as a batch's commands will leave them, followed from the
// sizes the commands name without touching a pixel: each op that can be followed states how
// in its row of the op table (EditorOp::follow_sizes).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/command_json.h"
#include "model/pixel_format.h"
#include "model/rect.h"
#include "tools/crop.h"

namespace kestro {

// A pixel layer whose pixels fill its bounds.
struct TracedLayer {
  Rect bounds;
  PixelFormat format;
  CarriedPixels carried = CarriedPixels::cut;  // how the canvas commands carry its pixels
};

struct SizeTrace {
  int width = 0;
  int height = 0;
  std::vector<TracedLayer> layers;
};

// What following one command found.
struct SizeStep {
  // The canvas the command checks against the canvas limit before it does any work; the
  // canvas it leaves is the trace's.
  int checked_width = 0;
  int checked_height = 0;
  // The pixel bytes of the layers it rewrites, each with its new pixels.
  std::uint64_t rewritten_bytes = 0;
};

// Moves the trace through one command, reading its members as the command does (a member
// that does not read raises); empty when the sizes it names do not tell where the pixel
// layers go.
using SizeFollower = std::optional<SizeStep> (*)(SizeTrace& trace, const json& command);

// The follower of the ops that leave every pixel layer where it is, at its size and format,
// and remove none.
std::optional<SizeStep> keeps_layer_sizes(SizeTrace& trace, const json& command);

// The pixel bytes of the layer as the batch counts what it rewrites.
std::uint64_t traced_bytes(const TracedLayer& layer);

}  // namespace kestro
