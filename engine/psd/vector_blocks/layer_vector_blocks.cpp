// Regenerated vector blocks of one layer record.
#include "psd/vector_blocks/layer_vector_blocks.h"

#include <algorithm>

#include "model/vector_layer.h"

#include "psd/vector_blocks/vector_fill_block.h"
#include "psd/vector_blocks/vector_mask_block.h"
#include "psd/vector_blocks/vector_origination_block.h"
#include "psd/vector_blocks/vector_stroke_block.h"

namespace kestro::psd {

namespace {

// Finds the first block with this key, or null. The pointer refers into the layer's own list, so
// it holds only while that list is unchanged.
const UnknownPsdBlock* kept_block(const Layer& layer, std::string_view key) {
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (block.key == key) return &block;
  }
  return nullptr;
}

bool paints(const VectorFill& fill) { return static_cast<std::uint8_t>(fill.kind) != 0; }

bool is_written_vector_block_key(std::string_view key) { return is_vector_content_block_key(key) || key == "vowv"; }

}  // namespace

std::vector<VectorBlockPayload> regenerated_vector_blocks(const Layer& layer, int width, int height,
                                                          const CmykColorConverter& colors) {
  std::vector<VectorBlockPayload> blocks;
  if (const auto& shape = layer.vector_shape()) {
    const char* fill_key = vector_fill_block_key(shape->fill.kind);
    // The key follows the fill's present kind, so after a change of kind a kept block under the
    // old key is not passed on.
    blocks.push_back({fill_key, vector_fill_block_payload(shape->fill, kept_block(layer, fill_key), colors)});
    if (!shape->path.empty()) {
      blocks.push_back({"vmsk", vector_mask_block_payload(shape->path, shape->disabled, shape->invert,
                                                          false, width, height)});
    }
    // Records that do not cover the path's groups are left out, and "vowv" goes with "vogk":
    // neither is written alone.
    if (!shape->origination.empty() &&
        origination_covers_path_groups(shape->path, shape->origination)) {
      blocks.push_back({"vowv", {0, 0, 0, 2}});
      blocks.push_back({"vogk", vector_origination_block_payload(shape->origination,
                                                                 kept_block(layer, "vogk"))});
    }
    // The flags are lowered on a copy, since the layer is only read here. A stroke or fill of kind
    // 0 is written as off whatever its flag says.
    VectorStroke stroke = shape->stroke;
    stroke.enabled = stroke.enabled && paints(stroke.content);
    stroke.fill_enabled = stroke.fill_enabled && paints(shape->fill);
    const UnknownPsdBlock* kept_stroke = kept_block(layer, "vstk");
    // With the stroke off and the fill on, "vstk" is written only over a kept one. A fill of kind
    // 0 makes fill_enabled false, which forces the block even without a stroke.
    if (stroke.enabled || !stroke.fill_enabled || kept_stroke != nullptr) {
      blocks.push_back({"vstk", vector_stroke_block_payload(stroke, kept_stroke, colors)});
    }
  } else if (const auto& mask = layer.vector_mask()) {
    blocks.push_back({"vmsk", vector_mask_block_payload(mask->path, mask->disabled, mask->invert,
                                                        mask->not_linked, width, height)});
  }
  return blocks;
}

bool vector_blocks_written_from_model(const Layer& layer) {
  // A lock reason outranks the dirty flag: such a layer always has its kept blocks copied, even if
  // it was marked as edited.
  if ((!layer.vector_shape() && !layer.vector_mask()) || !vector_lock_reason(layer).empty()) return false;
  const std::vector<UnknownPsdBlock>& kept = layer.unknown_psd_blocks();
  // An unedited layer still goes through the model when no vector content block was kept, as
  // otherwise its shape or mask would be missing from the record.
  return layer_vector_block_dirty(layer) || std::none_of(kept.begin(), kept.end(), [](const UnknownPsdBlock& block) {
           return is_vector_content_block_key(block.key);
         });
}

std::vector<VectorBlockPayload> written_vector_blocks(const Layer& layer, int width, int height,
                                                      const CmykColorConverter& colors) {
  if (vector_blocks_written_from_model(layer)) return regenerated_vector_blocks(layer, width, height, colors);
  std::vector<VectorBlockPayload> blocks;
  // Keys and payloads are copied unchanged in their kept order; blocks under other keys are passed
  // over, and a layer without vector blocks gives an empty list.
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (is_written_vector_block_key(block.key)) blocks.push_back({block.key, block.payload});
  }
  return blocks;
}

}  // namespace kestro::psd
