// The "filter" command.
#include "editor/filter_command.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "filters/builtin_filters.h"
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

  PixelBuffer working = rgba_pixels(layer);
  const bool keep_alpha = layer_effectively_locks_transparent_pixels(state.document.layers(), layer.id());
  // A filter that reaches past the pixels it reads (a blur) spreads into the transparent
  // canvas around the layer, which grows to hold it; locked transparency keeps the bounds.
  Rect bounds = layer.bounds();
  if (!keep_alpha && working.width() == bounds.width && working.height() == bounds.height) {
    const Rect reach =
        filter_reach(state, bounds, registry.output_margin(invocation, working.width(), working.height()));
    if (reach != bounds) {
      working = placed_on(working, bounds, reach);
      bounds = reach;
    }
  }
  const PixelBuffer unfiltered = working;
  // The filters read and write the buffer whole: it gets its rows in one block of its own
  // first, so that the layer's rows, which history shares, are never joined for them.
  static_cast<void>(working.mutable_bytes());
  registry.apply(invocation, working, nullptr);
  if (working.width() != unfiltered.width() || working.height() != unfiltered.height()) {
    fail("此滤镜输出尺寸暂不受支持。");
  }

  const bool selected = state.selection.active;
  if (!selected) {
    if (keep_alpha) {
      for (int y = 0; y < working.height(); ++y) {
        const std::uint8_t* before = unfiltered.row(y).data();
        std::uint8_t* after = working.row(y).data();
        for (int x = 0; x < working.width(); ++x) after[std::size_t(x) * 4 + 3] = before[std::size_t(x) * 4 + 3];
      }
    }
    layer.set_pixels(std::move(working));
    layer.set_bounds(bounds);
    return;
  }
  // With a selection only the rows and columns of its bounds change, written into the
  // layer's own pixels, so that only their bands are copied from the pixels the history
  // keeps; each pixel moves towards its filtered value by its coverage.
  const Rect held{bounds.x, bounds.y, working.width(), working.height()};
  const Rect area = intersect_rect(state.selection.bounds, held);
  if (std::as_const(layer).pixels().format().channels != 4 || layer.bounds() != bounds) {
    layer.set_pixels(unfiltered);
    layer.set_bounds(bounds);
  }
  PixelBuffer& target = layer.pixels();
  for (int y = area.y; y < area.y + area.height; ++y) {
    const std::uint8_t* before = unfiltered.row(y - bounds.y).data();
    const std::uint8_t* filtered = working.row(y - bounds.y).data();
    std::uint8_t* out = target.row(y - bounds.y).data();
    for (int x = area.x; x < area.x + area.width; ++x) {
      const std::size_t at = std::size_t(x - bounds.x) * 4;
      const double c = state.selection.at(x, y);
      for (int k = 0; k < 4; ++k) {
        out[at + k] = static_cast<std::uint8_t>(std::lround(filtered[at + k] * c + before[at + k] * (1.0 - c)));
      }
      if (keep_alpha) out[at + 3] = before[at + 3];
    }
  }
}

}  // namespace kestro
