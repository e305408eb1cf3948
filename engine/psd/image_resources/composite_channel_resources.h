// The saved alpha and spot channels of the composite: their resources (names, identifiers,
// display records) and their import as document channels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/export.h"
#include "psd/codec/header.h"

namespace kestro KESTRO_API {

class Document;

namespace psd {

struct ParsedCompositeChannelResources {
  std::vector<std::string> alpha_names;          // 1006, Pascal names, bytes unchanged
  std::vector<std::string> unicode_alpha_names;  // 1045, as UTF-8
  std::vector<std::uint32_t> alpha_identifiers;  // 1053
  // 1077 records of 13 bytes, or 1007 records of 14 bytes when 1077 gives none.
  std::vector<std::vector<std::uint8_t>> display_info_records;
};

// All members empty when the section is malformed; each empty when its resource is
// missing or unusable.
ParsedCompositeChannelResources parse_composite_channel_resources(
    std::span<const std::uint8_t> section);

// Adds one document channel per plane (the composite planes after the first
// `leading_channels`, each width x height bytes), named, coloured and identified from the
// resources. Raises std::runtime_error "Invalid PSD saved channel layout", "PSD saved
// channel count does not match the composite data" and "PSD saved channel dimensions do
// not match the document" (channels of earlier planes stay added). Planes beyond the
// document's channel limit (a Grayscale file may hold more than an RGB document can) are
// left out; the caller tells them from the channels added.
void add_saved_composite_channels(Document& document,
                                  std::vector<std::vector<std::uint8_t>> planes,
                                  std::uint16_t leading_channels, const Header& header,
                                  const ParsedCompositeChannelResources& resources);

}  // namespace psd
}  // namespace kestro
