// Registration of the built-in filters.
#pragma once

#include "filters/filter_registry.h"
#include "model/export.h"

namespace kestro KESTRO_API {

// Registers the built-in filters in their fixed order, each with its display name, starter and
// catalogue entry. On a registry that already holds one of them it throws what
// register_filter throws ("Filter identifier is already registered"); rows registered before
// stay.
void register_builtin_filters(FilterRegistry& registry);

}  // namespace kestro
