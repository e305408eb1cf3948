// Reading one layer record: fixed fields, mask data, blending ranges, name and the tagged
// blocks the record carries.
#include "psd/document/layer_record.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "psd/codec/blend_mode_keys.h"
#include "psd/codec/psd_strings.h"
#include "psd/codec/sections.h"
#include "psd/document/smart_object_import.h"
#include "psd/document/text_layer_import.h"
#include "psd/layer_styles/layer_effects_blocks.h"

namespace kestro::psd {

namespace {

constexpr std::int64_t kMaxRecordSide = 300000;

// Extents are computed in 64 bits (the difference of two int32 values can overflow) and
// negative extents read as empty, as other readers do with inverted rectangles.
Rect checked_record_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                         std::int32_t bottom, const char* what) {
  const std::int64_t width = std::int64_t{right} - left;
  const std::int64_t height = std::int64_t{bottom} - top;
  if (width > kMaxRecordSide || height > kMaxRecordSide) {
    throw std::runtime_error(std::string("Invalid PSD ") + what + " rectangle");
  }
  return Rect{left, top, static_cast<std::int32_t>(width < 0 ? 0 : width),
              static_cast<std::int32_t>(height < 0 ? 0 : height)};
}

Rect read_rect(BigEndianReader& reader, const char* what) {
  const std::int32_t top = read_i32(reader);
  const std::int32_t left = read_i32(reader);
  const std::int32_t bottom = read_i32(reader);
  const std::int32_t right = read_i32(reader);
  return checked_record_rect(left, top, right, bottom, what);
}

bool is_block_signature(const std::array<char, 4>& signature) {
  return key_string(signature) == "8BIM" || key_string(signature) == "8B64";
}

std::uint32_t payload_u32(const std::vector<std::uint8_t>& payload) {
  return (std::uint32_t{payload[0]} << 24) | (std::uint32_t{payload[1]} << 16) |
         (std::uint32_t{payload[2]} << 8) | std::uint32_t{payload[3]};
}

// Mask data (M bytes):
//   16  top, left, bottom, right      1  default colour
//    1  flags: bit 0 not linked, bit 1 disabled, bit 3 rendered from other data,
//             bit 4 parameters follow
//   18  real user mask (when present): flags, background, rectangle
//  1+n  parameters (flag bit 4): flags byte, then u8 user density (bit 0), f64 user
//       feather (bit 1), u8 vector density (bit 2), f64 vector feather (bit 3)
//  rest padding
std::optional<LayerRecordMask> read_mask_data(BigEndianReader& extra) {
  const std::uint32_t length = read_section_length(extra, "layer mask data");
  BigEndianReader data(extra.read_span(length));
  if (length < 18) {
    return std::nullopt;
  }
  LayerRecordMask mask;
  mask.rect = read_rect(data, "layer mask");
  mask.default_color = data.read_u8();
  const std::uint8_t flags = data.read_u8();
  mask.linked = (flags & 0x01) == 0;
  mask.disabled = (flags & 0x02) != 0;
  mask.from_rendering = (flags & 0x08) != 0;
  if (length >= 36 && (flags & 0x18) != 0x10 && data.remaining() >= 18) {
    LayerRecordRealMask real;
    const std::uint8_t real_flags = data.read_u8();
    real.background = data.read_u8();
    real.rect = read_rect(data, "layer mask");
    real.linked = (real_flags & 0x01) == 0;
    real.disabled = (real_flags & 0x02) != 0;
    mask.real_mask = real;
  }
  if ((flags & 0x10) != 0 && data.remaining() >= 1) {
    const std::uint8_t parameters = data.read_u8();
    // Each value is read only while it fits; a value cut short stays absent.
    if ((parameters & 0x01) != 0 && data.remaining() >= 1) {
      mask.user_density = data.read_u8();
    }
    if ((parameters & 0x02) != 0 && data.remaining() >= 8) {
      mask.user_feather = read_f64(data);
    }
    if ((parameters & 0x04) != 0 && data.remaining() >= 1) {
      mask.vector_density = data.read_u8();
    }
    if ((parameters & 0x08) != 0 && data.remaining() >= 8) {
      mask.vector_feather = read_f64(data);
    }
  }
  return mask;
}

void interpret_block(LayerRecord& record, const UnknownPsdBlock& block) {
  const std::string& key = block.key;
  const std::vector<std::uint8_t>& payload = block.payload;
  if (key == "iOpa") {
    if (payload.size() == 4) {
      record.fill_opacity = payload[0];
    }
  } else if (key == "luni") {
    if (std::optional<std::string> name = read_unicode_string_payload(payload)) {
      record.name = std::move(*name);
    }
  } else if (key == "lspf") {
    if (payload.size() >= 4) {
      record.protection_flags = payload_u32(payload);
    }
  } else if (key == "lmgm") {
    if (!payload.empty()) {
      record.mask_as_global_mask = payload[0] != 0;
    }
  } else if (key == "infx") {
    if (!payload.empty()) {
      record.blend_interior = payload[0] != 0;
    }
  } else if (key == "clbl") {
    if (!payload.empty()) {
      record.blend_clipped = payload[0] != 0;
    }
  } else if (key == "brst") {
    if (payload.size() % 4 != 0) {
      record.channel_restrictions_invalid = true;
    } else {
      std::vector<std::uint32_t> channels;
      for (std::size_t i = 0; i < payload.size(); i += 4) {
        channels.push_back(payload_u32({payload.begin() + static_cast<std::ptrdiff_t>(i),
                                        payload.begin() + static_cast<std::ptrdiff_t>(i) + 4}));
      }
      record.channel_restrictions = std::move(channels);
    }
  } else if (key == "lsct" || key == "lsdk") {
    if (payload.size() >= 4) {
      record.section_divider = payload_u32(payload);
      if (payload.size() >= 12) {
        const std::array<char, 4> signature{char(payload[4]), char(payload[5]), char(payload[6]),
                                            char(payload[7])};
        if (is_block_signature(signature)) {
          record.blend_mode = blend_mode_from_key(
              {char(payload[8]), char(payload[9]), char(payload[10]), char(payload[11])});
        }
      }
    }
  }
}

// Tagged blocks: "8BIM" | "8B64", key, length (u64 for "8B64" and, in PSB, for the long
// keys), payload. Layer-level lengths already count their padding, so nothing is skipped
// after a payload. A malformed frame ends the list quietly: what was read is kept.
void read_tagged_blocks(BigEndianReader& extra, bool psb, LayerRecord& record) {
  while (extra.remaining() >= 12) {
    const std::array<char, 4> signature = read_signature(extra);
    if (!is_block_signature(signature)) {
      return;
    }
    UnknownPsdBlock block;
    block.key = key_string(read_signature(extra));
    block.long_length =
        key_string(signature) == "8B64" || (psb && tagged_block_length_is_u64(block.key));
    if (block.long_length && extra.remaining() < 8) {
      return;
    }
    const std::uint64_t length = block.long_length ? extra.read_u64() : extra.read_u32();
    if (length > extra.remaining()) {
      return;
    }
    block.payload = extra.read_bytes(static_cast<std::size_t>(length));
    interpret_block(record, block);
    record.blocks.push_back(std::move(block));
  }
}

}  // namespace

LayerRecord read_layer_record(BigEndianReader& reader, bool psb,
                              const CmykColorConverter& converter) {
  LayerRecord record;
  record.bounds = read_rect(reader, "layer");

  const std::uint16_t channel_count = reader.read_u16();
  // The entries must be there before room is made for them.
  reader.require(std::size_t{channel_count} * (psb ? 10 : 6));
  record.channels.reserve(channel_count);
  for (std::uint16_t i = 0; i < channel_count; ++i) {
    LayerChannelInfo channel;
    channel.id = static_cast<std::int16_t>(reader.read_u16());
    channel.length = psb ? reader.read_u64() : reader.read_u32();
    record.channels.push_back(channel);
  }

  if (!is_block_signature(read_signature(reader))) {
    throw std::runtime_error("Invalid PSD layer blend mode signature");
  }
  record.blend_mode = blend_mode_from_key(read_signature(reader));
  record.opacity = reader.read_u8();
  record.clipping = reader.read_u8() != 0;
  record.flags = reader.read_u8();
  record.visible = (record.flags & 0x02) == 0;
  reader.skip(1);

  const std::uint32_t extra_length = read_section_length(reader, "layer extra data");
  BigEndianReader extra(reader.read_span(extra_length));
  bool named = false;
  if (extra_length >= 8) {
    record.mask = read_mask_data(extra);
    const std::uint32_t ranges = read_section_length(extra, "layer blending ranges");
    record.blending_ranges = extra.read_bytes(ranges);
    if (extra.remaining() > 0) {
      record.name = read_pascal_string(extra, 4);
      named = true;
    }
    read_tagged_blocks(extra, psb, record);
    record.style = layer_style_from_effects_blocks(record.blocks, converter);
    read_placed_layer_blocks(record);
    import_type_tool_blocks(record, converter);
  }
  // A record that holds no name at all is called "Layer"; one whose name is empty keeps it,
  // so that the name is written back as it was.
  if (record.name.empty() && !named) {
    record.name = "Layer";
  }
  return record;
}

}  // namespace kestro::psd
