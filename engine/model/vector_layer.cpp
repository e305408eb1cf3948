// Vector layer markers and stripping vector data.
#include "model/vector_layer.h"

#include <algorithm>
#include <string_view>

#include "model/layer_flags.h"
#include "model/smart_object_layer.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Answers what vector data a layer holds and removes it. The state lives in three places: metadata
// markers, the layer's shape object, and preserved PSD blocks that may describe a shape. The
// queries combine these sources differently, so a layer can hold a shape in one sense and not in
// another. Stripping has to clear all three, or a later query or reader would find the shape
// again.
constexpr const char* kShapeKey = "kestro.vector.shape";
constexpr const char* kLockKey = "kestro.vector.lock";
constexpr const char* kBlockDirtyKey = "kestro.vector.block_dirty";
// Stripping matches on this prefix, so a new marker named under it is erased without further code,
// the lock and dirty markers included.
constexpr std::string_view kFamilyPrefix = "kestro.vector.";
// Wider than the shape list below: "vmsk", for one, is removed with a shape but does not by itself
// prove that there is one.
constexpr std::string_view kVectorBlockKeys[] = {"vmsk", "vsms", "vscg", "vstk", "vogk",
                                                 "vowv", "SoCo", "GdFl", "PtFl"};
// The blocks that make a record a shape (a fill, or a stroke group's fill) rather than a layer
// with a vector mask.
constexpr std::string_view kShapeBlockKeys[] = {"SoCo", "GdFl", "PtFl", "vscg"};

}  // namespace

bool layer_has_vector_shape_marker(const Layer& layer) {
  const auto it = layer.metadata().find(kShapeKey);
  return it != layer.metadata().end() && !it->second.empty();
}

std::string vector_lock_reason(const Layer& layer) {
  const auto it = layer.metadata().find(kLockKey);
  return it == layer.metadata().end() ? std::string() : it->second;
}

bool layer_is_vector_shape(const Layer& layer) {
  // The marker alone is not enough: a layer whose metadata names a shape but which has no shape
  // object is treated as ordinary pixels.
  return layer_has_vector_shape_marker(layer) && layer.vector_shape() != nullptr;
}

bool layer_pixels_are_procedural(const Layer& layer) {
  return layer_is_text(layer) || layer_is_smart_object(layer) || layer_is_vector_shape(layer);
}

bool layer_pixels_drawn_from_shape(const Layer& layer) {
  // Equal revisions mean the pixels are still those drawn: a shape drawn at revision 7 no longer
  // matches once the layer's pixels are at 8.
  if (!layer.vector_shape() || layer.vector_shape()->drawn_pixels != layer.pixel_revision()) return false;
  const auto status = layer.metadata().find("kestro.vector.raster_status");
  return status != layer.metadata().end() && status->second == "kestro_raster";
}

bool layer_vector_block_dirty(const Layer& layer) {
  // Presence alone counts, whatever the value.
  return layer.metadata().count(kBlockDirtyKey) != 0;
}

void mark_layer_vector_block_dirty(Layer& layer) {
  layer.metadata_without_content_bump()[kBlockDirtyKey] = std::string("1");
}

bool layer_holds_vector_shape(const Layer& layer) {
  if (layer.vector_shape()) return true;
  const auto& blocks = layer.unknown_psd_blocks();
  return std::any_of(blocks.begin(), blocks.end(), [](const UnknownPsdBlock& block) {
    return std::find(std::begin(kShapeBlockKeys), std::end(kShapeBlockKeys), block.key) !=
           std::end(kShapeBlockKeys);
  });
}

void strip_layer_vector_shape(Layer& layer) {
  layer.clear_vector_shape();
  std::erase_if(layer.metadata(), [](const auto& entry) {
    return std::string_view(entry.first).starts_with(kFamilyPrefix);
  });
  std::erase_if(layer.unknown_psd_blocks(), [](const UnknownPsdBlock& block) {
    return std::find(std::begin(kVectorBlockKeys), std::end(kVectorBlockKeys), block.key) !=
           std::end(kVectorBlockKeys);
  });
  // Without its shape or fill the layer's pixels are its content again.
  if (const std::optional<std::uint8_t> flags = layer_psd_record_flags(layer);
      flags && (*flags & kPsdRecordPixelsIrrelevantFlag) != 0) {
    // Only this one bit is cleared and the other flags are kept. Nothing is written when the layer
    // has no kept flags or the bit is already clear.
    set_layer_psd_record_flags(layer, static_cast<std::uint8_t>(*flags & ~kPsdRecordPixelsIrrelevantFlag));
  }
}

void strip_layer_vector_data(Layer& layer) {
  strip_layer_vector_shape(layer);
  // The call above leaves the mask object in place, having removed only its preserved block.
  layer.clear_vector_mask();
}

}  // namespace kestro
