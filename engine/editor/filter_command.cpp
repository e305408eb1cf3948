// The "filter" command.
#include "editor/filter_command.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "filters/builtin_filters.h"
#include "filters/region_filtering.h"
#include "model/layer_locks.h"

namespace kestro {
namespace {

const FilterParameterDefinition* find_parameter(const FilterDefinition& definition, const std::string& id) {
  for (const FilterParameterDefinition& parameter : definition.catalog.parameters) {
    if (parameter.id == id) return &parameter;
  }
  return nullptr;
}

// The host's value for one catalogue parameter, checked against its kind and hard range.
FilterParameterValue parameter_value(const FilterParameterDefinition& parameter, const std::string& key,
                                     const json& value) {
  switch (parameter.kind) {
    case FilterParameterKind::choice: {
      if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        for (const FilterParameterOption& option : parameter.options) {
          if (option.value == text) return text;
        }
      }
      fail("滤镜选项无效：" + key);
    }
    case FilterParameterKind::boolean:
      if (!value.is_boolean()) fail("滤镜参数必须为布尔值：" + key);
      return value.get<bool>();
    case FilterParameterKind::integer:
    case FilterParameterKind::number: {
      if (!value.is_number()) fail("滤镜参数必须为数字：" + key);
      const double number = value.get<double>();
      if (!std::isfinite(number) || (parameter.minimum && number < *parameter.minimum) ||
          (parameter.maximum && number > *parameter.maximum)) {
        fail("滤镜参数超出范围：" + key);
      }
      if (parameter.kind == FilterParameterKind::number) return number;
      if (value.is_number_integer()) return value.get<std::int64_t>();
      if (std::trunc(number) != number) fail("滤镜参数必须是整数：" + key);
      // Within the catalogue's range, so inside int64.
      return static_cast<std::int64_t>(number);
    }
  }
  fail("滤镜参数不受支持。");
}

// Where a filter reaching `margin` pixels past the layer's pixels may paint: the layer's
// bounds, grown by the margin as far as the canvas and, with an active selection, its bounds
// allow.
Rect filter_reach(const State& state, Rect bounds, int margin) {
  if (margin <= 0) return bounds;
  const Document& document = state.document;
  const std::int64_t x0 = std::max<std::int64_t>(std::int64_t{bounds.x} - margin, 0);
  const std::int64_t y0 = std::max<std::int64_t>(std::int64_t{bounds.y} - margin, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{bounds.x} + bounds.width + margin, document.width());
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{bounds.y} + bounds.height + margin, document.height());
  if (x0 >= x1 || y0 >= y1) return bounds;
  Rect grown{std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0)};
  if (state.selection.active) grown = intersect_rect(grown, state.selection.bounds);
  return grown.empty() ? bounds : unite_rect(bounds, grown);
}

// The pixels (at `bounds`) on a transparent rgba8 buffer over `reach`, which holds them.
PixelBuffer placed_on(const PixelBuffer& pixels, Rect bounds, Rect reach) {
  PixelBuffer out(reach.width, reach.height, PixelFormat::rgba8());
  const std::size_t row_bytes = std::size_t(pixels.width()) * 4;
  for (int y = 0; y < pixels.height(); ++y) {
    const std::span<const std::uint8_t> from = pixels.row(y);
    std::copy_n(from.begin(), row_bytes,
                out.row(bounds.y - reach.y + y).begin() + std::ptrdiff_t(bounds.x - reach.x) * 4);
  }
  return out;
}

// Where a filter runs: the layer's bounds, those it will have (grown by the filter's reach
// into the canvas), and where the pixels the filter runs on lie (the grown bounds, or the
// layer's pixels at its position).
struct FilterPlace {
  Rect bounds;
  Rect grown;
  Rect held;
};

// The pixels the filter runs on: the layer's as rgba8, on a transparent buffer over `held`
// when that is larger.
PixelBuffer working_pixels(const Layer& layer, Rect bounds, Rect held) {
  PixelBuffer working = rgba_pixels(layer);
  if (working.width() != held.width || working.height() != held.height) working = placed_on(working, bounds, held);
  return working;
}

// With a selection only the rows of the selection's bounds change, written into the layer's
// own pixels so that only their bands are copied from the pixels history keeps. First the
// layer takes the rgba8 pixels the filter ran on, when they differ in format or place from
// its own (made by `working` only then).
template <typename Working>
void hold_working_pixels(Layer& layer, Rect grown, Working working) {
  if (std::as_const(layer).pixels().format().channels != 4 || layer.bounds() != grown) {
    layer.set_pixels(working());
    layer.set_bounds(grown);
  }
}

// Moves each pixel of `area` of `target` (whose pixels lie at `held`) towards its filtered
// value in `filtered` (whose pixels lie at `filtered_at`) by its selection coverage, keeping
// its alpha when `keep_alpha`.
void mix_selected(const Selection& selection, Rect area, Rect held, const PixelBuffer& filtered, Rect filtered_at,
                  PixelBuffer& target, bool keep_alpha) {
  for (int y = area.y; y < area.y + area.height; ++y) {
    const std::uint8_t* from = filtered.row(y - filtered_at.y).data();
    std::uint8_t* out = target.row(y - held.y).data();
    for (int x = area.x; x < area.x + area.width; ++x) {
      const std::uint8_t* f = from + std::size_t(x - filtered_at.x) * 4;
      std::uint8_t* p = out + std::size_t(x - held.x) * 4;
      const double c = selection.at(x, y);
      const std::uint8_t alpha = p[3];
      for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(std::lround(f[k] * c + p[k] * (1.0 - c)));
      if (keep_alpha) p[3] = alpha;
    }
  }
}

// The pixels of `held` the filter runs on, within `part`: the layer's as rgba8 where it has
// them (at `bounds`), transparent elsewhere.
PixelBuffer part_of_working(const PixelBuffer& pixels, Rect bounds, Rect part) {
  PixelBuffer out(part.width, part.height, PixelFormat::rgba8());
  const Rect inside = intersect_rect(part, {bounds.x, bounds.y, pixels.width(), pixels.height()});
  const std::size_t channels = pixels.format().channels;
  for (int y = inside.y; y < inside.y + inside.height; ++y) {
    const std::uint8_t* from = pixels.row(y - bounds.y).data() + std::size_t(inside.x - bounds.x) * channels;
    std::uint8_t* to = out.row(y - part.y).data() + std::size_t(inside.x - part.x) * 4;
    if (channels == 4) {
      std::copy_n(from, std::size_t(inside.width) * 4, to);
      continue;
    }
    for (int x = 0; x < inside.width; ++x, from += channels, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return out;
}

// "filter" with a selection, for a filter whose result at a pixel depends only on pixels
// within `reach` of it: only the selection's bounds grown by the reach, within the pixels
// the filter runs on, are filtered. Inside the selection's bounds this gives the bytes that
// filtering all of them gives, so the cost follows the selection, not the layer.
void filter_selected_part(State& state, Layer& layer, const FilterInvocation& invocation, const FilterPlace& place,
                          int reach, bool keep_alpha) {
  const Rect area = intersect_rect(state.selection.bounds, place.held);
  const auto whole = [&] { return working_pixels(layer, place.bounds, place.held); };
  if (area.empty()) {
    hold_working_pixels(layer, place.grown, whole);
    return;
  }
  const auto grow = [reach](std::int32_t from, std::int32_t size, std::int32_t limit_from, std::int32_t limit_size,
                            std::int32_t& out_from, std::int32_t& out_size) {
    const std::int64_t first = std::max<std::int64_t>(std::int64_t{from} - reach, limit_from);
    const std::int64_t end =
        std::min<std::int64_t>(std::int64_t{from} + size + reach, std::int64_t{limit_from} + limit_size);
    out_from = std::int32_t(first);
    out_size = std::int32_t(end - first);
  };
  Rect part;
  grow(area.x, area.width, place.held.x, place.held.width, part.x, part.width);
  grow(area.y, area.height, place.held.y, place.held.height, part.y, part.height);
  PixelBuffer filtered = part_of_working(std::as_const(layer).pixels(), place.bounds, part);
  const int part_width = filtered.width();
  const int part_height = filtered.height();
  apply_filter_to_part(filter_registry(), invocation, filtered, part.x - place.held.x, part.y - place.held.y,
                       {area.x - part.x, area.y - part.y, area.width, area.height});
  if (filtered.width() != part_width || filtered.height() != part_height) fail("此滤镜输出尺寸暂不受支持。");
  hold_working_pixels(layer, place.grown, whole);
  mix_selected(state.selection, area, place.held, filtered, part, layer.pixels(), keep_alpha);
}

}  // namespace

const std::vector<std::string>& filter_ids() {
  static const std::vector<std::string> ids = {"gaussian_blur", "box_blur",  "motion_blur", "sharpen",
                                               "unsharp_mask",  "high_pass", "add_noise",   "desaturate",
                                               "sepia",         "invert"};
  return ids;
}

const FilterRegistry& filter_registry() {
  // An exception leaves the static uninitialised, so the next call builds it again.
  static const FilterRegistry registry = [] {
    FilterRegistry built;
    register_builtin_filters(built);
    return built;
  }();
  return registry;
}

void apply_filter(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  std::string name = "gaussian_blur";
  if (command.contains("kind")) {
    name = required_text(command, "kind");
  } else if (command.contains("filter")) {
    name = required_text(command, "filter");
  }
  const std::vector<std::string>& allowed = filter_ids();
  if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) fail("当前工作区未开放该滤镜。");

  const FilterRegistry& registry = filter_registry();
  const std::string id = "kestro.filters." + name;
  FilterInvocation invocation = registry.default_invocation(id, {0, 0, 0}, {255, 255, 255});
  const FilterDefinition* definition = registry.find(id);
  if (definition == nullptr) fail("滤镜不存在。");
  if (command.contains("parameters")) {
    const json& parameters = required_member(command, "parameters");
    if (!parameters.is_object()) fail("滤镜参数必须为对象。");
    for (const auto& [key, value] : parameters.items()) {
      const FilterParameterDefinition* parameter = find_parameter(*definition, key);
      if (parameter == nullptr) fail("未知滤镜参数：" + key);
      invocation.parameters.insert_or_assign(key, parameter_value(*parameter, key, value));
    }
  }
  if (!registry.supports(invocation)) fail("滤镜参数不受支持。");

  const bool keep_alpha = layer_effectively_locks_transparent_pixels(state.document.layers(), layer.id());
  const Rect bounds = layer.bounds();
  const PixelBuffer& pixels = std::as_const(layer).pixels();
  require_rgb8_pixels(pixels);
  // A filter that reaches past the pixels it reads (a blur) spreads into the transparent
  // canvas around the layer, which grows to hold it; locked transparency keeps the bounds.
  Rect grown = bounds;
  if (!keep_alpha && pixels.width() == bounds.width && pixels.height() == bounds.height) {
    grown = filter_reach(state, bounds, registry.output_margin(invocation, pixels.width(), pixels.height()));
  }
  // Where the pixels the filter runs on lie in the document.
  const Rect held = grown != bounds ? grown : Rect{bounds.x, bounds.y, pixels.width(), pixels.height()};
  if (state.selection.active) {
    if (const std::optional<int> reach = filter_region_reach(registry, invocation)) {
      filter_selected_part(state, layer, invocation, {bounds, grown, held}, *reach, keep_alpha);
      return;
    }
  }

  PixelBuffer working = working_pixels(layer, bounds, held);
  const PixelBuffer unfiltered = working;
  // The filters read and write the buffer whole: it gets its rows in one block of its own
  // first, so that the layer's rows, which history shares, are never joined for them.
  static_cast<void>(working.mutable_bytes());
  registry.apply(invocation, working, nullptr);
  if (working.width() != unfiltered.width() || working.height() != unfiltered.height()) {
    fail("此滤镜输出尺寸暂不受支持。");
  }
  if (!state.selection.active) {
    if (keep_alpha) {
      for (int y = 0; y < working.height(); ++y) {
        const std::uint8_t* before = unfiltered.row(y).data();
        std::uint8_t* after = working.row(y).data();
        for (int x = 0; x < working.width(); ++x) after[std::size_t(x) * 4 + 3] = before[std::size_t(x) * 4 + 3];
      }
    }
    layer.set_pixels(std::move(working));
    layer.set_bounds(grown);
    return;
  }
  // A filter whose result at a pixel may depend on pixels anywhere in the layer runs on the
  // whole of it; each pixel of the selection then moves towards its filtered value.
  hold_working_pixels(layer, grown, [&] { return unfiltered; });
  mix_selected(state.selection, intersect_rect(state.selection.bounds, held), held, working, held, layer.pixels(),
               keep_alpha);
}

}  // namespace kestro
