// Fresh random ids for smart-object sources and instances and for patterns.
#pragma once

#include <string>

#include "model/export.h"

namespace kestro KESTRO_API {

// 36 characters: five groups of 8, 4, 4, 4 and 12 lower-case hexadecimal digits joined by
// "-". In a smart-object id the first digit of the fourth group (character 19) is one of
// 8, 9, a, b; a pattern id fixes no digit. Each kind has its own process-wide generator,
// seeded once from the system's random device and safe to call from any thread.
std::string generate_smart_object_uuid();
std::string generate_pattern_uuid();

}  // namespace kestro
