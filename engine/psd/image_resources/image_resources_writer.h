// Rebuilding the image-resources section of a document for writing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/document_channel.h"
#include "model/export.h"

namespace kestro KESTRO_API {

class Document;

namespace psd {

// One extra composite plane to be written, in the order the planes follow the colour
// channels.
struct CompositeChannelInfo {
  std::string_view name;  // UTF-8, valid during the call
  bool merged_transparency = false;
  bool alpha = false;  // an alpha channel (not spot, not the merged transparency)
  std::optional<std::uint32_t> photoshop_identifier;
  DocumentChannelDisplayInfo display_info;
  std::span<const std::uint8_t> raw_display_info;  // kept from the file; may be empty
};

// The section body (the blocks without the section's length): the resources read from the
// file in their order, those the engine regenerates (1005, 1032, 1039, the saved-channel
// resources) in their old places or appended, those that no longer apply removed. Of the
// engine's own resources (4210 to 4213) only its own are replaced or removed: another
// program's resource with such an id stays byte for byte. Raises std::runtime_error "PSD alpha channel identifiers are exhausted",
// "Palette color name is too long" and "PSD field is too large: ..." range errors.
std::vector<std::uint8_t> image_resources_for_document(
    const Document& document, std::span<const CompositeChannelInfo> channels);

}  // namespace psd
}  // namespace kestro
