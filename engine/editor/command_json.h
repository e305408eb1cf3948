// The JSON value type of commands and snapshots, declared without the library's templates.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace kestro {

using json = nlohmann::json;

}  // namespace kestro
