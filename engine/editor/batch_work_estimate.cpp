// Following a batch's commands through the canvas and the layers' rectangles.
#include "editor/batch_work_estimate.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/editor_ops.h"
#include "editor/layer_size_trace.h"
#include "editor/size_limits.h"
#include "tools/crop.h"

namespace kestro {
namespace {

void trace_layers(const std::vector<Layer>& layers, std::vector<TracedLayer>& out) {
  for (const Layer& layer : layers) {
    trace_layers(layer.children(), out);
    if (layer.kind() != LayerKind::pixel) continue;
    const PixelBuffer& pixels = layer.pixels();
    const Rect b = layer.bounds();
    if (pixels.empty() || b.empty() || pixels.width() != b.width || pixels.height() != b.height) continue;
    out.push_back({b, pixels.format(), carried_pixels(layer)});
  }
}

// The fewest bytes re-opening the followed layers decodes: four a pixel, three for pixels
// of three channels (which only a first, opaque, full-canvas layer decodes to).
std::uint64_t least_reopen_bytes(const SizeTrace& trace) {
  std::uint64_t total = 0;
  for (const TracedLayer& layer : trace.layers) {
    total += std::uint64_t(layer.bounds.width) * std::uint64_t(layer.bounds.height) *
             (layer.format.channels == 3 ? 3u : 4u);
  }
  return total;
}

// The step of one command, or nothing when the trace cannot follow it.
std::optional<SizeStep> follow(SizeTrace& trace, const json& command) {
  const EditorOp* op = find_editor_op(command.at("op").get_ref<const std::string&>());
  if (op == nullptr || op->follow_sizes == nullptr) return std::nullopt;
  try {
    return op->follow_sizes(trace, command);
  } catch (const std::exception&) {
    // The command itself will fail; what it would do is not known.
    return std::nullopt;
  }
}

// The message of the size limits that running a command of this step would fail with.
std::string size_refusal(const SizeTrace& trace, const SizeStep& step, std::uint64_t budget) {
  try {
    dimensions(step.checked_width, step.checked_height);
    dimensions(trace.width, trace.height);
    reopen_budget(double(least_reopen_bytes(trace)), budget);
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return {};
}

}  // namespace

std::optional<SizeStep> keeps_layer_sizes(SizeTrace& trace, const json&) {
  return SizeStep{trace.width, trace.height, 0};
}

std::uint64_t traced_bytes(const TracedLayer& layer) {
  return std::uint64_t(layer.bounds.width) * std::uint64_t(layer.bounds.height) * bytes_per_pixel(layer.format);
}

BatchForecast forecast_batch(const State& state, const json& commands, std::uint64_t rewritten_limit) {
  BatchForecast forecast;
  SizeTrace trace{state.document.width(), state.document.height(), {}};
  if (trace.width < 1 || trace.height < 1) return forecast;
  trace_layers(state.document.layers(), trace.layers);
  for (const json& command : commands) {
    const std::optional<SizeStep> step = follow(trace, command);
    if (!step) break;
    forecast.refusal = size_refusal(trace, *step, state.reopen_budget);
    if (!forecast.refusal.empty()) break;
    forecast.rewritten_bytes =
        std::min(forecast.rewritten_bytes + step->rewritten_bytes, std::numeric_limits<std::uint64_t>::max() / 2);
    if (forecast.rewritten_bytes > rewritten_limit) {
      forecast.refusal = kBatchWorkMessage;
      break;
    }
  }
  return forecast;
}

}  // namespace kestro
