// Measuring the dabs of a brush command before it runs.
#include "editor/brush_work.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/selection_commands.h"
#include "tools/brush_tip_shape.h"
#include "tools/editable_layer.h"
#include "tools/segment_clip.h"

namespace kestro {
namespace {

// The work of a command's points and size in `area`; 0 when they do not read.
std::uint64_t command_dab_pixels(const json& command, Rect area) {
  try {
    const std::vector<std::pair<double, double>> pts = points(command, 1);
    const int size = int(std::lround(number(command, "size", 12, 1, 1000)));
    return brush_dab_pixels(pts, size, area);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::uint64_t brush_dab_pixels(std::span<const std::pair<double, double>> points, int size,
                               Rect area) {
  if (points.empty() || area.empty()) return 0;
  const int radius = brush_radius(size);
  const double side = 2.0 * radius + 3.0;
  const double spacing = std::max(1.0, 0.3 * radius);
  const double reach = radius + 2.0;
  const double left = area.x - reach, top = area.y - reach;
  const double right = double(area.x) + area.width + reach;
  const double bottom = double(area.y) + area.height + reach;
  // Points lie within -60000..60000 and there are at most 100,000 of them, so the count
  // stays below 2^34 dabs: a double holds it exactly.
  const auto [x, y] = points[0];
  double dabs = x >= left && x <= right && y >= top && y <= bottom ? 1.0 : 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto [x0, y0] = points[i - 1];
    const auto [x1, y1] = points[i];
    const auto inside = segment_inside(x0, y0, x1, y1, left, top, right, bottom);
    if (!inside) continue;
    const double count = std::max(1.0, std::ceil(std::hypot(x1 - x0, y1 - y0) / spacing));
    // The dabs of the part inside, widened by one each way against rounding.
    const double first = std::max(1.0, std::floor(inside->first * count) - 1.0);
    const double last = std::min(count, std::ceil(inside->second * count) + 1.0);
    if (last >= first) dabs += last - first + 1.0;
  }
  // Below 2^34 dabs of at most 1003^2 pixels: below 2^54, exact in a double.
  return std::uint64_t(dabs * side * side);
}

std::uint64_t stroke_work(const State& state, const Layer& layer, const json& command) {
  Rect area = canvas_rect(state.document);
  const auto target = command.find("target");
  if (target != command.end() && target->is_string() && *target == "mask") {
    const std::optional<LayerMask>& mask = layer.mask();
    if (mask && !mask->pixels.empty()) area = mask->bounds;
  }
  return command_dab_pixels(command, area);
}

std::uint64_t retouch_work(const State&, const Layer& layer, const json& command) {
  return command_dab_pixels(command, layer.bounds());
}

}  // namespace kestro
