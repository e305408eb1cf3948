// The private long-shadow resource 4212 of drop-shadow sweep settings.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "model/document.h"
#include "model/photoshop_layer_id.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/sections.h"
#include "psd/image_resources/detail/layer_walk.h"
#include "psd/image_resources/detail/private_resource_payloads.h"
#include "psd/image_resources/private_resources.h"

namespace kestro::psd {

namespace {

// Carries the sweep flag and fade of drop shadows, addressed by layer id and shadow index. Loading
// runs in two stages: apply_long_shadow_resource first checks and groups the complete record list,
// then walks the layers and changes the styles of those it can identify. long_shadow_resource is
// the reverse step and takes records already collected from the layers. Fades are percentages in
// the model and 16.16 fixed point in the bytes.
constexpr std::uint32_t kMaxRecords = 32767;
constexpr std::uint32_t kMaxFade = 0x00640000;  // 100 % in 16.16

struct StoredRecord {
  std::uint32_t layer_id;
  std::uint16_t shadow_index;
  std::uint16_t sweep;
  std::uint32_t fade;
};

}  // namespace

// 4212:
//   0  "KstS"   4  u16 version 1   6  u16 0   8  u32 record count n (<= 32767)
//   12 n x (u32 layer id, u16 drop-shadow index, u16 sweep flag 0/1, u32 fade 16.16 <= 100)
void apply_long_shadow_resource(Document& document, std::span<const std::uint8_t> payload) {
  if (payload.size() < 12) {
    return;
  }
  BigEndianReader reader(payload);
  if (key_string(read_signature(reader)) != "KstS" || reader.read_u16() != 1 ||
      reader.read_u16() != 0) {
    return;
  }
  const std::uint32_t count = reader.read_u32();
  if (count > kMaxRecords || reader.remaining() != std::uint64_t{count} * 12) {
    return;
  }
  std::map<std::uint32_t, std::vector<StoredRecord>> by_layer;
  std::set<std::pair<std::uint32_t, std::uint16_t>> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Braces evaluate the reads from left to right, which the byte order depends on; function
    // arguments would give no such guarantee.
    StoredRecord record{reader.read_u32(), reader.read_u16(), reader.read_u16(), reader.read_u32()};
    // A layer may appear several times, but each pair of layer and shadow index only once. Any
    // violation refuses the whole resource while the document is still unchanged.
    if (record.layer_id == 0 || record.sweep > 1 || record.fade > kMaxFade ||
        !seen.insert({record.layer_id, record.shadow_index}).second) {
      return;
    }
    by_layer[record.layer_id].push_back(record);
  }
  std::map<std::uint32_t, std::vector<std::vector<std::size_t>>> carriers;
  std::vector<std::size_t> path;
  walk_layers_with_path(document.layers(), path, [&](const Layer& layer, const std::vector<std::size_t>& at) {
    const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
    if (id && by_layer.count(*id) != 0) {
      carriers[*id].push_back(at);
    }
  });
  for (const auto& [id, records] : by_layer) {
    const auto found = carriers.find(id);
    // As with compound groups, an id found on no layer or on several is passed over, since the
    // right target is unknown.
    if (found == carriers.end() || found->second.size() != 1) {
      continue;
    }
    LayerStyle& style = layer_at_path(document, found->second.front()).layer_style();
    for (const StoredRecord& record : records) {
      // A layer may have fewer shadows than when the record was written; an index past the end is
      // ignored and the layer's other records still apply.
      if (record.shadow_index < style.drop_shadows.size()) {
        LayerDropShadow& shadow = style.drop_shadows[record.shadow_index];
        shadow.sweep = record.sweep != 0;
        // A stored 0x00320000 is 3276800, which gives a fade of 50 percent.
        shadow.sweep_fade = static_cast<float>(record.fade / 65536.0);
      }
    }
  }
}

std::vector<std::uint8_t> long_shadow_resource(std::span<const LongShadowRecord> records) {
  BigEndianWriter writer;
  write_signature(writer, {'K', 's', 't', 'S'});
  writer.write_u16(1);
  writer.write_u16(0);
  writer.write_u32(checked_u32(records.size(), "long shadow count"));
  for (const LongShadowRecord& record : records) {
    writer.write_u32(record.layer_id);
    writer.write_u16(record.shadow_index);
    // The flag is constant because the caller collects only sweeping shadows.
    writer.write_u16(1);
    // NaN and negative fades become 0 and 150 becomes 100, so the largest value written is
    // 6553600, exactly the kMaxFade that loading accepts.
    const float percent = record.fade_percent > 0.0f ? std::min(record.fade_percent, 100.0f) : 0.0f;
    writer.write_u32(static_cast<std::uint32_t>(std::lroundf(65536.0f * percent)));
  }
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
