// The vector content of a layer record as the reader attaches it: a vector shape from the
// fill, outline, stroke and origination blocks, or a vector mask alone.
#include <algorithm>
#include <string>

#include "model/layer_vector_mask.h"
#include "model/vector_layer.h"
#include "psd/document/detail/layer_info.h"
#include "psd/document/detail/layer_mask_parameters.h"
#include "psd/document/engine_drawing_mark.h"
#include "psd/document/read_warnings.h"
#include "psd/vector_blocks/vector_fill_block.h"
#include "psd/vector_blocks/vector_mask_block.h"
#include "psd/vector_blocks/vector_origination_block.h"
#include "psd/vector_blocks/vector_stroke_block.h"

namespace kestro::psd {

namespace {

// What the vector blocks of one record hold.
struct VectorBlocks {
  std::optional<ParsedVectorMaskBlock> outline;
  std::optional<VectorFill> fill;
  std::optional<VectorFill> stroke_group_fill;
  bool stroke_group_seen = false;
  std::optional<VectorStroke> stroke;
  bool stroke_content_read = false;
  std::optional<std::vector<LiveShapeParams>> live_shapes;
  bool unparsed = false;
  bool damaged_path = false;  // an outline block whose path records do not read
};

VectorBlocks scan(const std::vector<UnknownPsdBlock>& blocks, const LayerInfoContext& context) {
  VectorBlocks found;
  CmykColorConverter converter = context.converter;
  converter.linear_light = context.depth == 32;
  converter.linear_light_gradients = context.blends_in_linear_light;
  for (const UnknownPsdBlock& block : blocks) {
    const std::string& key = block.key;
    if (key == "vmsk" || key == "vsms") {
      if (found.outline) continue;
      found.outline = parse_vector_mask_block(block.payload, context.width, context.height);
      if (!found.outline) found.unparsed = found.damaged_path = true;
    } else if (key == "SoCo" || key == "GdFl" || key == "PtFl") {
      if (std::optional<VectorFill> fill = parse_vector_fill_block(key, block.payload, converter)) {
        found.fill = std::move(fill);
      } else {
        found.unparsed = true;
      }
    } else if (key == "vscg") {
      // The fill of a stroke group: its key, then the fill block's own payload.
      found.stroke_group_seen = true;
      if (block.payload.size() >= 9) {
        const std::string fill_key(block.payload.begin(), block.payload.begin() + 4);
        found.stroke_group_fill = parse_vector_fill_block(fill_key, block.payload, converter);
      }
    } else if (key == "vstk") {
      bool content_read = false;
      if (std::optional<VectorStroke> stroke =
              parse_vector_stroke_block(block.payload, converter, &content_read)) {
        found.stroke = std::move(stroke);
        found.stroke_content_read = content_read;
      } else {
        found.unparsed = true;
      }
    } else if (key == "vogk") {
      found.live_shapes = parse_vector_origination_block(block.payload);
    }
  }
  return found;
}

// The fill and stroke blocks of a 32-bit document hold linear-light colours; the document
// is written with 8 bits, so the blocks kept for writing take the colours as read (their
// other items stay).
void encode_linear_light_blocks(std::vector<UnknownPsdBlock>& blocks,
                                const VectorShapeContent& shape) {
  for (UnknownPsdBlock& block : blocks) {
    if (block.key == vector_fill_block_key(shape.fill.kind)) {
      block.payload = vector_fill_block_payload(shape.fill, &block);
    } else if (block.key == "vstk") {
      block.payload = vector_stroke_block_payload(shape.stroke, &block);
    }
  }
}

void drop_origination_blocks(std::vector<UnknownPsdBlock>& blocks) {
  std::erase_if(blocks, [](const UnknownPsdBlock& block) {
    return block.key == "vogk" || block.key == "vowv";
  });
}

}  // namespace

bool record_pixels_drawn_from_vector_data(const LayerRecord& record, const LayerInfoContext& context) {
  if (!record.mask || record.text || record.placed || record.section_divider != 0) return false;
  const std::uint8_t density = record.mask->vector_density.value_or(255);
  if (density == 255 && !(stored_feather(record.mask->vector_feather) > 0.05)) return false;
  // Pixels the engine marked as its own drawing are read to be taken as that drawing.
  if (std::any_of(record.blocks.begin(), record.blocks.end(),
                  [](const UnknownPsdBlock& block) { return block.key == kEngineDrawingKey; })) {
    return false;
  }
  const VectorBlocks found = scan(record.blocks, context);
  if (found.unparsed) return false;
  return found.fill || (found.stroke_group_seen && found.outline && found.stroke);
}

void import_vector_blocks(Layer& layer, LayerRecord& record, DecodedRecordPixels& decoded,
                          const LayerInfoContext& context) {
  VectorBlocks found = scan(record.blocks, context);
  if (found.damaged_path) warn_damaged_vector_path(context.warnings, layer.name());
  if (found.unparsed) {
    layer.metadata()["kestro.vector.lock"] = "unparsed";
    return;
  }
  if (!found.fill && found.stroke_group_seen) {
    // Newer files keep a shape's fill in the stroke group ("vscg") instead of a fill block;
    // the stroke block's fill flag says whether it is drawn. The stroke takes that paint
    // too when its own block carries none. A group whose paint does not read fills nothing.
    if (!found.outline || !found.stroke) {
      layer.metadata()["kestro.vector.lock"] = "unparsed";
      return;
    }
    if (found.stroke_group_fill) {
      found.fill = *found.stroke_group_fill;
    } else {
      found.fill.emplace();
      found.fill->kind = static_cast<VectorFillKind>(0);
    }
    if (!found.stroke_content_read && found.stroke_group_fill) {
      found.stroke->content = *found.stroke_group_fill;
    }
  }

  if (found.fill) {
    VectorShapeContent content;
    content.fill = std::move(*found.fill);
    if (found.stroke) content.stroke = std::move(*found.stroke);
    if (found.outline) {
      content.path = std::move(found.outline->path);
      content.disabled = found.outline->disabled;
      content.invert = found.outline->invert;
    }
    if (record.mask) {
      content.density = record.mask->vector_density.value_or(255);
      content.feather = stored_feather(record.mask->vector_feather);
      if (record.mask->from_rendering) decoded.user_mask.reset();
    }
    if (found.live_shapes) {
      content.origination = std::move(*found.live_shapes);
      // Records that do not describe every shape group are kept on the shape but not
      // written back as the layer's origination block.
      if (!content.origination.empty() &&
          !origination_covers_path_groups(content.path, content.origination)) {
        drop_origination_blocks(record.blocks);
      }
    }
    // A noise gradient (the only gradient that reads without colour stops) is kept as it
    // was read: the blocks are written back unchanged until the shape itself changes.
    layer.set_vector_shape(std::move(content));
    layer.metadata()["kestro.vector.shape"] = "1";
    layer.metadata()["kestro.vector.raster_status"] = "psd_raster_preview";
    if (context.depth == 32) encode_linear_light_blocks(record.blocks, *layer.vector_shape());
    return;
  }

  if (!found.outline) return;
  LayerVectorMask mask;
  mask.path = std::move(found.outline->path);
  mask.disabled = found.outline->disabled;
  mask.invert = found.outline->invert;
  mask.not_linked = found.outline->not_linked;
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
