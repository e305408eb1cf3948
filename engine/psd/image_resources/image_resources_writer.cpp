// Regenerating the image resources that reflect document state, keeping all others.
#include "psd/image_resources/image_resources_writer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "model/document.h"
#include "model/photoshop_layer_id.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/psd_strings.h"
#include "psd/codec/sections.h"
#include "psd/image_resources/detail/private_resource_payloads.h"
#include "psd/image_resources/private_resources.h"
#include "psd/vector_blocks/document_path_resources.h"
#include "vector/vector_compound.h"

namespace kestro::psd {

namespace {

// Turns the document's current state back into a resource section, starting from the blocks kept
// from the file. image_resources_for_document parses those into a list, and each later step
// replaces, adds or removes entries by id before the list is serialised once at the end. The small
// builders above it each produce one payload and do not touch the list. State that has gone from
// the document must remove or rewrite its resource, or the old file's value would be saved again.
// Records for 4211 and 4212 rest on layer ids, so those ids must be settled before the call.
constexpr std::int32_t kDefaultGridCycle = 576;

// The negated comparison also catches NaN, which, like zero, negative and infinite values, becomes
// 300. The clamp keeps the 16.16 result within 32 bits: 72 gives 4718592 and the upper limit 9999
// gives 655294464.
std::uint32_t fixed_resolution(double resolution) {
  if (!(resolution > 0.0) || !std::isfinite(resolution)) {
    resolution = 300.0;
  }
  resolution = std::clamp(resolution, 1.0, 9999.0);
  return static_cast<std::uint32_t>(std::lround(65536.0 * resolution));
}

std::vector<std::uint8_t> resolution_resource(const DocumentPrintSettings& print) {
  BigEndianWriter writer;
  writer.write_u32(fixed_resolution(print.horizontal_resolution));
  writer.write_u16(print.horizontal_resolution_unit);
  writer.write_u16(print.width_unit);
  writer.write_u32(fixed_resolution(print.vertical_resolution));
  writer.write_u16(print.vertical_resolution_unit);
  writer.write_u16(print.height_unit);
  return std::move(writer.bytes());
}

std::vector<std::uint8_t> grid_guides_resource(const Document& document) {
  BigEndianWriter writer;
  writer.write_u32(1);
  // The same rule as grid_guides_from_resource applies on reading, so a cycle of 0 is stored as
  // 576 and comes back as 576.
  const auto cycle = [](std::int32_t value) { return value <= 0 ? kDefaultGridCycle : value; };
  write_i32(writer, cycle(document.grid_settings().horizontal));
  write_i32(writer, cycle(document.grid_settings().vertical));
  writer.write_u32(checked_u32(document.guides().size(), "guide count"));
  for (const DocumentGuide& guide : document.guides()) {
    write_i32(writer, guide.position < 1 ? 0 : guide.position);
    writer.write_u8(guide.orientation == 1 ? 1 : 0);
  }
  return std::move(writer.bytes());
}

// 1006: one Pascal string per channel without padding, non-ASCII units as '?' (a
// surrogate pair as one '?').
std::vector<std::uint8_t> pascal_names_resource(std::span<const CompositeChannelInfo> channels) {
  BigEndianWriter writer;
  for (const CompositeChannelInfo& channel : channels) {
    const std::vector<std::uint16_t> units = utf8_to_utf16(channel.name);
    std::vector<std::uint8_t> bytes;
    // The length has to fit the one byte in front of the string, so output stops at 255 bytes.
    for (std::size_t i = 0; i < units.size() && bytes.size() < 255; ++i) {
      const std::uint16_t unit = units[i];
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        ++i;
      }
      bytes.push_back(unit < 0x80 ? static_cast<std::uint8_t>(unit) : std::uint8_t{'?'});
    }
    writer.write_u8(static_cast<std::uint8_t>(bytes.size()));
    writer.write_bytes(bytes);
  }
  return std::move(writer.bytes());
}

// 1045: per channel a u32 unit count (name plus a NUL), the units, a NUL unit.
std::vector<std::uint8_t> unicode_names_resource(std::span<const CompositeChannelInfo> channels) {
  BigEndianWriter writer;
  for (const CompositeChannelInfo& channel : channels) {
    const std::vector<std::uint16_t> units = utf8_to_utf16(channel.name);
    // The count includes the terminator: "Ab" is stored as 3 followed by three units, 10 bytes in
    // all, and an empty name as 1 and a lone NUL.
    writer.write_u32(checked_u32(units.size() + 1, "Unicode alpha channel name length"));
    for (const std::uint16_t unit : units) {
      writer.write_u16(unit);
    }
    writer.write_u16(0);
  }
  return std::move(writer.bytes());
}

// 1053: the alpha channels' identifiers; one without gets the smallest free value.
std::vector<std::uint8_t> identifiers_resource(std::span<const CompositeChannelInfo> channels) {
  // Stated identifiers are all gathered before any is handed out, so a channel without one cannot
  // take the number of a later channel. Three alpha channels with none, 1 and none are written as
  // 2, 1 and 3. Spot channels and the merged transparency get no entry, so the list can be shorter
  // than the name lists.
  std::vector<const CompositeChannelInfo*> counted;
  std::set<std::uint32_t> taken;
  for (const CompositeChannelInfo& channel : channels) {
    if (!channel.merged_transparency && channel.alpha) {
      counted.push_back(&channel);
      if (channel.photoshop_identifier) {
        taken.insert(*channel.photoshop_identifier);
      }
    }
  }
  BigEndianWriter writer;
  writer.write_u32(checked_u32(counted.size(), "alpha identifier count"));
  std::uint64_t candidate = 1;
  for (const CompositeChannelInfo* channel : counted) {
    if (channel->photoshop_identifier) {
      writer.write_u32(*channel->photoshop_identifier);
      continue;
    }
    // The 64-bit candidate can step past the largest identifier, which turns exhaustion into an
    // error rather than an endless search from 0.
    while (candidate <= 0xFFFFFFFFULL && taken.count(static_cast<std::uint32_t>(candidate)) != 0) {
      ++candidate;
    }
    if (candidate > 0xFFFFFFFFULL) {
      throw std::runtime_error("PSD alpha channel identifiers are exhausted");
    }
    writer.write_u32(static_cast<std::uint32_t>(candidate));
    taken.insert(static_cast<std::uint32_t>(candidate));
    ++candidate;
  }
  return std::move(writer.bytes());
}

// 1007 (14-byte records) or 1077 (u32 1, then 13-byte records).
std::vector<std::uint8_t> display_info_resource(std::span<const CompositeChannelInfo> channels,
                                                bool versioned) {
  BigEndianWriter writer;
  if (versioned) {
    writer.write_u32(1);
  }
  for (const CompositeChannelInfo& channel : channels) {
    const std::span<const std::uint8_t> raw = channel.raw_display_info;
    // A full 14-byte record from the file goes back unchanged, including its last byte. The
    // versioned form holds only the first 13 bytes, and a 13-byte record gets a zero appended for
    // 1007.
    if (!versioned && raw.size() == 14) {
      writer.write_bytes(raw);
      continue;
    }
    if (raw.size() >= 13) {
      writer.write_bytes(raw.first(13));
    } else {
      const DocumentChannelDisplayInfo& info = channel.display_info;
      writer.write_u16(0);
      // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128
      // becomes 32896.
      writer.write_u16(static_cast<std::uint16_t>(info.color.r * 257));
      writer.write_u16(static_cast<std::uint16_t>(info.color.g * 257));
      writer.write_u16(static_cast<std::uint16_t>(info.color.b * 257));
      writer.write_u16(0);
      // Opacity is stored in whole percent, so 0.5 gives 50. Written this way round, the
      // comparison turns NaN into 0 before the value reaches lroundf.
      const float opacity = info.opacity > 0.0f ? std::min(info.opacity, 1.0f) : 0.0f;
      writer.write_u16(static_cast<std::uint16_t>(std::lroundf(100.0f * opacity)));
      // The model and the file number the modes differently: 2 stays 2, 1 is written as 0, and
      // other values are written as 1.
      writer.write_u8(info.mode == 2 ? 2 : (info.mode == 1 ? 0 : 1));
    }
    if (!versioned) {
      writer.write_u8(0);
    }
  }
  return std::move(writer.bytes());
}

// Visits a layer before its children, which fixes the order of the records collected for 4211 and
// 4212.
template <typename Visit>
void walk_layers(const std::vector<Layer>& layers, Visit&& visit) {
  for (const Layer& layer : layers) {
    visit(layer);
    walk_layers(layer.children(), visit);
  }
}

// The bounds match what apply_kestro_palette_resource accepts, so a palette that could not be read
// back is not written.
bool usable_palette(std::size_t colours) { return colours >= 1 && colours <= 256; }

}  // namespace

std::vector<std::uint8_t> image_resources_for_document(
    const Document& document, std::span<const CompositeChannelInfo> channels) {
  // A section that cannot be parsed counts as empty, so the save goes on with only the regenerated
  // resources.
  std::vector<ImageResource> list =
      read_image_resources(document.metadata().raw_image_resources).value_or(std::vector<ImageResource>{});

  const auto& values = document.metadata().values;
  // The profile written is the document's own; one kept from a file that the document does
  // not hold (a converted mode, a 32-bit document's linear profile) is not written.
  const auto mode = values.find("psd.color_mode");
  // A document without a recorded mode is treated like an RGB one. Removal here concerns the kept
  // block only: a profile the document holds is added further down whatever the mode.
  if ((mode != values.end() && mode->second != "RGB") ||
      document.color_state().icc_profile.empty()) {
    remove_image_resource(list, 1039);
  }

  // An existing grid resource is rewritten even when the document is back at its defaults.
  // Otherwise, deleting the last guide would leave the old 1032 in the list and the guide would
  // return on the next load.
  const bool had_grid_resource = std::any_of(
      list.begin(), list.end(), [](const ImageResource& resource) { return resource.id == 1032; });
  const DocumentGridSettings& grid = document.grid_settings();
  // Cycles of 0 or less are stored as 576, so they count as the default and do not by themselves
  // cause a grid resource to be added.
  const auto custom_cycle = [](std::int32_t cycle) { return cycle > 0 && cycle != kDefaultGridCycle; };
  const bool has_grid_state = !document.guides().empty() || custom_cycle(grid.horizontal) ||
                              custom_cycle(grid.vertical);

  upsert_document_path_resources(list, document);

  upsert_image_resource(list, 1005, resolution_resource(document.print_settings()));
  if (had_grid_resource || has_grid_state) {
    upsert_image_resource(list, 1032, grid_guides_resource(document));
  }
  if (!document.color_state().icc_profile.empty()) {
    upsert_image_resource(list, 1039, document.color_state().icc_profile);
  }

  if (channels.empty()) {
    for (const std::uint16_t id : {1006, 1045, 1053, 1007, 1077}) {
      remove_image_resource(list, id);
    }
  } else {
    // The resources are parallel lists in plane order, so all must be built from the same
    // channels. Replacing only some would pair names with the wrong colours.
    upsert_image_resource(list, 1006, pascal_names_resource(channels));
    upsert_image_resource(list, 1045, unicode_names_resource(channels));
    upsert_image_resource(list, 1053, identifiers_resource(channels));
    upsert_image_resource(list, 1007, display_info_resource(channels, false));
    upsert_image_resource(list, 1077, display_info_resource(channels, true));
  }

  const auto& editing = document.palette_editing();
  const auto& indexed = document.indexed_palette();
  const std::uint8_t setting = editing ? editing->settings_byte : std::uint8_t{128};
  // The editing colours win over the indexed palette. If they are empty or exceed 256, the indexed
  // palette is written instead, still flagged as being edited because the editing state exists.
  if (editing && usable_palette(editing->colors.size())) {
    upsert_private_resource(list, 4210, kestro_palette_resource(editing->colors, true, setting,
                                                                editing->color_names));
  } else if (indexed && usable_palette(indexed->colors.size())) {
    upsert_private_resource(list, 4210, kestro_palette_resource(indexed->colors, editing.has_value(),
                                                                setting, indexed->color_names));
  } else {
    remove_private_resources(list, 4210);
  }

  std::vector<CompoundVectorRecord> compound;
  walk_layers(document.layers(), [&compound](const Layer& layer) {
    const CompoundVectorGroupKind kind = compound_vector_group_kind(layer);
    const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
    // A record can name its layer only by id, so a compound group without one is left out;
    // prepare_compound_vector_psd supplies the missing ids beforehand.
    if (kind != CompoundVectorGroupKind::ordinary && id) {
      compound.push_back({*id, static_cast<std::uint32_t>(kind)});
    }
  });
  if (!compound.empty()) {
    upsert_private_resource(list, 4211, compound_vector_resource(compound));
  } else {
    remove_private_resources(list, 4211);
  }

  std::vector<LongShadowRecord> shadows;
  walk_layers(document.layers(), [&shadows](const Layer& layer) {
    const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
    if (!id) {
      return;
    }
    const auto& drop = layer.layer_style().drop_shadows;
    // The bound keeps the index within the 16-bit field it is cast to. The index is the shadow's
    // place in the layer's full list, not among the sweeping ones, since loading uses it to
    // address that list.
    for (std::size_t i = 0; i < drop.size() && i <= 65534; ++i) {
      if (drop[i].sweep) {
        shadows.push_back({*id, static_cast<std::uint16_t>(i), drop[i].sweep_fade});
      }
    }
  });
  if (!shadows.empty()) {
    upsert_private_resource(list, 4212, long_shadow_resource(shadows));
  } else {
    remove_private_resources(list, 4212);
  }

  // The layers are written as 8-bit data, which readers blend as encoded values unless told
  // otherwise.
  if (document.color_state().blend_space == BlendSpace::linear_light) {
    upsert_private_resource(list, 4213, blend_space_resource(BlendSpace::linear_light));
  } else {
    // Without this, a 4213 kept from the file would go on declaring linear light for a document
    // that no longer blends that way.
    remove_private_resources(list, 4213);
  }

  BigEndianWriter writer;
  for (const ImageResource& resource : list) {
    write_signature(writer, resource.signature);
    writer.write_u16(resource.id);
    write_pascal_string(writer, resource.name, 2);
    // The length is that of the data alone. A 5-byte payload is stored with length 5 and takes 6
    // bytes, the extra zero keeping the next block on an even offset.
    writer.write_u32(checked_u32(resource.data.size(), "image resource payload"));
    writer.write_bytes(resource.data);
    if (resource.data.size() % 2 != 0) {
      writer.write_u8(0);
    }
  }
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
