// The vector content of a layer record as the reader attaches it: the vector mask read from
// the first "vmsk" or "vsms" block that parses.
#include <string>

#include "model/layer_vector_mask.h"
#include "psd/detail/layer_info.h"
#include "psd/vector_blocks/vector_mask_block.h"

namespace kestro::psd {

namespace {

// Blocks of a shape layer's appearance. Their contents are not read by this build, so a
// record carrying one keeps all of its vector blocks as they were read and is shown with
// its stored pixels.
bool is_shape_appearance_key(const std::string& key) {
  return key == "SoCo" || key == "GdFl" || key == "PtFl" || key == "vscg" || key == "vstk";
}

}  // namespace

void import_vector_blocks(Layer& layer, const LayerRecord& record, DecodedRecordPixels& decoded,
                          const LayerInfoContext& context) {
  std::optional<ParsedVectorMaskBlock> parsed;
  bool unparsed = false;
  bool shape = false;
  for (const UnknownPsdBlock& block : record.blocks) {
    if (block.key == "vmsk" || block.key == "vsms") {
      if (parsed) continue;
      parsed = parse_vector_mask_block(block.payload, context.width, context.height);
      if (!parsed) unparsed = true;
    } else if (is_shape_appearance_key(block.key)) {
      shape = true;
    }
  }
  if (unparsed) {
    layer.metadata()["kestro.vector.lock"] = "unparsed";
    return;
  }
  if (shape || !parsed) return;

  LayerVectorMask mask;
  mask.path = std::move(parsed->path);
  mask.disabled = parsed->disabled;
  mask.invert = parsed->invert;
  mask.not_linked = parsed->not_linked;
  if (record.mask) {
    mask.density = record.mask->vector_density.value_or(255);
    // Taken as stored: the rasteriser and the compositor bound the blur's radius.
    mask.feather = record.mask->vector_feather.value_or(0.0);
    // The user mask was rendered from the vector mask; the vector mask stands for it.
    if (record.mask->from_rendering) decoded.user_mask.reset();
  }
  layer.set_vector_mask(std::move(mask));
}

}  // namespace kestro::psd
