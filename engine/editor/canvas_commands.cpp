// The canvas commands.
#include "editor/canvas_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/editor_failure.h"
#include "editor/selection_commands.h"
#include "editor/size_limits.h"
#include "model/moved_layer_metadata.h"
#include "tools/crop.h"
#include "tools/document_rotation.h"
#include "tools/image_resize.h"

namespace kestro {
namespace {

// What a turn leaves where no turned pixel lands.
constexpr EditColor kUncovered{0, 0, 0, 0};

// A canvas command maps every shape's and vector mask's path, and every document path, onto its
// new canvas, where a file holds a point only up to 128 widths or heights from the origin; one
// that would carry a point beyond (a shape parked far out, or a path reaching far past a small
// crop) is refused, as such a move is, rather than leave the path flattened at the limit (a
// shape without pixels, a saved path pulled in without a word). The refusal names what stands
// in the way and what helps.
std::string beyond_file_reach_of_layer(const std::string& name) {
  return "画布变换后图层“" + name +
         "”的矢量路径将超出文件可保存的范围（新画布宽或高的 128 倍）。"
         "请将该图层移近画布，或裁剪更大的区域。";
}

std::string beyond_file_reach_of_path(const std::string& name) {
  return "画布变换后路径“" + name + "”将超出文件可保存的范围（新画布宽或高的 128 倍）。"
         "请裁剪更大的区域。";
}

// The first layer of the tree, depth first in list order (a group before its children), whose
// own shape or vector mask the map would carry past a file's reach; null when none.
const Layer* layer_beyond_file_reach(const std::vector<Layer>& layers, const std::array<double, 6>& map,
                                     int width, int height) {
  for (const Layer& layer : layers) {
    if (!mapped_vector_data_within_file_reach(layer, map, width, height)) return &layer;
    if (const Layer* child = layer_beyond_file_reach(layer.children(), map, width, height)) return child;
  }
  return nullptr;
}

void require_vector_data_within_file_reach(const Document& document, const std::array<double, 6>& map, int width,
                                           int height) {
  if (const Layer* layer = layer_beyond_file_reach(document.layers(), map, width, height)) {
    fail(beyond_file_reach_of_layer(layer->name()));
  }
  for (const DocumentPath& path : document.paths()) {
    if (!mapped_path_within_file_reach(path.path(), map, width, height)) {
      fail(beyond_file_reach_of_path(path.name()));
    }
  }
}

std::int32_t saturated(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

// The canvas the rotate command checks before it turns anything: the turned canvas's bounding
// box rounded up (the turn itself rounds it to the nearest pixel).
void rotation_check_size(int width, int height, double degrees, int& checked_width, int& checked_height) {
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::fabs(std::cos(a));
  const double s = std::fabs(std::sin(a));
  // Both sides are at most 30000 before the turn, so the prediction fits an int.
  checked_width = int(std::ceil(width * c + height * s - 1e-8));
  checked_height = int(std::ceil(width * s + height * c - 1e-8));
}

// The fewest bytes the layers and masks of the tree decode to after an image resize from
// old_width x old_height: each rectangle as the resize rounds it, at three bytes a pixel
// for layer pixels and one for masks.
double least_resized_bytes(const std::vector<Layer>& layers, int old_width, int old_height, int width,
                           int height) {
  const auto area = [&](Rect r) {
    const Rect resized = resized_rect(r, old_width, old_height, width, height);
    return double(resized.width) * double(resized.height);
  };
  double total = 0;
  for (const Layer& layer : layers) {
    if (layer.kind() == LayerKind::pixel && !layer.pixels().empty()) total += 3.0 * area(layer.bounds());
    if (layer.mask() && !layer.mask()->pixels.empty()) total += area(layer.mask()->bounds);
    total += least_resized_bytes(layer.children(), old_width, old_height, width, height);
  }
  return total;
}

// Puts each followed layer where `place` says; a layer left with empty bounds has lost its
// pixels and drops out. The pixel bytes of the layers that stay, each rewritten (but pixels
// carried whole where `whole_pixels_move`: those only move, sharing their storage).
template <typename Place>
std::uint64_t place_layers(SizeTrace& trace, const Place& place, bool whole_pixels_move = false) {
  std::uint64_t bytes = 0;
  std::vector<TracedLayer> kept;
  for (const TracedLayer& layer : trace.layers) {
    const TracedLayer placed = place(layer);
    if (placed.bounds.empty()) continue;
    if (!whole_pixels_move || placed.carried != CarriedPixels::whole) bytes += traced_bytes(placed);
    kept.push_back(placed);
  }
  trace.layers = std::move(kept);
  return bytes;
}

}  // namespace

void crop_command(State& state, const json& command) {
  Document& document = state.document;
  const Rect rect = rectangle(command, 1, 1);
  dimensions(rect.width, rect.height);
  // The rectangle is cut to the canvas.
  const Rect inside = intersect_rect(rect, Rect::from_size(document.width(), document.height()));
  if (inside.empty()) fail("裁剪区域无效。");
  require_vector_data_within_file_reach(document, {1.0, 0.0, 0.0, 1.0, -double(inside.x), -double(inside.y)},
                                        inside.width, inside.height);
  if (!crop_document(document, inside)) fail("裁剪区域无效。");
  state.selection = Selection{};
}

void resize_command(State& state, const json& command) {
  Document& document = state.document;
  const int width = int(std::lround(number(command, "width", document.width(), 1, kMaxSide)));
  const int height = int(std::lround(number(command, "height", document.height(), 1, kMaxSide)));
  dimensions(width, height);
  // Layers larger than the canvas grow with it; a result that cannot pass the re-open
  // budget is refused before its buffers are allocated.
  reopen_budget(least_resized_bytes(document.layers(), document.width(), document.height(), width, height),
                state.reopen_budget);
  if (document.width() > 0 && document.height() > 0) {
    require_vector_data_within_file_reach(
        document, {double(width) / document.width(), 0.0, 0.0, double(height) / document.height(), 0.0, 0.0},
        width, height);
  }
  resize_image_and_layers(document, width, height);
  state.selection = Selection{};
}

void rotate_command(State& state, const json& command) {
  Document& document = state.document;
  const double degrees = number(command, "degrees", 90, -360, 360);
  int checked_width = 0;
  int checked_height = 0;
  rotation_check_size(document.width(), document.height(), degrees, checked_width, checked_height);
  dimensions(checked_width, checked_height);
  if (document.width() > 0 && document.height() > 0 && std::isfinite(degrees)) {
    const DocumentTurn turn = plan_document_turn(document.width(), document.height(), degrees);
    require_vector_data_within_file_reach(document, document_turn_map(turn), turn.width, turn.height);
  }
  if (!rotate_document_arbitrary(document, degrees, kUncovered)) fail("旋转失败。");
  state.selection = Selection{};
}

std::optional<SizeStep> crop_sizes(SizeTrace& trace, const json& command) {
  const Rect asked = rectangle(command, 1, 1);
  // The rectangle is cut to the canvas; every layer is cut to it (but pixels carried whole)
  // and moves with it. A rectangle off the canvas fails the command.
  const Rect rect = intersect_rect(asked, {0, 0, trace.width, trace.height});
  if (rect.empty()) return std::nullopt;
  const std::uint64_t bytes = place_layers(trace, [&](TracedLayer layer) {
    const Rect b = layer.carried == CarriedPixels::whole ? layer.bounds : intersect_rect(layer.bounds, rect);
    layer.bounds = b.empty() ? Rect{}
                             : Rect{saturated(std::int64_t{b.x} - rect.x), saturated(std::int64_t{b.y} - rect.y),
                                    b.width, b.height};
    return layer;
  }, true);
  trace.width = rect.width;
  trace.height = rect.height;
  return SizeStep{asked.width, asked.height, bytes};
}

std::optional<SizeStep> resize_sizes(SizeTrace& trace, const json& command) {
  const int width = int(std::lround(number(command, "width", trace.width, 1, kMaxSide)));
  const int height = int(std::lround(number(command, "height", trace.height, 1, kMaxSide)));
  const std::uint64_t bytes = place_layers(trace, [&](TracedLayer layer) {
    layer.bounds = resized_rect(layer.bounds, trace.width, trace.height, width, height);
    return layer;
  });
  trace.width = width;
  trace.height = height;
  return SizeStep{width, height, bytes};
}

std::optional<SizeStep> rotate_sizes(SizeTrace& trace, const json& command) {
  const double degrees = number(command, "degrees", 90, -360, 360);
  SizeStep step;
  rotation_check_size(trace.width, trace.height, degrees, step.checked_width, step.checked_height);
  const DocumentTurn turn = plan_document_turn(trace.width, trace.height, degrees);
  // Below 0.01 degrees nothing turns and nothing is rewritten.
  if (turn.kind == DocumentTurn::Kind::none) return step;
  step.rewritten_bytes = place_layers(trace, [&](TracedLayer layer) {
    const CroppedPixels turned = turned_pixels(turn, kUncovered, layer.bounds, layer.format, layer.carried);
    layer.bounds = turned.bounds;
    layer.format = turned.format;
    return layer;
  });
  trace.width = turn.width;
  trace.height = turn.height;
  return step;
}

}  // namespace kestro
