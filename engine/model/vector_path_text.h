// The text form of a vector path kept in layer metadata and used to exchange paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/export.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {

// ASCII lines joined by line feeds, no final line feed:
//   v1 <fill rule> <initial fill rule> <subpath count>
//   S <closed 1|0> <operation> <shape group> <knot count>     one per subpath, followed by
//   A <linked 1|0> <x> <y> <in x> <in y> <out x> <out y>      one per knot of it
// Coordinates use 17 significant digits, so every value reads back exactly.
std::string serialize_vector_path(const VectorPath& path);

// Reads the text form; nothing on any fault, without a message. Spaces, tabs, line feeds
// and carriage returns may separate markers; line breaks carry no meaning. The text ends
// at its first NUL byte. Non-zero closed and linked values mean true; the rule values keep
// their low 16 bits and the group its low 32 bits. Fails for an operation outside 0..3, a
// negative count, a count the rest of the text cannot hold, a coordinate that is not a
// finite number, or anything but whitespace after the last knot.
std::optional<VectorPath> parse_vector_path(std::string_view text);

}  // namespace kestro
