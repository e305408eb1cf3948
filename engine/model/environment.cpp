// Lookups of the process environment.
#include "model/environment.h"

#include <cstdlib>

namespace kestro {

std::optional<std::string> environment_variable(const char* name) {
  if (name == nullptr) return std::nullopt;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool environment_variable_is_set(const char* name) {
  return name != nullptr && std::getenv(name) != nullptr;
}

}  // namespace kestro
