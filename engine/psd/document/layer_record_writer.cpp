// Writing one layer record: fixed fields, mask data, blending ranges, name, the blocks
// generated from the model and the layer's preserved blocks.
#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "color/adjustment_layer_metadata.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_warp.h"
#include "model/vector_layer.h"
#include "psd/adjustments/adjustment_payloads.h"
#include "psd/adjustments/kept_adjustment_layers.h"
#include "psd/adjustments/layer_adjustment_blocks.h"
#include "psd/codec/blend_mode_keys.h"
#include "psd/codec/psd_strings.h"
#include "psd/codec/sections.h"
#include "psd/document/detail/layer_mask_parameters.h"
#include "psd/document/document_text_engine.h"
#include "psd/document/layer_encoding.h"
#include "psd/document/layer_opacity.h"
#include "psd/layer_styles/preserved_effects.h"
#include "psd/smart_objects/placed_layer_regeneration.h"
#include "psd/text/text_stand_in.h"
#include "psd/text/type_tool_writer.h"
#include "psd/vector_blocks/layer_vector_blocks.h"
#include "psd/vector_blocks/vector_mask_block.h"

namespace kestro::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<char, 4> kBim{'8', 'B', 'I', 'M'};

std::array<char, 4> key_of(const char* text) { return {text[0], text[1], text[2], text[3]}; }

void write_rect(BigEndianWriter& out, const Rect& rect) {
  write_i32(out, rect.y);
  write_i32(out, rect.x);
  write_i32(out, static_cast<std::int32_t>(std::int64_t{rect.y} + rect.height));
  write_i32(out, static_cast<std::int32_t>(std::int64_t{rect.x} + rect.width));
}

Bytes section_divider_payload(std::uint32_t type, BlendMode mode, bool with_blend) {
  BigEndianWriter out;
  out.write_u32(type);
  if (with_blend) {
    write_signature(out, kBim);
    write_signature(out, blend_mode_key(mode));
  }
  return std::move(out.bytes());
}

void pad_to_four(BigEndianWriter& out, std::size_t start) {
  while ((out.bytes().size() - start) % 4 != 0) {
    out.write_u8(0);
  }
}

// Mask data, raster layout:
//   16  top, left, bottom, right   1  default colour
//    1  flags: bit 0 not linked, bit 1 disabled, bit 3 rendered (with a real user mask
//       section), bit 4 parameters follow
//   18  real user mask section, when the parameters need it: flags, default colour and
//       the rectangle again
//   then either the parameters (flags byte; u8 user density, f64 user feather, u8 vector
//   density, f64 vector feather as flagged) padded to 4, or two zero bytes.
Bytes raster_mask_data(const Layer& layer) {
  const LayerMask& mask = *layer.mask();
  const MaskParameters parameters = mask_parameters_for_write(layer);
  const bool real_section = mask_data_needs_real_section(parameters);
  std::uint8_t link_flags = 0;
  if (!layer_mask_linked(layer)) link_flags |= 0x01;
  if (mask.disabled) link_flags |= 0x02;

  BigEndianWriter out;
  write_rect(out, mask.bounds);
  out.write_u8(mask.default_color);
  std::uint8_t flags = link_flags;
  if (real_section) flags |= 0x08;
  if (!parameters.empty()) flags |= 0x10;
  out.write_u8(flags);
  if (parameters.empty()) {
    out.write_u16(0);
    return std::move(out.bytes());
  }
  if (real_section) {
    out.write_u8(link_flags);
    out.write_u8(mask.default_color);
    write_rect(out, mask.bounds);
  }
  std::uint8_t bits = 0;
  if (parameters.user_density) bits |= 0x01;
  if (parameters.user_feather) bits |= 0x02;
  if (parameters.vector_density) bits |= 0x04;
  if (parameters.vector_feather) bits |= 0x08;
  out.write_u8(bits);
  if (parameters.user_density) out.write_u8(*parameters.user_density);
  if (parameters.user_feather) write_f64(out, *parameters.user_feather);
  if (parameters.vector_density) out.write_u8(*parameters.vector_density);
  if (parameters.vector_feather) write_f64(out, *parameters.vector_feather);
  pad_to_four(out, 0);
  return std::move(out.bytes());
}

// Mask data of a plane derived from a vector mask:
//   16  the plane's top, left, bottom, right (empty when the plane is)
//    1  default colour 0    1  flags 0x18 (from rendering, parameters follow)
//    1  parameters: bit 2 vector density, bit 3 vector feather; then u8 density and/or
//       f64 feather; zero bytes to a multiple of 4
Bytes derived_mask_data(const LayerVectorMask& vector, Rect canvas) {
  const CoverageBuffer plane = vector_mask_derived_plane(vector, canvas);
  std::uint8_t parameters = 0;
  if (vector.density != 255) parameters |= 0x04;
  if (vector.feather > 0) parameters |= 0x08;
  BigEndianWriter out;
  write_rect(out, plane.bounds);
  out.write_u8(0);
  out.write_u8(0x18);
  out.write_u8(parameters);
  if (parameters & 0x04) out.write_u8(vector.density);
  if (parameters & 0x08) write_f64(out, vector.feather);
  pad_to_four(out, 0);
  return std::move(out.bytes());
}

Bytes mask_data(const EncodedLayer& record, Rect canvas) {
  const Layer* layer = record.layer;
  if (layer == nullptr) {
    return {};
  }
  // A group's mask of an empty rectangle (read from a file) is written like any other
  // record's; a group mask whose rectangle has no pixels behind it is not.
  const std::optional<LayerMask>& mask = layer->mask();
  const bool raster = record.kind == EncodedLayerKind::group
                          ? (mask && (!mask->pixels.empty() || mask->bounds.empty()))
                          : mask.has_value();
  if (raster) {
    return raster_mask_data(*layer);
  }
  if (!layer->mask()) {
    if (const std::optional<LayerVectorMask> vector = parameterized_vector_mask(*layer)) {
      return derived_mask_data(*vector, canvas);
    }
  }
  return {};
}

bool fill_opacity_written(std::uint8_t& fill, const Layer& layer) {
  fill = opacity_byte(layer.fill_opacity());
  return fill <= 254;
}

struct BlockWriter {
  BigEndianWriter& out;
  bool psb;

  void generated(const char* key, std::span<const std::uint8_t> payload) const {
    write_additional_layer_block(out, key_of(key), payload, psb, false, true);
  }
  void preserved(const UnknownPsdBlock& block, std::span<const std::uint8_t> payload) const {
    write_additional_layer_block(out, *block_key_from_string(block.key), payload, psb,
                                 block.long_length, true);
  }
};

// The adjustment blocks of an adjustment record; returns the kind written.
AdjustmentKind write_adjustment_blocks(const BlockWriter& blocks, const Layer& layer) {
  const AdjustmentSettings settings = *adjustment_settings_from_layer(layer);
  const auto preserved = [&layer](const char* key) -> const UnknownPsdBlock* {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
      if (block.key == key) {
        return &block;
      }
    }
    return nullptr;
  };
  switch (settings.kind) {
    case AdjustmentKind::levels:
      blocks.generated("levl", photoshop_levels_payload(settings.levels));
      break;
    case AdjustmentKind::curves:
      blocks.generated("curv", photoshop_curves_payload(settings.curves, preserved("curv")));
      break;
    case AdjustmentKind::hue_saturation:
      blocks.generated("hue2", photoshop_hue2_payload(settings.hue_saturation, preserved("hue2")));
      break;
    case AdjustmentKind::color_balance:
      blocks.generated("blnc",
                       photoshop_color_balance_payload(settings.color_balance, preserved("blnc")));
      break;
    case AdjustmentKind::invert:
      blocks.generated("nvrt", {});
      break;
    case AdjustmentKind::posterize:
      blocks.generated("post", photoshop_posterize_payload(settings.posterize, preserved("post")));
      break;
    case AdjustmentKind::threshold:
      blocks.generated("thrs", photoshop_threshold_payload(settings.threshold, preserved("thrs")));
      break;
    case AdjustmentKind::brightness_contrast:
      blocks.generated("brit",
                       photoshop_brightness_contrast_payload(settings.brightness_contrast, layer));
      if (auto descriptor =
              photoshop_brightness_contrast_descriptor_payload(settings.brightness_contrast, layer)) {
        blocks.generated("CgEd", *descriptor);
      }
      break;
  }
  return settings.kind;
}

bool is_adjustment_payload_key(const std::string& key) {
  static const std::set<std::string> kKeys{"levl", "curv", "hue2", "nvrt",
                                           "post", "thrs", "brit", "blnc"};
  return kKeys.count(key) != 0;
}

// Whether the adjustment written is not the one the layer's kept blocks describe (its kind
// changed since the file was read, or the kept blocks describe none): then every kept block
// that belongs to an adjustment goes, 'CgEd' included, which Photoshop keeps beside several
// kinds and readers take as brightness/contrast when it reads as one.
bool adjustment_differs_from_kept_blocks(const Layer& layer, AdjustmentKind written) {
  std::size_t unrendered_color_balance = 0;
  const std::optional<AdjustmentSettings> kept =
      adjustment_from_blocks(layer.unknown_psd_blocks(), 3, unrendered_color_balance);
  return !kept || kept->kind != written;
}

bool is_placed_layer_key(const std::string& key) {
  return key == "PlLd" || key == "plLd" || key == "SoLd" || key == "SoLE";
}

// The payload of a placed-layer block of a layer whose smart object changed: the block
// brought in line with the layer's placement, warp, placed id and smart filters; the block
// as read when there is no placement or the block cannot be rewritten. Smart filters the
// engine can write are matched to the list items they were read from, so edits, reordering
// and removals reach the file; when they cannot be written the save fails rather than
// store the old filters.
Bytes placed_layer_payload(const Layer& layer, const UnknownPsdBlock& block) {
  const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
  if (!placement) return block.payload;
  const std::optional<SmartObjectWarp> warp = smart_object_warp_from_layer(layer);
  const SmartFilterStack* stack = layer.smart_filter_stack().get();
  SmartFilterDescriptorEdit edit;
  edit.stack = stack;
  if (stack == nullptr || stack->entries.empty()) {
    edit.mode = 2;
  } else if (stack->unsupported) {
    edit.mode = 0;
  } else {
    edit.mode = 1;
    for (const SmartFilterEntry& entry : stack->entries) {
      edit.entry_sources.push_back(entry.source_item);
    }
  }
  const bool filters_edited = edit.mode == 1;
  std::optional<Bytes> payload =
      regenerate_placed_layer_payload(block.key, block.payload, *placement,
                                      warp ? &*warp : nullptr, smart_object_placed_uuid(layer),
                                      std::move(edit));
  if (payload) return std::move(*payload);
  if (filters_edited && (block.key == "SoLd" || block.key == "SoLE")) {
    throw std::runtime_error("The smart filters of layer \"" + layer.name() +
                             "\" cannot be written to its placed-layer block");
  }
  return block.payload;
}

// Blocks written from the model in place of the preserved blocks of their kind (a layer id,
// effects, a type-tool block, vector data). They go where the first preserved block of the
// kind stood, or, when there was none, right after the blocks that are always written anew:
// so a written file, read again and written again, keeps its blocks in the same order,
// whichever of them the second write takes from the model and whichever it keeps.
struct ModelBlocks {
  bool (*replaces)(const std::string& key) = nullptr;
  bool active = false;  // the preserved blocks of the kind are left out
  std::vector<std::pair<std::string, Bytes>> blocks;
  bool written = false;

  void write(const BlockWriter& out) {
    if (written) return;
    for (const auto& [key, payload] : blocks) out.generated(key.c_str(), payload);
    written = true;
  }
};

bool is_layer_id_key(const std::string& key) { return key == "lyid"; }
bool is_effects_key(const std::string& key) { return is_layer_effects_block_key(key); }
bool is_type_tool_key(const std::string& key) { return key == "TySh" || key == "tySh"; }
bool is_vector_block_key(const std::string& key) { return is_vector_content_block_key(key) || key == "vowv"; }

// The generated blocks that always come first: the ones a read never keeps (locks, effect
// and channel flags) and an adjustment's own, which are written from the model every time.
// Returns the adjustment kind written, for an adjustment record.
std::optional<AdjustmentKind> write_model_flags(const BlockWriter& blocks, const EncodedLayer& record) {
  const Layer& layer = *record.layer;
  std::optional<AdjustmentKind> adjustment;
  if (record.kind == EncodedLayerKind::adjustment) adjustment = write_adjustment_blocks(blocks, layer);
  const std::uint32_t locks = layer_lock_flags(layer) & kLockAll;
  if (locks != 0) {
    BigEndianWriter payload;
    payload.write_u32(locks);
    blocks.generated("lspf", payload.bytes());
  }
  const LayerStyle& style = layer.layer_style();
  if (style.layer_mask_hides_effects) blocks.generated("lmgm", Bytes{1, 0, 0, 0});
  if (style.blend_interior_effects) blocks.generated("infx", Bytes{1, 0, 0, 0});
  if (!style.blend_clipped_layers) blocks.generated("clbl", Bytes{0, 0, 0, 0});
  if (layer.channel_restriction_supported() && layer.restricted_channels() != 0) {
    BigEndianWriter payload;
    for (std::uint32_t channel = 0; channel < 3; ++channel) {
      if (layer.restricted_channels() & (1u << channel)) {
        payload.write_u32(channel);
      }
    }
    blocks.generated("brst", payload.bytes());
  }
  return adjustment;
}

// Tagged blocks, in order: the Unicode name, a group's section divider, the blocks of
// write_model_flags; the model's blocks of the kinds ModelBlocks names that no preserved
// block stands for; the preserved blocks, the model's in place of theirs; a fill opacity
// that no preserved block held.
void write_tagged_blocks(const BlockWriter& blocks, const EncodedLayer& record,
                         const std::string& name, bool omit_smart_object_blocks,
                         std::uint32_t layer_id, Rect canvas, const GlobalLight& light,
                         const CmykColorConverter& colors) {
  blocks.generated("luni", unicode_string_payload(name));
  Bytes id_payload;
  if (layer_id != 0) {
    BigEndianWriter id;
    id.write_u32(layer_id);
    id_payload = std::move(id.bytes());
  }
  const Layer* layer = record.layer;
  if (layer == nullptr) {
    if (layer_id != 0) blocks.generated("lyid", id_payload);
    blocks.generated("lsct", section_divider_payload(3, BlendMode::normal, false));
    return;
  }
  if (record.kind == EncodedLayerKind::group) {
    blocks.generated("lsct",
                     section_divider_payload(layer_group_expanded(*layer) ? 1 : 2,
                                             layer->blend_mode(), true));
  }
  const std::optional<AdjustmentKind> adjustment = write_model_flags(blocks, record);
  const bool adjustment_changed = adjustment && adjustment_differs_from_kept_blocks(*layer, *adjustment);

  std::array<ModelBlocks, 4> model{};
  ModelBlocks& layer_ids = model[0];
  layer_ids.replaces = is_layer_id_key;
  layer_ids.active = layer_id != 0;
  if (layer_ids.active) layer_ids.blocks.emplace_back("lyid", std::move(id_payload));

  // Effects: a style edited after reading replaces every effects block the file had.
  ModelBlocks& effects = model[1];
  effects.replaces = is_effects_key;
  EffectsBlocksPlan plan = plan_effects_blocks(*layer, light);
  effects.active = !plan.keep_preserved;
  if (plan.generated) effects.blocks.emplace_back("lfx2", std::move(*plan.generated));

  ModelBlocks& type_tool = model[2];
  type_tool.replaces = is_type_tool_key;
  if (should_write_generated_text_block(record)) {
    if (auto payload =
            photoshop_type_tool_payload_for_layer(*layer, text_record_rect(record), record.text_object_index)) {
      type_tool.active = true;
      type_tool.blocks.emplace_back("TySh", std::move(*payload));
    }
  }

  // Vector blocks come from the model unless the preserved ones still stand for it: blocks
  // read from a file go back as they were (an outline kept as "vsms", a stroke group's
  // "vscg", a fill layer without an outline) until the vector data is edited.
  ModelBlocks& vector = model[3];
  vector.replaces = is_vector_block_key;
  vector.active = vector_blocks_written_from_model(*layer);
  if (vector.active) {
    for (VectorBlockPayload& block : regenerated_vector_blocks(*layer, canvas.width, canvas.height, colors)) {
      vector.blocks.emplace_back(block.key, std::move(block.payload));
    }
  }

  const std::vector<UnknownPsdBlock>& preserved = layer->unknown_psd_blocks();
  for (ModelBlocks& kind : model) {
    const bool stands_for_preserved = kind.active && std::any_of(preserved.begin(), preserved.end(),
        [&kind](const UnknownPsdBlock& block) { return kind.replaces(block.key); });
    if (!stands_for_preserved) kind.write(blocks);
  }

  const bool placed_regenerated =
      !omit_smart_object_blocks && layer_smart_object_block_dirty(*layer);
  std::uint8_t fill = 255;
  const bool fill_needed = fill_opacity_written(fill, *layer);
  bool fill_written = false;
  // 'klFX' is read into the style, which is written as 'lfx2'.
  static const std::set<std::string> kAlwaysDropped{"luni", "klFX", "lspf", "lmgm", "infx",
                                                    "clbl"};
  for (const UnknownPsdBlock& block : preserved) {
    const std::string& key = block.key;
    if (key.size() != 4 || kAlwaysDropped.count(key) != 0) continue;
    const auto replaced = std::find_if(model.begin(), model.end(), [&key](const ModelBlocks& kind) {
      return kind.active && kind.replaces(key);
    });
    if (replaced != model.end()) {
      replaced->write(blocks);
      continue;
    }
    if (adjustment && key == "klAD") continue;
    if (key == "brst" && layer->channel_restriction_supported()) continue;
    if (adjustment && is_adjustment_payload_key(key)) continue;
    if (adjustment == AdjustmentKind::brightness_contrast && key == "CgEd") continue;
    if (adjustment_changed && is_adjustment_settings_block_key(key)) continue;
    if (record.kind == EncodedLayerKind::group && (key == "lsct" || key == "lsdk")) continue;
    if (key == "iOpa" && block.payload.size() == 4) {
      if (fill_written || !fill_needed) continue;
      Bytes payload = block.payload;
      payload[0] = fill;
      blocks.preserved(block, payload);
      fill_written = true;
      continue;
    }
    // A kept type-tool block names its object in a text-engine block written anew; a text shown
    // with a stand-in takes its block along to where the text now stands.
    if (key == "TySh" && (record.text_object_index || text_shows_stand_in(*layer))) {
      Bytes payload = record.text_object_index
                          ? type_tool_payload_with_text_index(block.payload, *record.text_object_index)
                          : block.payload;
      if (text_shows_stand_in(*layer)) payload = type_tool_payload_with_layer_transform(payload, *layer);
      blocks.preserved(block, payload);
      continue;
    }
    if (omit_smart_object_blocks && is_placed_layer_key(key)) continue;
    if (placed_regenerated && is_placed_layer_key(key)) {
      blocks.preserved(block, placed_layer_payload(*layer, block));
      continue;
    }
    blocks.preserved(block, block.payload);
  }
  if (!fill_written && fill_needed) {
    blocks.generated("iOpa", Bytes{fill, 0, 0, 0});
  }
}

}  // namespace

void write_layer_record(BigEndianWriter& out, const EncodedLayer& record,
                        bool omit_smart_object_blocks, bool psb, std::uint32_t layer_id,
                        Rect canvas, const GlobalLight& light,
                        const CmykColorConverter& colors) {
  const Layer* layer = record.layer;
  const bool group_end = record.kind == EncodedLayerKind::group_end;

  write_rect(out, record.rect);
  out.write_u16(checked_u16(record.channels.size(), "layer channel count"));
  for (const EncodedChannel& channel : record.channels) {
    out.write_u16(channel.id);
    const std::uint64_t length = channel.stored_size() + 2;
    if (psb) {
      out.write_u64(length);
    } else {
      out.write_u32(checked_u32(length, "layer channel data length"));
    }
  }
  write_signature(out, kBim);
  write_signature(out, group_end ? key_of("norm") : blend_mode_key(layer->blend_mode()));
  out.write_u8(group_end ? 255 : opacity_byte(layer->opacity()));
  const bool clipping = !group_end && layer->clipped();
  out.write_u8(clipping ? 1 : 0);
  // A read layer's flags come back as read (Photoshop marks fill, shape, adjustment and group
  // records "pixel data irrelevant to appearance", bit 4); bit 3 says bit 4 is meaningful.
  std::uint8_t flags = 0x08;
  if (!group_end) {
    flags = layer_psd_record_flags(*layer).value_or(flags);
    if (!layer->visible()) flags |= kPsdRecordHiddenFlag;
    if (layer_is_vector_shape(*layer)) flags |= kPsdRecordPixelsIrrelevantFlag;
  }
  out.write_u8(flags);
  out.write_u8(0);

  BigEndianWriter extra;
  write_length_prefixed_block(extra, mask_data(record, canvas));
  write_length_prefixed_block(extra,
                              record.blending_ranges ? *record.blending_ranges : Bytes{});
  const std::string name = group_end ? "</Layer group>" : layer->name();
  write_pascal_string(extra, name, 4);
  write_tagged_blocks(BlockWriter{extra, psb}, record, name, omit_smart_object_blocks, layer_id,
                      canvas, light, colors);
  if (extra.bytes().size() % 2 != 0) {
    extra.write_u8(0);
  }
  write_length_prefixed_block(out, extra.bytes());
}

}  // namespace kestro::psd
