// The layer tree flattened into the layer records to write, with their channels encoded,
// and the writing of one record.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/layer_vector_mask.h"
#include "model/rect.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/channel_data.h"
#include "psd/layer_styles/layer_effects_blocks.h"

namespace kestro KESTRO_API {
namespace psd {

enum class EncodedLayerKind : std::uint32_t { pixel = 0, adjustment = 1, group = 2, group_end = 3 };

// One record to write. It refers to the layer and its blending ranges without owning them,
// so the document must stay unchanged until the record is written.
struct EncodedLayer {
  const Layer* layer = nullptr;  // null for a group end
  EncodedLayerKind kind = EncodedLayerKind::pixel;
  Rect rect;  // a text layer without pixels: parked clear of the canvas (see text_record_rect)
  std::vector<EncodedChannel> channels;  // in the order of the channel entries
  const std::vector<std::uint8_t>* blending_ranges = nullptr;  // null writes none
  std::optional<std::int32_t> text_object_index;
};

// Appends the records of one layer: a pixel or adjustment layer gives one record; a group
// gives its closing divider, its children's records (bottom first) and its own record.
// The caller starts from an empty list and appends the root layers bottom to top (the
// bottom layer may be stored without transparency). Raises std::runtime_error "Adjustment
// layer is missing Kestro adjustment settings", "Layered PSD export currently supports
// pixel, adjustment, and group layers only", "Layered PSD export currently supports
// RGB/RGBA 8-bit layers only", "Layered PSD export requires 8-bit grayscale layer masks",
// "Layer mask bounds do not match mask pixels", and what the channel encoder raises.
void append_encoded_layers(const Layer& layer, std::vector<EncodedLayer>& out, bool psb,
                           Rect canvas);

// What the type-tool block of a pixel record describes: the record's rectangle; for a text
// layer without pixels, whose empty record is parked clear of the canvas, the place where
// the layer stands (layer_place), without a size.
Rect text_record_rect(const EncodedLayer& record);

// The vector mask whose density or feather must travel in the record's mask data: the
// layer's own vector mask, or one made from its vector shape's path and mask settings.
std::optional<LayerVectorMask> parameterized_vector_mask(const Layer& layer);

// Appends one layer record: fixed fields, mask data, blending ranges, name and tagged
// blocks (generated from the model, then the layer's preserved ones). `layer_id`, when not
// 0, is written as 'lyid'. `omit_smart_object_blocks` drops every placed-layer block.
// `light` is the global light of the file being written: kept effects blocks are written
// back only while, read with it, they still give the layer's style. `colors` is the
// document's own colour conversion, through which kept vector blocks are read back. Raises
// std::runtime_error "PSD field is too large: ..." for lengths that do not fit and what the
// payload builders raise.
void write_layer_record(BigEndianWriter& out, const EncodedLayer& record,
                        bool omit_smart_object_blocks, bool psb, std::uint32_t layer_id,
                        Rect canvas, const GlobalLight& light = {},
                        const CmykColorConverter& colors = {});

}  // namespace psd
}  // namespace kestro
