// Registration of the built-in filters from their table.
#include "filters/builtin_filters.h"

#include <string>

#include "filters/builtin_catalog.h"
#include "filters/builtin_filter_table.h"

namespace kestro {

void register_builtin_filters(FilterRegistry& registry) {
  for (const BuiltinFilter& filter : builtin_filters()) {
    const std::string id = "kestro.filters." + std::string(filter.name);
    registry.register_filter({id, std::string(filter.display_name), filter.starter, builtin_filter_catalog(id)});
  }
}

}  // namespace kestro
