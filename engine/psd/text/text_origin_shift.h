// Moving a text's origin along its own y axis, as the type-tool writer does, and back, as the
// reader takes the moves of this engine's own file back.
#pragma once

#include <span>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// One coordinate of a text's origin moved by `distance` along the text's y axis, whose
// component on that coordinate is `axis` (the transform's c for x, d for y): v + distance * axis,
// rounded as the writer rounds it.
double text_origin_shifted(double v, double distance, double axis);

// The coordinate that text_origin_shifted, called with each of `distances` in turn (in the
// order the writer moves the origin), carries onto `moved`, so that a text read back from a
// file written here writes the same number again. Subtracting the moves may land a step of
// the last digit off (every sum rounds), and a file written, opened and written again would
// then move the text by that step every time. Where no coordinate is carried onto `moved`
// exactly (a coordinate of a coarser binade than `moved` reaches only every other number of
// its binade), the one carried nearest to it: the file written next then holds a number that
// reads back exactly, and every later file the same.
double text_origin_before_shifts(double moved, std::span<const double> distances, double axis);

}  // namespace psd
}  // namespace kestro
