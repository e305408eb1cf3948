// Where a text layer stands, and where its first baseline lies, as its text model says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {
namespace psd {

// The farthest a text's place lies from the canvas origin on either axis where commands still
// accept it as a position (the editor's coordinate limit).
inline constexpr double kMaxTextPlace = 60000.0;

// The corner of a text's own box in its text space: the left and top of its imported bounds
// ("kestro.psd.text.bounds", when they span an area); else, for box text, the origin (the box's
// corner); for point text, the origin raised by its first baseline (the origin lies on the
// first baseline, the box starts that far above it).
std::array<double, 2> text_box_corner(const Layer& layer);

// Where a text layer that holds no pixels stands: the corner of its text's own box mapped by
// its transform ("kestro.text.transform"), which every crop, turn and resize of the canvas
// and every move of the layer carry along. Nothing for a layer that is not text, holds
// pixels, or has no transform that reads.
std::optional<std::array<double, 2>> place_of_text_without_pixels(const Layer& layer);

// Where the layer stands, its left and top: a text without pixels stands where its text is
// (above, rounded and saturated to 32 bits); every other layer at its bounds' corner.
std::array<std::int32_t, 2> layer_place(const Layer& layer);

// The first baseline a text model gives: "kestro.text.first_baseline" when it reads as a
// finite number, else the font size ("kestro.text.size", else 36).
double text_first_baseline(const Layer& layer);

}  // namespace psd
}  // namespace kestro
