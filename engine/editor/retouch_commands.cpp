// Clone and heal strokes: the stroke mask, the source of every stroked pixel, the healing
// membrane and the composite back into the layer.
#include "editor/retouch_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/edit_options_reader.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/selection_commands.h"
#include "model/layer_locks.h"
#include "tools/brush_tip_shape.h"
#include "tools/heal_membrane.h"
#include "tools/soft_dab_walk.h"
#include "tools/spot_heal_source_map.h"

namespace kestro {
namespace {

// Every buffer of one stroke (mask, flags, differences, results) is sized by its working
// area, which this bounds.
constexpr std::int64_t kMaxRetouchPixels = 4'000'000;

// The stroke's extent around its points, one pixel wider on each side, in layer pixel
// coordinates and within the layer's pixels (possibly empty).
Rect working_rect(const std::vector<std::pair<double, double>>& pts, int radius, Rect bounds,
                  int pixel_width, int pixel_height) {
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  for (const auto& [x, y] : pts) {
    min_x = std::min(min_x, x - radius);
    max_x = std::max(max_x, x + radius);
    min_y = std::min(min_y, y - radius);
    max_y = std::max(max_y, y + radius);
  }
  // Points lie within -60000..60000 (the points reader), so these fit 64 bits easily.
  const std::int64_t left = std::int64_t(std::floor(min_x)) - bounds.x - 1;
  const std::int64_t top = std::int64_t(std::floor(min_y)) - bounds.y - 1;
  const std::int64_t right = left + std::int64_t(std::ceil(max_x - min_x)) + 3;
  const std::int64_t bottom = top + std::int64_t(std::ceil(max_y - min_y)) + 3;
  const std::int64_t x0 = std::max<std::int64_t>(left, 0), y0 = std::max<std::int64_t>(top, 0);
  const std::int64_t x1 = std::min<std::int64_t>(right, pixel_width);
  const std::int64_t y1 = std::min<std::int64_t>(bottom, pixel_height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0)};
}

std::uint8_t round_byte(double value) {
  return std::uint8_t(std::clamp<long>(std::lround(value), 0, 255));
}

// Where a pixel takes its source from: a fixed offset, or the spot-heal mapping.
struct SourceRule {
  bool sampled = false;
  std::int64_t dx = 0, dy = 0;
  SpotHealSourceMap spot;

  std::pair<std::int64_t, std::int64_t> at(int x, int y) const {
    if (sampled) return {x + dx, y + dy};
    const auto [sx, sy] = spot.map(x, y);
    return {sx, sy};
  }
};

}  // namespace

void retouch_stroke(State& state, Layer& layer, const json& command, bool heal) {
  editable_pixels(state, layer);
  const std::vector<std::pair<double, double>> pts = points(command, 1);
  PixelBuffer pixels = rgba_pixels(layer);
  const Rect bounds = layer.bounds();
  const EditOptions options = edit_options(state, command);
  const int radius = brush_radius(options.size);
  const double opacity = number(command, "opacity", 1, 0, 1);
  const bool alpha_locked =
      layer_effectively_locks_transparent_pixels(state.document.layers(), layer.id());
  const int pixel_width = pixels.width(), pixel_height = pixels.height();

  const Rect work = working_rect(pts, radius, bounds, pixel_width, pixel_height);
  if (work.empty()) fail("笔迹未覆盖图层像素。");
  if (std::int64_t{work.width} * work.height > kMaxRetouchPixels) {
    fail("单次仿制/修复区域超过 400 万像素，请缩小画笔或分次处理。");
  }
  const std::size_t width = std::size_t(work.width);
  const std::size_t count = width * std::size_t(work.height);

  // The stroke mask: each pixel keeps the strongest dab that reaches it, so overlapping
  // dabs never add up.
  std::vector<std::uint8_t> mask(count, 0);
  const Rect area{bounds.x + work.x, bounds.y + work.y, work.width, work.height};
  walk_soft_dabs(pts, options, area, [&](int column, int row, double falloff, float coverage) {
    std::uint8_t& m = mask[std::size_t(row) * width + std::size_t(column)];
    m = std::max(m, round_byte(falloff * opacity * 255.0 * coverage));
  });

  SourceRule source;
  source.sampled = has_member(command, "sourceX") && has_member(command, "sourceY");
  if (source.sampled) {
    // An aligned clone: the offset from the first point to the sample point holds for the
    // whole stroke.
    source.dx = std::lround(number(command, "sourceX", 0, -60000, 60000) - pts[0].first);
    source.dy = std::lround(number(command, "sourceY", 0, -60000, 60000) - pts[0].second);
  } else if (!heal) {
    fail("仿制图章需要先设置取样点。");
  } else {
    source.spot = spot_heal_source_map(mask.data(), work, pixel_width, pixel_height, 2, 0);
    if (!source.spot.valid) fail("当前修复区域周围没有可用的取样区域。");
  }

  // Sources outside the layer leave their pixel unpainted. For healing, every pixel with a
  // source records the difference between itself and its source: fixed around the stroke,
  // solved inside it.
  const PixelBuffer& unchanged = pixels;
  const auto pixel_at = [&](std::int64_t x, std::int64_t y) {
    return unchanged.row(static_cast<int>(y)).data() + std::size_t(x) * 4;
  };
  std::vector<std::uint8_t> painted(count, 0);
  std::vector<std::int16_t> difference(heal ? count * 3 : 0, 0);
  bool any_painted = false;
  for (int j = 0; j < work.height; ++j) {
    for (int i = 0; i < work.width; ++i) {
      const std::size_t index = std::size_t(j) * width + std::size_t(i);
      const int x = work.x + i, y = work.y + j;
      const auto [sx, sy] = source.at(x, y);
      if (sx < 0 || sy < 0 || sx >= pixel_width || sy >= pixel_height) {
        mask[index] = 0;
        continue;
      }
      if (mask[index] != 0) {
        painted[index] = 1;
        any_painted = true;
      }
      if (heal) {
        const std::uint8_t* s = pixel_at(sx, sy);
        const std::uint8_t* t = pixel_at(x, y);
        for (std::size_t c = 0; c < 3; ++c) difference[index * 3 + c] = std::int16_t(t[c] - s[c]);
      }
    }
  }
  if (!any_painted) fail("取样点或笔迹未覆盖可修复像素。");
  if (heal) solve_heal_membrane(painted.data(), work.width, work.height, difference.data());

  // The results of the stroked pixels, from the unchanged pixels.
  std::vector<std::uint8_t> result(count * 4);
  for (int j = 0; j < work.height; ++j) {
    for (int i = 0; i < work.width; ++i) {
      const std::size_t index = std::size_t(j) * width + std::size_t(i);
      if (mask[index] == 0) continue;
      const int x = work.x + i, y = work.y + j;
      const auto [sx, sy] = source.at(x, y);
      const std::uint8_t* s = pixel_at(sx, sy);
      const std::uint8_t* t = pixel_at(x, y);
      std::uint8_t* out = &result[index * 4];
      const double a = mask[index] / 255.0;
      if (heal) {
        for (std::size_t c = 0; c < 3; ++c) {
          const int v = std::clamp(s[c] + difference[index * 3 + c], 0, 255);
          out[c] = round_byte(t[c] * (1.0 - a) + v * a);
        }
        out[3] = t[3];
      } else {
        const double sa = s[3] / 255.0 * a;
        const double ta = t[3] / 255.0;
        const double coverage = ta * (1.0 - sa) + sa;
        for (std::size_t c = 0; c < 3; ++c) {
          out[c] = coverage > 0.0 ? round_byte((s[c] * sa + t[c] * ta * (1.0 - sa)) / coverage) : 0;
        }
        out[3] = alpha_locked ? t[3] : round_byte(coverage * 255.0);
      }
    }
  }

  // An rgba8 layer is written in place (its storage is copied first only when history shares
  // it); an RGB layer becomes the rgba8 copy made above.
  const bool in_place = std::as_const(layer).pixels().format().channels == 4;
  if (in_place) pixels = PixelBuffer();
  PixelBuffer& target = in_place ? layer.pixels() : pixels;
  for (int j = 0; j < work.height; ++j) {
    std::uint8_t* row = target.row(work.y + j).data();
    for (int i = 0; i < work.width; ++i) {
      const std::size_t index = std::size_t(j) * width + std::size_t(i);
      if (mask[index] == 0) continue;
      std::copy_n(&result[index * 4], 4, row + std::size_t(work.x + i) * 4);
    }
  }
  if (!in_place) {
    layer.set_pixels(std::move(pixels));
    layer.set_bounds(bounds);
  }
}

void clone_command(State& state, Layer& layer, const json& command) {
  retouch_stroke(state, layer, command, false);
}

void heal_command(State& state, Layer& layer, const json& command) {
  retouch_stroke(state, layer, command, true);
}

}  // namespace kestro
