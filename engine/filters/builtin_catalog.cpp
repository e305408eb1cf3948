// The catalogue lookup of the built-in filters.
#include "filters/builtin_catalog.h"

#include "filters/builtin_filter_table.h"

namespace kestro {

FilterCatalogMetadata builtin_filter_catalog(std::string_view id) {
  const BuiltinFilter* filter = find_builtin_filter(id);
  return filter != nullptr ? filter->catalog_row() : FilterCatalogMetadata{};
}

}  // namespace kestro
