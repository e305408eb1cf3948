// The filter catalogue model: a filter's category, flags and version, its typed parameters
// (defaults, hard and suggested ranges, units, canvas roles), the callable that runs it and
// its margin and support rules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filters/filter_invocation.h"
#include "filters/filter_progress.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

class FilterRegistry;

enum class FilterCategory : std::int32_t {
  none = 0,
  adjustment = 1,
  color_look = 2,
  blur = 3,
  sharpen = 4,
  distort = 5,
  noise = 6,
  pixelate = 7,
  stylize = 8,
  render = 9,
  artistic = 10,
};

enum class FilterParameterKind : std::uint32_t { integer = 0, number = 1, boolean = 2, choice = 3 };
enum class FilterParameterUnit : std::uint32_t { none = 0, percent = 1, pixels = 2, degrees = 3 };
enum class FilterParameterScaling : std::uint32_t { fixed = 0, with_resolution = 1 };

// What a value means on the canvas.
enum class FilterParameterRole : std::uint32_t {
  none = 0,
  angle = 1,
  center_x = 2,          // percent of (width - 1)
  center_y = 3,          // percent of (height - 1)
  radius = 4,            // percent
  amplitude = 5,         // pixels
  wavelength = 6,        // pixels
  phase = 7,             // degrees
  focus_half_width = 8,  // percent of the shorter side
  transition_width = 9,  // percent of the shorter side
  iris_width = 10,       // percent of the width
  iris_height = 11,      // percent of the height
};

struct FilterParameterOption {
  std::string value;  // what an invocation holds
  std::string label;
};

struct FilterParameterDefinition {
  std::string id;
  std::string label;
  std::string localization_key;
  FilterParameterKind kind = FilterParameterKind::integer;
  FilterParameterValue default_value;
  // Hard bounds and editing step: present on integer and number parameters only.
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::optional<double> step;
  FilterParameterUnit unit = FilterParameterUnit::none;
  FilterParameterScaling scaling = FilterParameterScaling::fixed;
  // The allowed values of a choice parameter, in presentation order.
  std::vector<FilterParameterOption> options;
  FilterParameterRole role = FilterParameterRole::none;
  // The suggested slider range; both ends or neither.
  std::optional<double> soft_minimum;
  std::optional<double> soft_maximum;
  // A number parameter that also takes an integer value.
  bool accepts_integer = false;
};

using FilterExecute = std::function<void(const FilterRegistry&, const FilterInvocation&,
                                         PixelBuffer&, const FilterProgress*)>;
// Pixels to add on each side of a region so that the filter's result inside it is complete,
// for pixels of the given width and height.
using FilterOutputMargin = std::function<int(const FilterInvocation&, int width, int height)>;
// How far a pixel's result reaches into the source, the same at every position; empty when
// no such bound holds.
using FilterSupport = std::function<std::optional<int>(const FilterInvocation&)>;

// One catalogue entry. The default value (no execute callable) marks a filter that is not
// catalogued.
struct FilterCatalogMetadata {
  FilterCategory category = FilterCategory::none;
  bool adjustment = false;
  // The result is painted from the invocation's foreground and background colours.
  bool uses_colors = false;
  std::int32_t version = 1;
  std::vector<FilterParameterDefinition> parameters;
  FilterExecute execute;
  FilterOutputMargin output_margin;
  FilterSupport translation_invariant_support;
};

}  // namespace kestro
