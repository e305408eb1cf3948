// The fill blocks of shape and fill layers: "SoCo" (solid colour), "GdFl" (gradient) and
// "PtFl" (pattern), read into a VectorFill and written from one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/unknown_psd_block.h"
#include "model/vector_shape_content.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro KESTRO_API {
namespace psd {

// The fill of a "SoCo", "GdFl" or "PtFl" payload (the key gives the kind; a descriptor
// after u32 16, or after any word and then 16). Nothing for another key, a descriptor that
// does not read, a solid fill without "Clr ", a pattern fill without "Ptrn" or a gradient
// of stops without a colour stop. Never throws except on allocation failure.
std::optional<VectorFill> parse_vector_fill_block(std::string_view key,
                                                  std::span<const std::uint8_t> payload,
                                                  const CmykColorConverter& converter);

// "GdFl" for a gradient, "PtFl" for a pattern, "SoCo" for every other kind.
const char* vector_fill_block_key(VectorFillKind kind);

// The payload of the fill's block. A template (the layer's kept block of the same key, or
// null) that reads back through `converter` to exactly this fill is returned as it stands,
// unless the fill is a gradient of stops without alpha stops; otherwise the fill is written
// into the template's descriptor, so that its other items stay, and colour items that
// still give the fill's colours are kept as read. Without a usable template the content is
// written under class id "null".
std::vector<std::uint8_t> vector_fill_block_payload(const VectorFill& fill,
                                                    const UnknownPsdBlock* template_block,
                                                    const CmykColorConverter& converter);
// The same with the basic CMYK and gray conversion.
std::vector<std::uint8_t> vector_fill_block_payload(const VectorFill& fill,
                                                    const UnknownPsdBlock* template_block);

}  // namespace psd
}  // namespace kestro
