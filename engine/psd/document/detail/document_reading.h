// Steps of the document reader: the merged composite as a one-layer document, and the
// copying of decoded layers under document ids.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/layer.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/header.h"
#include "psd/document/detail/layer_info.h"
#include "psd/image_resources/composite_channel_resources.h"

namespace kestro::psd {

// The image-data section (the reader stands at its compression code) as a document with
// one pixel layer "Background", masked with the merged transparency when `merged_alpha`,
// and the further planes as document channels. Raises "PSD merged transparency flag has
// no matching composite channel", "PSD merged transparency dimensions do not match the
// document", the budget error and what the composite decoder raises.
Document read_flat_composite(BigEndianReader& reader, const Header& header,
                             const CmykColorConverter& converter,
                             const ParsedCompositeChannelResources& resources, bool merged_alpha,
                             std::size_t* damaged_rows, ReadBudget& budget,
                             std::vector<std::string>* warnings);

// add_saved_composite_channels, with a warning for the planes the document had no room for.
void add_saved_channels(Document& document, std::vector<std::vector<std::uint8_t>> planes,
                        std::uint16_t leading_channels, const Header& header,
                        const ParsedCompositeChannelResources& resources,
                        std::vector<std::string>* warnings);

// A copy of the layer whose subtree has ids drawn from the document: the layer first, then
// its children depth first in list order. Pixel storage stays shared.
Layer clone_layer_with_document_ids(Document& document, const Layer& layer);

}  // namespace kestro::psd
