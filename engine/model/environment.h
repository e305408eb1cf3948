// Lookups of the process environment, the engine's only run-time configuration.
#pragma once

#include <optional>
#include <string>

#include "model/export.h"

namespace kestro KESTRO_API {

// The variable's value (possibly empty); no value when the name is null or the variable
// is not set. Reads the environment at every call.
std::optional<std::string> environment_variable(const char* name);

// True when the variable is set, whatever its value (an empty value counts as set).
bool environment_variable_is_set(const char* name);

}  // namespace kestro
