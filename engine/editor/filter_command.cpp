// The "filter" command.
#include "editor/filter_command.h"

#include <algorithm>
#include <cmath>
#include <memory>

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
  const PixelBuffer unfiltered = working;
  registry.apply(invocation, working, nullptr);
  if (working.width() != unfiltered.width() || working.height() != unfiltered.height()) {
    fail("此滤镜输出尺寸暂不受支持。");
  }

  const Rect bounds = layer.bounds();
  const bool selected = state.selection.active;
  const bool keep_alpha = layer_effectively_locks_transparent_pixels(state.document.layers(), layer.id());
  if (selected || keep_alpha) {
    const std::uint8_t* before = unfiltered.data().data();
    std::uint8_t* after = working.data().data();
    for (int y = 0; y < working.height(); ++y) {
      for (int x = 0; x < working.width(); ++x, before += 4, after += 4) {
        if (selected) {
          const double c = state.selection.at(bounds.x + x, bounds.y + y);
          for (int k = 0; k < 4; ++k) {
            after[k] = static_cast<std::uint8_t>(std::lround(after[k] * c + before[k] * (1.0 - c)));
          }
        }
        if (keep_alpha) after[3] = before[3];
      }
    }
  }
  layer.set_pixels(std::move(working));
  layer.set_bounds(bounds);
}

}  // namespace kestro
