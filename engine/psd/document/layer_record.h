// One layer record of the layer-information section as read: fixed fields, mask data,
// blending ranges, name and every tagged block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/blend_mode.h"
#include "model/export.h"
#include "model/layer_style.h"
#include "model/rect.h"
#include "model/unknown_psd_block.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/smart_objects/placed_layer_block.h"
#include "psd/text/type_tool_geometry.h"

namespace kestro KESTRO_API {
namespace psd {

// One channel entry; the data itself follows all records.
struct LayerChannelInfo {
  std::int16_t id = 0;  // 0, 1, 2 ... colour, -1 transparency, -2 user mask, -3 real user mask
  std::uint64_t length = 0;  // stored bytes including the 2-byte compression code
};

struct LayerRecordRealMask {
  Rect rect;
  std::uint8_t background = 0;
  bool disabled = false;
  bool linked = true;
};

struct LayerRecordMask {
  Rect rect;
  std::uint8_t default_color = 0;
  bool disabled = false;
  bool linked = true;
  bool from_rendering = false;  // the user mask was rendered from other data
  std::optional<std::uint8_t> user_density;
  std::optional<double> user_feather;
  std::optional<std::uint8_t> vector_density;
  std::optional<double> vector_feather;
  std::optional<LayerRecordRealMask> real_mask;
};

struct LayerRecord {
  Rect bounds;
  std::vector<LayerChannelInfo> channels;
  std::vector<std::uint8_t> blending_ranges;  // raw Blend If bytes
  BlendMode blend_mode = BlendMode::normal;    // replaced by a divider block's blend key
  std::uint8_t opacity = 255;
  std::optional<std::uint8_t> fill_opacity;
  bool visible = true;
  std::uint8_t flags = 0x08;  // the whole flags byte: bit 1 hidden, bit 4 pixels irrelevant
  bool clipping = false;
  std::string name;  // UTF-8; "Layer" when the record names nothing
  std::uint32_t section_divider = 0;
  std::optional<LayerRecordMask> mask;
  std::vector<UnknownPsdBlock> blocks;  // every tagged block, file order, ordinal -1
  // The layer reader's finding that the record is a shape drawn from its data, whose stored
  // pixels give way to the drawing: they are checked but neither decoded nor charged.
  bool pixels_drawn_from_vector_data = false;
  std::uint32_t protection_flags = 0;
  bool mask_as_global_mask = false;
  bool blend_interior = false;
  bool blend_clipped = true;
  std::optional<std::vector<std::uint32_t>> channel_restrictions;
  bool channel_restrictions_invalid = false;  // a 'brst' payload of a length not a multiple of 4
  // The effects blocks ('lmfx', 'lfx2', 'lfxs', 'klFX', 'lrFX') combined; global light is
  // resolved later, with the document's.
  LayerStyle style;

  // The placed-layer block that describes the layer: a readable "SoLd"/"SoLE" wins over
  // "PlLd"/"plLd" in either order.
  std::optional<PlacedLayerInfo> placed;
  std::string placed_block_key;  // "SoLd", "SoLE", "PlLd" or "plLd"
  // A "SoLd"/"SoLE" block was present but did not read (and none that did came first).
  bool smart_object_block_unreadable = false;
  // Type-tool ('TySh', 'tySh') text; the run and paragraph forms are the metadata text forms.
  std::optional<std::string> text;
  std::optional<std::string> text_html;
  std::optional<std::string> text_style_runs;
  std::optional<std::string> text_paragraph_runs;
  std::optional<Rect> text_box;  // paragraph text only
  std::optional<std::string> font_name;
  std::optional<std::int32_t> font_size;
  std::optional<RgbColor> text_color;
  std::optional<bool> text_bold;
  std::optional<bool> text_italic;
  std::optional<std::int32_t> text_anti_alias;
  std::optional<std::string> text_source_block;  // "TySh" or "tySh"
  bool text_engine_generated = false;  // the block was written by this engine
  std::optional<PsdTextGeometry> text_geometry;
  std::optional<double> text_top_shift;
  // Box text this engine wrote with its origin on the first baseline: how far below the box's
  // top that baseline lies (the geometry is moved back to the box's corner).
  std::optional<double> text_first_baseline;
};

// Layer record layout (big-endian; the channel length is 8 bytes wide in PSB):
//   16  top, left, bottom, right (int32)
//    2  channel count N
//   N x (2 id + 4|8 length)
//    4  "8BIM" | "8B64"      4  blend key      1  opacity      1  clipping
//    1  flags (bit 1 hidden, bit 3 bit 4 is meaningful, bit 4 pixel data irrelevant to
//       appearance)          1  filler         4  extra-data length E
//    E  mask data (u32 length + bytes), blending ranges (u32 length + bytes),
//       Pascal name padded to 4, tagged blocks
// Leaves the reader after the extra data. Raises std::runtime_error "Unexpected end of PSD
// data", "Invalid PSD layer rectangle", "Invalid PSD layer mask rectangle", "Invalid PSD
// layer blend mode signature" and "Invalid PSD layer extra data length" (mask data,
// blending ranges likewise). Nothing inside the tagged-block area raises: a malformed block
// ends the block list, and effects blocks that do not parse add no effects.
LayerRecord read_layer_record(BigEndianReader& reader, bool psb,
                              const CmykColorConverter& converter);

}  // namespace psd
}  // namespace kestro
