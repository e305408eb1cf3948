// Following a batch's canvas commands through the layers' rectangles.
#include "editor/batch_work_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/command_readers.h"
#include "editor/selection_commands.h"

namespace kestro {
namespace {

// A pixel layer whose pixels fill its bounds, as the commands will leave it.
struct TracedLayer {
  Rect bounds;
  std::uint64_t bytes_per_pixel = 0;
};

struct Traced {
  int width = 0;
  int height = 0;
  std::vector<TracedLayer> layers;
};

void trace_layers(const std::vector<Layer>& layers, std::vector<TracedLayer>& out) {
  for (const Layer& layer : layers) {
    trace_layers(layer.children(), out);
    if (layer.kind() != LayerKind::pixel) continue;
    const PixelBuffer& pixels = layer.pixels();
    const Rect b = layer.bounds();
    if (pixels.empty() || b.empty() || pixels.width() != b.width || pixels.height() != b.height) continue;
    out.push_back({b, bytes_per_pixel(pixels.format())});
  }
}

std::uint64_t bytes_of(const TracedLayer& layer) {
  return std::uint64_t(layer.bounds.width) * std::uint64_t(layer.bounds.height) * layer.bytes_per_pixel;
}

// The ops that leave every pixel layer where it is, at its size, and remove none.
bool keeps_pixel_layers(std::string_view op) {
  static constexpr std::array<std::string_view, 23> kKeeping = {
      "add_group",        "rename_layer",     "set_visible",         "set_opacity",
      "set_blend_mode",   "set_clipping",     "set_locked",          "reorder_layer",
      "move_to_group",    "add_mask",         "remove_mask",         "invert_mask",
      "set_mask_enabled", "set_selection",    "set_ellipse_selection", "set_lasso_selection",
      "clear_selection",  "select_all",       "invert_selection",    "wand",
      "adjust",           "add_adjustment",   "set_adjustment"};
  return std::find(kKeeping.begin(), kKeeping.end(), op) != kKeeping.end();
}

// The resize's rule for a rectangle: both edges scaled and rounded half away from zero
// (saturating at the 32-bit range), at least one pixel a side.
Rect resized_rect(Rect r, int old_width, int old_height, int new_width, int new_height) {
  constexpr double kLimit = double(std::numeric_limits<std::int32_t>::max());
  const auto rounded = [&](double v) { return std::llround(std::clamp(v, -kLimit - 1.0, kLimit)); };
  const auto x = [&](std::int64_t v) { return rounded(double(v) * new_width / old_width); };
  const auto y = [&](std::int64_t v) { return rounded(double(v) * new_height / old_height); };
  const std::int64_t x0 = x(r.x);
  const std::int64_t y0 = y(r.y);
  const std::int64_t x1 = x(std::int64_t{r.x} + r.width);
  const std::int64_t y1 = y(std::int64_t{r.y} + r.height);
  const auto side = [](std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, 1, std::numeric_limits<std::int32_t>::max()));
  };
  return {std::int32_t(x0), std::int32_t(y0), side(x1 - x0), side(y1 - y0)};
}

std::uint64_t resize(Traced& traced, const json& command) {
  const int width = int(std::lround(number(command, "width", traced.width, 1, kMaxSide)));
  const int height = int(std::lround(number(command, "height", traced.height, 1, kMaxSide)));
  std::uint64_t bytes = 0;
  for (TracedLayer& layer : traced.layers) {
    layer.bounds = resized_rect(layer.bounds, traced.width, traced.height, width, height);
    bytes += bytes_of(layer);
  }
  traced.width = width;
  traced.height = height;
  return bytes;
}

// Every layer is cut to the rectangle (within the canvas) and moves with it; a layer left
// without pixels drops out. A rectangle off the canvas fails the command.
std::optional<std::uint64_t> crop(Traced& traced, const json& command) {
  const Rect rect = intersect_rect(rectangle(command, 1, 1), {0, 0, traced.width, traced.height});
  if (rect.empty()) return std::nullopt;
  std::uint64_t bytes = 0;
  std::vector<TracedLayer> kept;
  for (TracedLayer layer : traced.layers) {
    const Rect b = intersect_rect(layer.bounds, rect);
    if (b.empty()) continue;
    layer.bounds = {b.x - rect.x, b.y - rect.y, b.width, b.height};
    bytes += bytes_of(layer);
    kept.push_back(layer);
  }
  traced.layers = std::move(kept);
  traced.width = rect.width;
  traced.height = rect.height;
  return bytes;
}

// A quarter turn clockwise: old (x, y) lands at (height - 1 - y, x).
void turn_clockwise(Traced& traced) {
  for (TracedLayer& layer : traced.layers) {
    const Rect b = layer.bounds;
    layer.bounds = {std::int32_t(std::int64_t{traced.height} - b.y - b.height), b.x, b.height, b.width};
  }
  std::swap(traced.width, traced.height);
}

void turn_counterclockwise(Traced& traced) {
  for (TracedLayer& layer : traced.layers) {
    const Rect b = layer.bounds;
    layer.bounds = {b.y, std::int32_t(std::int64_t{traced.width} - b.x - b.width), b.height, b.width};
  }
  std::swap(traced.width, traced.height);
}

// Quarter and half turns move whole pixels, so each layer is rewritten at its own size;
// other angles resample onto a canvas the count does not follow.
std::optional<std::uint64_t> rotate(Traced& traced, const json& command) {
  double a = std::fmod(number(command, "degrees", 90, -360, 360), 360.0);
  if (a > 180.0) {
    a -= 360.0;
  } else if (a <= -180.0) {
    a += 360.0;
  }
  if (std::fabs(a) < 0.01) return 0;
  if (std::fabs(a - 90.0) < 0.01) {
    turn_clockwise(traced);
  } else if (std::fabs(a + 90.0) < 0.01) {
    turn_counterclockwise(traced);
  } else if (std::fabs(a - 180.0) < 0.01 || std::fabs(a + 180.0) < 0.01) {
    turn_clockwise(traced);
    turn_clockwise(traced);
  } else {
    return std::nullopt;
  }
  std::uint64_t bytes = 0;
  for (const TracedLayer& layer : traced.layers) bytes += bytes_of(layer);
  return bytes;
}

// A new layer holds transparent rgba8 pixels over the canvas.
std::uint64_t add_layer(Traced& traced) {
  traced.layers.push_back({{0, 0, traced.width, traced.height}, 4});
  return bytes_of(traced.layers.back());
}

// The bytes the command rewrites; empty when the count cannot follow it.
std::optional<std::uint64_t> rewritten_by(Traced& traced, const json& command, std::string_view op) {
  if (op == "add_layer") return add_layer(traced);
  if (op == "resize") return resize(traced, command);
  if (op == "crop") return crop(traced, command);
  if (op == "rotate") return rotate(traced, command);
  if (keeps_pixel_layers(op)) return 0;
  return std::nullopt;
}

}  // namespace

std::uint64_t least_batch_rewritten_bytes(const State& state, const json& commands) {
  Traced traced{state.document.width(), state.document.height(), {}};
  if (traced.width < 1 || traced.height < 1) return 0;
  trace_layers(state.document.layers(), traced.layers);
  std::uint64_t total = 0;
  for (const json& command : commands) {
    std::optional<std::uint64_t> bytes;
    try {
      bytes = rewritten_by(traced, command, command.at("op").get_ref<const std::string&>());
    } catch (const std::exception&) {
      // The command itself will fail; what it would rewrite is not known.
      return total;
    }
    if (!bytes) return total;
    total = std::min(total + *bytes, std::numeric_limits<std::uint64_t>::max() / 2);
  }
  return total;
}

}  // namespace kestro
