// The one table of the built-in filters, in registration order: short name, display name,
// starter, catalogue row and the executor's arm. Registration, the catalogue lookup and the
// executor all read it.
#pragma once

#include <span>
#include <string_view>

#include "filters/filter_catalog.h"
#include "filters/filter_invocation.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Runs one filter on the target with a normalised invocation; the snapshot holds the input.
using BuiltinFilterArm = void (*)(const FilterRegistry& registry, const FilterInvocation& invocation,
                                  PixelBuffer& target, const PixelBuffer& snapshot, const FilterProgress* progress);

struct BuiltinFilter {
  std::string_view name;  // the id after "kestro.filters."
  std::string_view display_name;
  void (*starter)(PixelBuffer&);
  FilterCatalogMetadata (*catalog_row)();
  BuiltinFilterArm run;
};

// The 41 built-in filters in registration order.
std::span<const BuiltinFilter> builtin_filters();

// The built-in filter with exactly this full id ("kestro.filters." + name), or null.
const BuiltinFilter* find_builtin_filter(std::string_view id);

}  // namespace kestro
