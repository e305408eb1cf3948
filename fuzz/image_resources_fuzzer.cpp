// Fuzz entry for image resources: a section is read, its engine resources are applied to a
// small document, and the section is rebuilt for writing; nothing may crash or raise
// beyond the writer's own range errors.
#include <cstdint>
#include <span>
#include <stdexcept>

#include "model/document.h"
#include "model/photoshop_layer_id.h"
#include "psd/codec/image_resource_section.h"
#include "psd/image_resources/composite_channel_resources.h"
#include "psd/image_resources/document_settings_resources.h"
#include "psd/image_resources/image_resources_writer.h"
#include "psd/image_resources/private_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro::psd;
  const std::span<const std::uint8_t> section(data, size);
  kestro::Document document(4, 4, kestro::PixelFormat::rgb8());
  document.metadata().raw_image_resources = std::vector<std::uint8_t>(section.begin(), section.end());
  kestro::Layer layer(1, "L", kestro::PixelBuffer(4, 4, kestro::PixelFormat::rgba8()));
  layer.layer_style().drop_shadows.resize(2);
  kestro::set_photoshop_layer_id(layer, 1);
  document.add_layer(layer);
  parse_composite_channel_resources(section);
  for (const std::uint16_t id : {1005, 1032, 4210, 4211, 4212, 4213}) {
    const auto payload = id < 4210 ? find_image_resource_payload(section, id)
                                   : find_private_resource_payload(section, id);
    if (!payload) {
      continue;
    }
    if (id == 1005) print_settings_from_resolution_resource(*payload);
    if (id == 1032) grid_guides_from_resource(*payload);
    if (id == 4210) apply_kestro_palette_resource(document, *payload);
    if (id == 4211) apply_compound_vector_resource(document, *payload);
    if (id == 4212) apply_long_shadow_resource(document, *payload);
    if (id == 4213) apply_blend_space_resource(document, *payload);
  }
  try {
    image_resources_for_document(document, {});
  } catch (const std::runtime_error&) {
  }
  return 0;
}
