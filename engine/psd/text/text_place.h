// Where a text layer stands, and where its first baseline lies, as its text model says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/affine_transform_text.h"
#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {
namespace psd {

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
// (above, held to 2^-20 of a pixel, rounded and saturated to 32 bits), a shape the engine drew
// where its outline does when its drawing is cut (vector_shape_place); every other layer at
// its bounds' corner.
std::array<std::int32_t, 2> layer_place(const Layer& layer);

// Whether a text can stand by the transform: its six numbers are finite, its origin lies
// within the 32-bit range of places (below 2^31 from the canvas origin on either axis) and its
// linear part maps the text's plane onto the canvas and back (a finite determinant other than
// 0). A text with any other is damaged: it has no place, or one no command can carry.
bool text_transform_usable(const AffineTransform& transform);

// The one rule for where a text that holds no pixels may stand: its place, held to 2^-20 of
// a pixel as layer_place holds it, lies within kMaxCoordinate of the canvas origin on either
// axis, where commands name places. A text beyond it is moved to the nearest place within it
// (its transform translated; one too far out to be moved back exactly starts afresh there,
// unturned, its box's corner at its origin). Whether it moved the text; every other layer is
// left as it is. A reader holds each text it reads to the rule, and every command holds the
// texts of the document it leaves, so that a text a crop, turn or resize of the canvas (or a
// move of its group) would carry past the range stays where a file it saves opens.
bool hold_text_within_range(Layer& layer);

// hold_text_within_range for every layer of the tree; how many it moved.
std::size_t hold_texts_within_range(std::vector<Layer>& layers);

// The first baseline a text model gives: "kestro.text.first_baseline" when it reads as a
// finite number, else the font size ("kestro.text.size", else 36).
double text_first_baseline(const Layer& layer);

}  // namespace psd
}  // namespace kestro
