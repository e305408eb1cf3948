// The "vstk" stroke block of shape layers (the stroke style: widths, dashes, caps, joins,
// alignment, blending and the paint), read into a VectorStroke and written from one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/unknown_psd_block.h"
#include "model/vector_shape_content.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro KESTRO_API {
namespace psd {

// The stroke of a "vstk" payload whose descriptor has class id "strokeStyle"; nothing when
// it does not read, or when its "strokeStyleContent" is of an unknown class or does not
// read as a fill. `content_read` (may be null) is set to whether that content was present
// and read. Point units are converted to pixels at the block's resolution. Never throws
// except on allocation failure.
std::optional<VectorStroke> parse_vector_stroke_block(std::span<const std::uint8_t> payload,
                                                      const CmykColorConverter& converter,
                                                      bool* content_read);

// The "vstk" payload. A template (the layer's kept "vstk" block, or null) that reads back
// through `converter` to exactly this stroke is returned as it stands, unless the paint is
// a gradient of stops without alpha stops; otherwise the sixteen items are written into the
// template's "strokeStyle" descriptor (its other items stay where they are). The paint is
// written anew, keeping the kept content's colour items where they still give the paint's
// colours.
std::vector<std::uint8_t> vector_stroke_block_payload(const VectorStroke& stroke,
                                                      const UnknownPsdBlock* template_block,
                                                      const CmykColorConverter& converter);
// The same with the basic CMYK and gray conversion.
std::vector<std::uint8_t> vector_stroke_block_payload(const VectorStroke& stroke,
                                                      const UnknownPsdBlock* template_block);

// A kept "vstk" payload with its paint written anew as `paint` (the kept content's colour items
// stay where they still give the paint's colours with the basic CMYK and gray conversion) and
// every other item as it stands. Nothing when the payload does not read as a stroke.
std::optional<std::vector<std::uint8_t>> vector_stroke_block_with_paint(
    std::span<const std::uint8_t> payload, const VectorFill& paint);

}  // namespace psd
}  // namespace kestro
