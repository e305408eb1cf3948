// The rows of the built-in catalogue: each filter's category, flags, parameters and rules.
#include "filters/builtin_catalog.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filters/builtin_filter_executor.h"
#include "filters/catalog_rules.h"

namespace kestro {
namespace {

using Unit = FilterParameterUnit;
using Role = FilterParameterRole;

struct SoftRange {
  double minimum;
  double maximum;
};

// "filter" + the id in UpperCamelCase: "center_x" gives "filterCenterX".
std::string localization_key(const std::string& id) {
  std::string key = "filter";
  bool upper = true;
  for (char c : id) {
    if (c == '_') {
      upper = true;
      continue;
    }
    key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return key;
}

FilterParameterDefinition parameter(std::string id, std::string label, FilterParameterKind kind,
                                    FilterParameterValue default_value, Unit unit) {
  FilterParameterDefinition d;
  d.localization_key = localization_key(id);
  d.id = std::move(id);
  d.label = std::move(label);
  d.kind = kind;
  d.default_value = std::move(default_value);
  d.unit = unit;
  // Pixel values follow the image resolution; nothing else does.
  d.scaling = unit == Unit::pixels ? FilterParameterScaling::with_resolution
                                   : FilterParameterScaling::fixed;
  return d;
}

FilterParameterDefinition integer(std::string id, std::string label, std::int64_t default_value,
                                  double minimum, double maximum, Unit unit,
                                  Role role = Role::none, std::optional<SoftRange> soft = {}) {
  FilterParameterDefinition d = parameter(std::move(id), std::move(label),
                                          FilterParameterKind::integer, default_value, unit);
  d.minimum = minimum;
  d.maximum = maximum;
  d.step = 1.0;
  d.role = role;
  if (soft) {
    d.soft_minimum = soft->minimum;
    d.soft_maximum = soft->maximum;
  }
  return d;
}

FilterParameterDefinition number(std::string id, std::string label, double default_value,
                                 double minimum, double maximum, double step, Unit unit,
                                 std::optional<SoftRange> soft = {}) {
  FilterParameterDefinition d = parameter(std::move(id), std::move(label),
                                          FilterParameterKind::number, default_value, unit);
  d.minimum = minimum;
  d.maximum = maximum;
  d.step = step;
  if (soft) {
    d.soft_minimum = soft->minimum;
    d.soft_maximum = soft->maximum;
  }
  return d;
}

FilterParameterDefinition amount_percent(std::int64_t default_value, double maximum) {
  return integer("amount", "Amount", default_value, 0, maximum, Unit::percent);
}

FilterCatalogMetadata catalog_metadata(FilterCategory category, bool adjustment,
                                       std::vector<FilterParameterDefinition> parameters) {
  FilterCatalogMetadata metadata;
  metadata.category = category;
  metadata.adjustment = adjustment;
  metadata.version = 1;
  metadata.parameters = std::move(parameters);
  metadata.execute = execute_builtin_filter;
  return metadata;
}

// Rows
// ====

FilterCatalogMetadata adjustment_amount_row() {
  return catalog_metadata(FilterCategory::adjustment, true, {amount_percent(100, 100)});
}

FilterCatalogMetadata sepia_row() {
  return catalog_metadata(FilterCategory::color_look, false, {amount_percent(100, 100)});
}

FilterCatalogMetadata box_blur_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::blur, false,
      {integer("radius", "Radius", 1, 1, 2000, Unit::pixels, Role::none, SoftRange{1, 100})});
  row.output_margin = box_blur_output_margin;
  row.translation_invariant_support = box_blur_support;
  return row;
}

FilterCatalogMetadata sharpen_row() {
  FilterCatalogMetadata row =
      catalog_metadata(FilterCategory::sharpen, false, {amount_percent(100, 300)});
  row.translation_invariant_support = single_pixel_support;
  return row;
}

FilterCatalogMetadata unsharp_mask_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::sharpen, false,
      {integer("amount", "Amount", 150, 1, 500, Unit::percent),
       number("radius", "Radius", 2.0, 0.1, 1000, 0.1, Unit::pixels, SoftRange{0.1, 100}),
       integer("threshold", "Threshold", 8, 0, 255, Unit::none)});
  row.translation_invariant_support = unsharp_mask_support;
  return row;
}

FilterCatalogMetadata gaussian_blur_row() {
  FilterParameterDefinition radius =
      number("radius", "Radius", 2.0, 0.1, 1000, 0.1, Unit::pixels, SoftRange{0.1, 100});
  radius.accepts_integer = true;
  FilterCatalogMetadata row = catalog_metadata(FilterCategory::blur, false, {std::move(radius)});
  row.output_margin = gaussian_blur_output_margin;
  row.translation_invariant_support = gaussian_blur_support;
  return row;
}

FilterCatalogMetadata motion_blur_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::blur, false,
      {integer("angle", "Angle", 0, -360, 360, Unit::degrees, Role::angle, SoftRange{-180, 180}),
       integer("distance", "Distance", 12, 1, 2000, Unit::pixels, Role::none, SoftRange{1, 64})});
  row.output_margin = motion_blur_output_margin;
  row.translation_invariant_support = motion_blur_support;
  return row;
}

FilterCatalogMetadata add_noise_row() {
  FilterParameterDefinition distribution = parameter(
      "distribution", "Distribution", FilterParameterKind::choice, std::string("uniform"), Unit::none);
  distribution.options = {{"uniform", "Uniform"}, {"gaussian", "Gaussian"}};
  return catalog_metadata(
      FilterCategory::noise, false,
      {number("amount", "Amount", 12.5, 0.1, 400, 0.1, Unit::percent, SoftRange{0.1, 100}),
       std::move(distribution),
       parameter("monochromatic", "Monochromatic", FilterParameterKind::boolean, false, Unit::none),
       integer("seed", "Seed", 1, 0, 999999999, Unit::none)});
}

FilterCatalogMetadata high_pass_row() {
  FilterCatalogMetadata row = catalog_metadata(
      FilterCategory::sharpen, false,
      {number("radius", "Radius", 10.0, 0.1, 1000, 0.1, Unit::pixels, SoftRange{0.1, 100})});
  row.translation_invariant_support = high_pass_support;
  return row;
}

struct Row {
  std::string_view id;
  FilterCatalogMetadata (*build)();
};

constexpr Row kRows[] = {
    {"kestro.filters.invert", adjustment_amount_row},
    {"kestro.filters.desaturate", adjustment_amount_row},
    {"kestro.filters.sepia", sepia_row},
    {"kestro.filters.box_blur", box_blur_row},
    {"kestro.filters.sharpen", sharpen_row},
    {"kestro.filters.unsharp_mask", unsharp_mask_row},
    {"kestro.filters.gaussian_blur", gaussian_blur_row},
    {"kestro.filters.motion_blur", motion_blur_row},
    {"kestro.filters.add_noise", add_noise_row},
    {"kestro.filters.high_pass", high_pass_row},
};

}  // namespace

FilterCatalogMetadata builtin_filter_catalog(std::string_view id) {
  for (const Row& row : kRows) {
    if (row.id == id) return row.build();
  }
  return {};
}

}  // namespace kestro
