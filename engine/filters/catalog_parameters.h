// Builders of the built-in catalogue's parameter definitions and rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filters/filter_catalog.h"

namespace kestro {

struct SoftRange {
  double minimum;
  double maximum;
};

// A parameter of the given kind with its localisation key ("filter" + the id in UpperCamelCase)
// and scaling (with the resolution exactly when the unit is pixels).
FilterParameterDefinition catalog_parameter(std::string id, std::string label, FilterParameterKind kind,
                                            FilterParameterValue default_value, FilterParameterUnit unit);
// An integer parameter with its hard range, step 1, role and suggested range.
FilterParameterDefinition integer_parameter(std::string id, std::string label, std::int64_t default_value,
                                            double minimum, double maximum, FilterParameterUnit unit,
                                            FilterParameterRole role = FilterParameterRole::none,
                                            std::optional<SoftRange> soft = {});
// A number parameter with its hard range, step, role and suggested range.
FilterParameterDefinition number_parameter(std::string id, std::string label, double default_value, double minimum,
                                           double maximum, double step, FilterParameterUnit unit,
                                           FilterParameterRole role = FilterParameterRole::none,
                                           std::optional<SoftRange> soft = {});
// "center_x" and "center_y": percentages with their canvas roles.
FilterParameterDefinition center_x_parameter();
FilterParameterDefinition center_y_parameter();

// How far a row's filter reaches: its output margin and its translation-invariant support,
// each empty for a filter without that rule.
struct CatalogRowRules {
  FilterOutputMargin output_margin = nullptr;
  FilterSupport translation_invariant_support = nullptr;
};

// A row: category, adjustment flag, version 1, the parameters, the built-in executor and the
// rules; no colours.
FilterCatalogMetadata catalog_metadata(FilterCategory category, bool adjustment,
                                       std::vector<FilterParameterDefinition> parameters, CatalogRowRules rules = {});

}  // namespace kestro
