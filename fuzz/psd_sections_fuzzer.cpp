// Fuzz entry for the file header, the section framing, the image resources read during a
// document read and the merged composite: any bytes either decode or raise the readers' own
// errors, with bounded memory.
#include <cstdint>
#include <span>
#include <stdexcept>

#include "model/document.h"
#include "psd/codec/composite_image.h"
#include "psd/codec/header.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/sections.h"
#include "psd/image_resources/composite_channel_resources.h"
#include "psd/image_resources/document_settings_resources.h"

// Reads one input in the order of the format with a single reader: header, colour mode data, image
// resources, layer section, compression word, image planes. The layer section is only stepped
// over. The planes are decoded twice from the same position, and the second result goes into a
// document when the canvas is small. Results are not compared; the run looks for crashes and for
// exceptions other than the two caught types.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro::psd;
  try {
    BigEndianReader reader(std::span<const std::uint8_t>(data, size));
    const Header header = read_header(reader);
    format_from_header(header);
    const std::uint32_t limit = header.is_psb ? kMaxPsbSide : kMaxPsdSide;
    // Zero or oversized sides end the run here, before the planes are decoded and before the sides
    // size a document.
    if (header.width < 1 || header.height < 1 || header.width > limit || header.height > limit) {
      return 0;
    }
    skip_length_block(reader, "color mode data");
    const std::vector<std::uint8_t> resources = read_length_block(reader, "image resources");
    const ParsedCompositeChannelResources parsed = parse_composite_channel_resources(resources);
    if (const auto payload = find_image_resource_payload(resources, 1005)) {
      print_settings_from_resolution_resource(*payload);
    }
    if (const auto payload = find_image_resource_payload(resources, 1032)) {
      grid_guides_from_resource(*payload);
    }
    // The header has to be read first, because a PSB stores this length in 64 bits and a PSD in
    // 32.
    reader.skip(header.is_psb ? read_section_length_u64(reader, "layer and mask information")
                              : read_section_length(reader, "layer and mask information"));
    const std::uint16_t compression = reader.read_u16();
    std::size_t damaged = 0;
    // Decoding from a copy leaves reader at the first plane byte for the second decode below.
    BigEndianReader everything = reader;
    read_flat_image_channels(everything, header, compression, &damaged);
    const std::uint16_t colour = composite_color_channel_count(header.color_mode);
    auto planes = read_flat_image_channels_from(reader, header, compression, colour, &damaged);
    // The product is taken in 64 bits: 70,000 by 70,000 is 4.9 billion, which would wrap in 32. A
    // canvas of 1000 by 1000 still gets a document.
    if (std::uint64_t{header.width} * header.height <= 1'000'000) {
      kestro::Document document(static_cast<int>(header.width), static_cast<int>(header.height),
                                kestro::PixelFormat::rgb8());
      add_saved_composite_channels(document, std::move(planes), colour, header, parsed);
    }
  } catch (const std::runtime_error&) {
  } catch (const std::length_error&) {
  }
  return 0;
}
