// Builds small PSD and PSB files field by field, so a test can show the one field it
// changes, and finds a written file's image data again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "psd/codec/big_endian_reader.h"
#include "psd/test_bytes.h"

namespace kestro::psd::test {

struct TestChannel {
  std::int16_t id = 0;
  std::uint16_t compression = 0;
  Bytes data;  // after the compression code
  // Overrides the length entry (which otherwise counts the code and the data).
  std::optional<std::uint64_t> length;
};

struct TestLayer {
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<TestChannel> channels;
  std::string signature = "8BIM";
  std::string blend = "norm";
  std::uint8_t opacity = 255;
  std::uint8_t clipping = 0;
  std::uint8_t flags = 0;
  Bytes mask_data;
  Bytes ranges;
  std::string name = "Layer";
  std::vector<std::pair<std::string, Bytes>> blocks;  // payloads written as given
  std::optional<Bytes> extra;  // replaces the whole extra-data field when set
};

struct TestPsd {
  bool psb = false;
  std::uint16_t channels = 3;
  std::uint32_t width = 2, height = 2;
  std::uint16_t depth = 8, color_mode = 3;
  Bytes resources;
  bool layer_section = true;  // false: an empty layer-and-mask section
  bool negative_count = false;
  std::vector<TestLayer> layers;
  std::optional<Bytes> layer_info;  // replaces the layer information when set
  Bytes global_mask;
  std::vector<std::pair<std::string, Bytes>> doc_blocks;  // padded to 4
  Bytes trailing_section_bytes;
  Bytes image_data;  // the whole image-data section; raw zeros when empty
};

inline bool long_key(const std::string& key) {
  for (const char* k : {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk",
                        "lnk2", "lnkE", "FEid", "FXid", "PxSD", "cinf", "pths", "extn", "extd",
                        "artd"}) {
    if (key == k) return true;
  }
  return false;
}

// One tagged block; `pad` rounds the payload up with zero bytes the length does not count.
inline Bytes block_bytes(const std::string& key, const Bytes& payload, bool psb, std::size_t pad) {
  const bool wide = psb && long_key(key);
  Bytes out = concat({bytes_of("8BIM"), bytes_of(key),
                      wide ? u64be(payload.size()) : u32be(std::uint32_t(payload.size())), payload});
  for (std::size_t extra = (pad - payload.size() % pad) % pad; extra > 0; --extra) {
    out.push_back(0);
  }
  return out;
}

inline Bytes length_block(const Bytes& body, bool wide) {
  return concat({wide ? u64be(body.size()) : u32be(std::uint32_t(body.size())), body});
}

inline Bytes pascal_name(const std::string& name) {
  Bytes out{std::uint8_t(name.size())};
  out.insert(out.end(), name.begin(), name.end());
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

inline Bytes layer_info_bytes(const std::vector<TestLayer>& layers, bool negative, bool psb) {
  const auto count = std::int16_t(layers.size());
  Bytes out = u16be(std::uint16_t(negative ? -count : count));
  for (const TestLayer& layer : layers) {
    out = concat({out, u32be(std::uint32_t(layer.top)), u32be(std::uint32_t(layer.left)),
                  u32be(std::uint32_t(layer.bottom)), u32be(std::uint32_t(layer.right)),
                  u16be(std::uint16_t(layer.channels.size()))});
    for (const TestChannel& channel : layer.channels) {
      const std::uint64_t length = channel.length.value_or(channel.data.size() + 2);
      out = concat({out, u16be(std::uint16_t(channel.id)),
                    psb ? u64be(length) : u32be(std::uint32_t(length))});
    }
    Bytes extra;
    if (layer.extra) {
      extra = *layer.extra;
    } else {
      extra = concat({length_block(layer.mask_data, false), length_block(layer.ranges, false),
                      pascal_name(layer.name)});
      for (const auto& [key, payload] : layer.blocks) {
        extra = concat({extra, block_bytes(key, payload, psb, 1)});
      }
    }
    out = concat({out, bytes_of(layer.signature), bytes_of(layer.blend),
                  Bytes{layer.opacity, layer.clipping, layer.flags, 0}, length_block(extra, false)});
  }
  for (const TestLayer& layer : layers) {
    for (const TestChannel& channel : layer.channels) {
      out = concat({out, u16be(channel.compression), channel.data});
    }
  }
  if (out.size() % 2 != 0) out.push_back(0);
  return out;
}

inline Bytes build_psd(const TestPsd& psd) {
  Bytes header = concat({bytes_of("8BPS"), u16be(psd.psb ? 2 : 1), Bytes(6, 0), u16be(psd.channels),
                         u32be(psd.height), u32be(psd.width), u16be(psd.depth),
                         u16be(psd.color_mode)});
  Bytes section;
  if (psd.layer_section) {
    section = length_block(psd.layer_info ? *psd.layer_info
                           : psd.layers.empty()
                               ? Bytes{}
                               : layer_info_bytes(psd.layers, psd.negative_count, psd.psb),
                           psd.psb);
    section = concat({section, length_block(psd.global_mask, false)});
    for (const auto& [key, payload] : psd.doc_blocks) {
      section = concat({section, block_bytes(key, payload, psd.psb, 4)});
    }
    section = concat({section, psd.trailing_section_bytes});
  }
  Bytes image = psd.image_data;
  if (image.empty()) {
    image = concat({u16be(0), Bytes(std::size_t(psd.width) * psd.height * psd.channels *
                                        (psd.depth / 8),
                                    0)});
  }
  return concat({header, u32be(0), length_block(psd.resources, false),
                 length_block(section, psd.psb), image});
}

// Raw 8-bit channel data of a layer: the compression code comes from TestChannel.
inline TestChannel raw_channel(std::int16_t id, std::size_t pixels, std::uint8_t value) {
  return TestChannel{id, 0, Bytes(pixels, value), std::nullopt};
}

// A w x h layer at (left, top) with raw R, G, B (and alpha when given) planes.
inline TestLayer solid_layer(std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height, std::vector<std::uint8_t> values,
                             std::string name = "Layer") {
  TestLayer layer;
  layer.left = left;
  layer.top = top;
  layer.right = left + width;
  layer.bottom = top + height;
  layer.name = std::move(name);
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  for (std::size_t i = 0; i < values.size(); ++i) {
    layer.channels.push_back(raw_channel(i == 3 ? -1 : std::int16_t(i), pixels, values[i]));
  }
  return layer;
}

// Everything from a file's image data (its compression field) to the end of the file.
inline Bytes image_data_section(std::span<const std::uint8_t> file) {
  BigEndianReader reader(file);
  reader.skip(4);
  const bool psb = reader.read_u16() == 2;
  reader.skip(20);
  reader.skip(reader.read_u32());
  reader.skip(reader.read_u32());
  reader.skip(static_cast<std::size_t>(psb ? reader.read_u64() : reader.read_u32()));
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(reader.position()), file.end());
}

}  // namespace kestro::psd::test
