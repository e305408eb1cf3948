// The descriptor pieces shared by the fill, stroke and origination blocks: reading and
// framing a block's descriptor, building values, and the fill content a shape or a stroke
// is painted with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/rgb_color.h"
#include "model/vector_shape_content.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/descriptor.h"
#include "psd/codec/descriptor_values.h"

namespace kestro::psd {

// The descriptor of a block payload: after a first word of 16, or after any first word
// followed by 16 (the key-prefixed "vscg" form, the version-prefixed origination block).
// Nothing for fewer than 8 bytes, neither word 16, or a descriptor that does not read;
// bytes after the descriptor are ignored.
std::optional<DescriptorObject> read_block_descriptor(std::span<const std::uint8_t> payload);

// The prefix word when given, u32 16, the descriptor, zero bytes to a multiple of 4.
std::vector<std::uint8_t> descriptor_block_payload(const DescriptorObject& descriptor,
                                                   std::optional<std::uint32_t> prefix);

// Typed values as the reader would hold them (short-form ids).
DescriptorValue list_value(std::vector<DescriptorValue> items);
DescriptorObject object_of_class(std::string class_id);

// Class id "RGBC" holding "Rd  ", "Grn ", "Bl  " as doubles 0..255.
DescriptorObject rgb_color_object(RgbColor color);

// The fill a "solidColorLayer" (kind 1), "gradientLayer" (2) or "patternLayer" (3) content
// describes; nothing without "Clr ", without "Ptrn", or for a gradient of stops without a
// colour stop. Never throws except on allocation failure.
std::optional<VectorFill> parse_fill_content(VectorFillKind kind, const DescriptorObject& content,
                                             const CmykColorConverter& converter);

// The content object of a fill, items in written order; class id "solidColorLayer" for
// kinds 0 and 1, "gradientLayer" for 2 and "patternLayer" for 3; an empty object without a
// class id for any other kind.
DescriptorObject fill_content_object(const VectorFill& fill);

// The colour items of `previous` (a content object of the same kind read from a file) that
// still give exactly the fill's colours through `converter` ("Clr " of a solid fill,
// "Grad" of a gradient), so that a fill whose colours did not change keeps them as read
// (CMYK and gray objects included) when the rest of the block is written anew.
std::vector<std::string> unchanged_color_items(const VectorFill& fill,
                                               const DescriptorObject& previous,
                                               const CmykColorConverter& converter);

// The content kind a class id names: 1, 2, 3, or 0 for any other class.
std::uint8_t fill_kind_of_class(std::string_view class_id);

}  // namespace kestro::psd
