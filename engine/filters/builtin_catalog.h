// The catalogue of the built-in filters: a pure lookup from a full filter id to its entry.
#pragma once

#include <string_view>

#include "filters/filter_catalog.h"
#include "model/export.h"

namespace kestro KESTRO_API {

// The entry of the built-in filter with exactly this id (byte for byte, case-sensitive),
// built afresh on every call, with the built-in executor installed; the default (uncatalogued)
// entry for any other id. Throws nothing of its own.
FilterCatalogMetadata builtin_filter_catalog(std::string_view id);

}  // namespace kestro
