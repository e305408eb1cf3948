// How far each built-in filter reads around a pixel, and filtering a part of an image: both
// read the filter's row in the table of built-in filters.
#include "filters/region_filtering.h"

#include <stdexcept>

#include "filters/builtin_filter_executor.h"
#include "filters/builtin_filter_table.h"

namespace kestro {
namespace {

using Execute = void (*)(const FilterRegistry&, const FilterInvocation&, PixelBuffer&, const FilterProgress*);

// The row of a normalised invocation whose filter the registry runs with the built-in
// executor, or null.
const BuiltinFilter* builtin_row(const FilterRegistry& registry, const FilterInvocation& invocation) {
  const FilterDefinition* definition = registry.find(invocation.filter_id);
  if (definition == nullptr) return nullptr;
  const Execute* execute = definition->catalog.execute.target<Execute>();
  if (execute == nullptr || *execute != &execute_builtin_filter) return nullptr;
  return find_builtin_filter(invocation.filter_id);
}

}  // namespace

std::optional<int> filter_region_reach(const FilterRegistry& registry, const FilterInvocation& invocation) {
  const std::optional<FilterInvocation> normalized = registry.normalize(invocation);
  if (!normalized) return std::nullopt;
  const BuiltinFilter* row = builtin_row(registry, *normalized);
  if (row == nullptr || row->reach == nullptr) return std::nullopt;
  return row->reach(*normalized);
}

void apply_filter_to_part(const FilterRegistry& registry, const FilterInvocation& invocation, PixelBuffer& part,
                          int origin_x, int origin_y, Rect needed) {
  const std::optional<FilterInvocation> normalized = registry.normalize(invocation);
  if (!normalized) throw std::invalid_argument("Unsupported filter invocation");
  if (builtin_row(registry, *normalized) == nullptr) {
    registry.apply(*normalized, part, nullptr);
    return;
  }
  execute_builtin_filter_on_part(registry, *normalized, part, {origin_x, origin_y, needed}, nullptr);
}

}  // namespace kestro
