// Parameter definitions and rows of the built-in catalogue.
#include "filters/catalog_parameters.h"

#include <utility>

#include "filters/builtin_filter_executor.h"

namespace kestro {
namespace {

// "filter" + the id in UpperCamelCase: "center_x" gives "filterCenterX".
std::string localization_key(const std::string& id) {
  std::string key = "filter";
  // Set at the start and after an underscore, so the next character kept is raised if it is a
  // lower-case letter.
  bool upper = true;
  for (char c : id) {
    // Underscores are dropped, so doubled or trailing ones leave no trace in the key.
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only a to z are raised, independent of the locale. Other characters pass unchanged but still
    // clear the flag, so "a_2b" gives "filterA2b".
    key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return key;
}

// The definition with its hard range, editing step, role and suggested range.
FilterParameterDefinition ranged(FilterParameterDefinition d, double minimum, double maximum, double step,
                                 FilterParameterRole role, const std::optional<SoftRange>& soft) {
  // The limits are stored as given; nothing here checks that the default lies between them or that
  // the suggested range lies inside the hard one.
  d.minimum = minimum;
  d.maximum = maximum;
  d.step = step;
  d.role = role;
  // Without a suggested range the soft limits keep the values the definition was created with.
  if (soft) {
    d.soft_minimum = soft->minimum;
    d.soft_maximum = soft->maximum;
  }
  return d;
}

}  // namespace

FilterParameterDefinition catalog_parameter(std::string id, std::string label, FilterParameterKind kind,
                                            FilterParameterValue default_value, FilterParameterUnit unit) {
  FilterParameterDefinition d;
  // The key has to be built before the next line moves id away.
  d.localization_key = localization_key(id);
  d.id = std::move(id);
  d.label = std::move(label);
  d.kind = kind;
  d.default_value = std::move(default_value);
  d.unit = unit;
  // The unit alone decides the scaling: a radius in pixels follows the resolution, while one in
  // percent, such as that of twirl_row, stays fixed. Changing a parameter's unit therefore changes
  // its scaling too.
  d.scaling = unit == FilterParameterUnit::pixels ? FilterParameterScaling::with_resolution
                                                  : FilterParameterScaling::fixed;
  return d;
}

FilterParameterDefinition integer_parameter(std::string id, std::string label, std::int64_t default_value,
                                            double minimum, double maximum, FilterParameterUnit unit,
                                            FilterParameterRole role, std::optional<SoftRange> soft) {
  // Integer parameters keep their limits as doubles, like number parameters, and differ in kind
  // and in the fixed step of 1.
  return ranged(catalog_parameter(std::move(id), std::move(label), FilterParameterKind::integer, default_value, unit),
                minimum, maximum, 1.0, role, soft);
}

FilterParameterDefinition number_parameter(std::string id, std::string label, double default_value, double minimum,
                                           double maximum, double step, FilterParameterUnit unit,
                                           FilterParameterRole role, std::optional<SoftRange> soft) {
  return ranged(catalog_parameter(std::move(id), std::move(label), FilterParameterKind::number, default_value, unit),
                minimum, maximum, step, role, soft);
}

FilterParameterDefinition center_x_parameter() {
  // No suggested range is passed, so the soft limits stay unset.
  return number_parameter("center_x", "Center X", 50.0, 0, 100, 0.1, FilterParameterUnit::percent,
                          FilterParameterRole::center_x);
}

FilterParameterDefinition center_y_parameter() {
  return number_parameter("center_y", "Center Y", 50.0, 0, 100, 0.1, FilterParameterUnit::percent,
                          FilterParameterRole::center_y);
}

FilterCatalogMetadata catalog_metadata(FilterCategory category, bool adjustment,
                                       std::vector<FilterParameterDefinition> parameters, CatalogRowRules rules) {
  // There is no argument for uses_colors; a row that needs colours sets it on the returned value,
  // as clouds_row does.
  FilterCatalogMetadata metadata;
  metadata.category = category;
  metadata.adjustment = adjustment;
  metadata.version = 1;
  metadata.parameters = std::move(parameters);
  // Rows built here share this one executor, so they differ in their data and rules, not in the
  // function they call.
  metadata.execute = execute_builtin_filter;
  // The rules were taken by value and can be moved out. A rule the row left out arrives as nullptr
  // and is stored as an empty one.
  metadata.output_margin = std::move(rules.output_margin);
  metadata.translation_invariant_support = std::move(rules.translation_invariant_support);
  return metadata;
}

}  // namespace kestro
