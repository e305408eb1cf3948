// Vector fill blocks: "SoCo", "GdFl" and "PtFl" payloads read and written, reusing a kept
// block whose bytes still say the same.
#include "psd/vector_blocks/vector_fill_block.h"

#include <algorithm>

#include "psd/vector_blocks/detail/block_descriptors.h"

namespace kestro::psd {

namespace {

std::optional<VectorFillKind> kind_of_key(std::string_view key) {
  if (key == "SoCo") return VectorFillKind::solid;
  if (key == "GdFl") return VectorFillKind::gradient;
  if (key == "PtFl") return VectorFillKind::pattern;
  return std::nullopt;
}

// A gradient of stops without alpha stops is written with two opaque stops, which its
// kept block may lack, so such a block is never reused as it stands.
bool reusable(const VectorFill& fill) {
  return !(fill.kind == VectorFillKind::gradient && fill.gradient.type != 1 &&
           fill.gradient.alpha_stops.empty());
}

}  // namespace

// Payload: u32 16, descriptor of class "solidColorLayer", "gradientLayer" or
// "patternLayer", zero bytes to a multiple of 4 (written; not required when read).
std::optional<VectorFill> parse_vector_fill_block(std::string_view key,
                                                  std::span<const std::uint8_t> payload,
                                                  const CmykColorConverter& converter) {
  if (key.size() != 4) return std::nullopt;
  const std::optional<VectorFillKind> kind = kind_of_key(key);
  if (!kind) return std::nullopt;
  const std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
  if (!descriptor) return std::nullopt;
  return parse_fill_content(*kind, *descriptor, converter);
}

const char* vector_fill_block_key(VectorFillKind kind) {
  switch (kind) {
    case VectorFillKind::gradient:
      return "GdFl";
    case VectorFillKind::pattern:
      return "PtFl";
    default:
      return "SoCo";
  }
}

std::vector<std::uint8_t> vector_fill_block_payload(const VectorFill& fill,
                                                    const UnknownPsdBlock* template_block,
                                                    const CmykColorConverter& converter) {
  if (template_block != nullptr) {
    const std::optional<VectorFill> read =
        parse_vector_fill_block(template_block->key, template_block->payload, converter);
    if (read && *read == fill && reusable(fill)) return template_block->payload;
    if (std::optional<DescriptorObject> descriptor = read_block_descriptor(template_block->payload)) {
      const std::vector<std::string> kept = unchanged_color_items(fill, *descriptor, converter);
      const DescriptorObject content = fill_content_object(fill);
      for (const DescriptorObject::KeyEntry& entry : content.key_order) {
        if (std::find(kept.begin(), kept.end(), entry.key) != kept.end()) continue;
        descriptor->set(entry.key, content.values.at(entry.key));
      }
      return descriptor_block_payload(*descriptor, std::nullopt);
    }
  }
  DescriptorObject content = fill_content_object(fill);
  content.class_id = "null";
  return descriptor_block_payload(content, std::nullopt);
}

std::vector<std::uint8_t> vector_fill_block_payload(const VectorFill& fill,
                                                    const UnknownPsdBlock* template_block) {
  return vector_fill_block_payload(fill, template_block, CmykColorConverter{});
}

}  // namespace kestro::psd
