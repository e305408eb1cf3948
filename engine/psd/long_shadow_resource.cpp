// The private long-shadow resource 4212, and the fresh layer ids its layers need.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "model/document.h"
#include "model/photoshop_layer_id.h"
#include "psd/big_endian_reader.h"
#include "psd/big_endian_writer.h"
#include "psd/detail/private_resource_payloads.h"
#include "psd/private_resources.h"
#include "psd/sections.h"

namespace kestro::psd {

namespace {

// Stores the sweep flag and fade of drop shadows in a resource that names layers by id, and puts
// them back after reading. long_shadow_resource writes the records; apply_long_shadow_resource
// checks the whole payload before it changes the document. Since it skips an id that is not found
// on exactly one layer, prepare_compound_vector_psd first gives sweeping layers unique ids. When
// that returns a copy, the records must be built from the ids in the copy, not from those in the
// source document.
constexpr std::uint32_t kMaxRecords = 32767;
constexpr std::uint32_t kMaxFade = 0x00640000;  // 100 % in 16.16

// The fields stand in stored order, 12 bytes a record; the reading code initialises them in this
// order.
struct StoredRecord {
  std::uint32_t layer_id;
  std::uint16_t shadow_index;
  std::uint16_t sweep;
  std::uint32_t fade;
};

// Pre-order walk: each layer, then its children, bottom of each list first.
template <typename Visit>
void walk_layers(const std::vector<Layer>& layers, std::vector<std::size_t>& path, Visit&& visit) {
  // The path holds one index per level and is restored after each layer. A visitor that wants to
  // keep it must copy it.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    path.push_back(i);
    visit(layers[i], path);
    walk_layers(layers[i].children(), path, visit);
    path.pop_back();
  }
}

// Needs a path of at least one index. Paths hold indices, not pointers, so one taken from a
// document also fits its copy while the layer tree is unchanged.
Layer& layer_at(Document& document, const std::vector<std::size_t>& path) {
  Layer* layer = &document.layers()[path[0]];
  for (std::size_t i = 1; i < path.size(); ++i) {
    layer = &layer->children()[path[i]];
  }
  return *layer;
}

bool has_sweeping_shadow(const Layer& layer) {
  const auto& shadows = layer.layer_style().drop_shadows;
  return std::any_of(shadows.begin(), shadows.end(),
                     [](const LayerDropShadow& shadow) { return shadow.sweep; });
}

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
  // The size must match exactly: a count of 2 needs 24 bytes after the header, and trailing bytes
  // reject the resource.
  if (count > kMaxRecords || reader.remaining() != std::uint64_t{count} * 12) {
    return;
  }
  // Records are gathered first, so a bad one further on returns before any layer has been touched.
  std::map<std::uint32_t, std::vector<StoredRecord>> by_layer;
  std::set<std::pair<std::uint32_t, std::uint16_t>> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Braces guarantee that the reads run left to right; as ordinary function arguments their
    // order would be unspecified.
    StoredRecord record{reader.read_u32(), reader.read_u16(), reader.read_u16(), reader.read_u32()};
    // One invalid record, or a second one for the same layer and shadow, discards the whole
    // resource.
    if (record.layer_id == 0 || record.sweep > 1 || record.fade > kMaxFade ||
        !seen.insert({record.layer_id, record.shadow_index}).second) {
      return;
    }
    by_layer[record.layer_id].push_back(record);
  }
  std::map<std::uint32_t, std::vector<std::vector<std::size_t>>> carriers;
  std::vector<std::size_t> path;
  walk_layers(document.layers(), path, [&](const Layer& layer, const std::vector<std::size_t>& at) {
    const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
    if (id && by_layer.count(*id) != 0) {
      carriers[*id].push_back(at);
    }
  });
  for (const auto& [id, records] : by_layer) {
    const auto found = carriers.find(id);
    // An id missing from the document, or carried by several layers, does not identify a target.
    // Only its records are skipped; other layers still get theirs.
    if (found == carriers.end() || found->second.size() != 1) {
      continue;
    }
    LayerStyle& style = layer_at(document, found->second.front()).layer_style();
    for (const StoredRecord& record : records) {
      // The style may have fewer shadows than when the record was written; an index past the end
      // is ignored.
      if (record.shadow_index < style.drop_shadows.size()) {
        LayerDropShadow& shadow = style.drop_shadows[record.shadow_index];
        shadow.sweep = record.sweep != 0;
        // 16.16 fixed point to percent: 0x00320000 is 3,276,800, and divided by 65536 gives 50.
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
    // Each record passed in is written as sweeping; there is no input for a cleared flag.
    writer.write_u16(1);
    // Negative and NaN fades become 0. The upper clamp makes 100 the largest, stored as 6,553,600,
    // which equals kMaxFade and so still passes on reading.
    const float percent = record.fade_percent > 0.0f ? std::min(record.fade_percent, 100.0f) : 0.0f;
    writer.write_u32(static_cast<std::uint32_t>(std::lroundf(65536.0f * percent)));
  }
  return std::move(writer.bytes());
}

// Compound vector groups and open-path strokes join this preparation once the vector code
// exists; until then no layer can be such a group, so only the layers with sweeping drop
// shadows (named by 4212) are listed.
std::optional<Document> prepare_compound_vector_psd(const Document& document) {
  // Counts ids over all layers, not just the listed ones, so a sweeping layer that shares its id
  // with a plain layer is noticed too.
  std::map<std::uint32_t, std::size_t> carried;
  std::vector<std::vector<std::size_t>> listed;
  std::vector<std::optional<std::uint32_t>> listed_ids;
  std::vector<std::size_t> path;
  walk_layers(document.layers(), path, [&](const Layer& layer, const std::vector<std::size_t>& at) {
    const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
    if (id) {
      ++carried[*id];
    }
    if (has_sweeping_shadow(layer)) {
      listed.push_back(at);
      listed_ids.push_back(id);
    }
  });
  std::vector<std::size_t> queue;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // Layers without an id or with a shared one need a new id. If two sweeping layers both carry
    // 7, both are queued and neither keeps it.
    if (!listed_ids[i] || carried[*listed_ids[i]] != 1) {
      queue.push_back(i);
    }
  }
  // No copy is made when the ids are already usable; the caller goes on with its own document.
  if (queue.empty()) {
    return std::nullopt;
  }
  Document copy = document;
  // Starts at 1 because 0 is rejected on reading. The 64-bit type lets the value pass 0xFFFFFFFF
  // without wrapping, which the range check relies on.
  std::uint64_t candidate = 1;
  for (const std::size_t i : queue) {
    // Takes the lowest unused id: with 1, 2 and 4 carried, the first queued layer gets 3 and the
    // next 5.
    while (candidate <= 0xFFFFFFFFULL && carried.count(static_cast<std::uint32_t>(candidate)) != 0) {
      ++candidate;
    }
    if (candidate > 0xFFFFFFFFULL) {
      throw std::runtime_error("No available Photoshop layer identifiers");
    }
    const auto id = static_cast<std::uint32_t>(candidate);
    set_photoshop_layer_id(layer_at(copy, listed[i]), id);
    // New ids are not added to `carried`, so this step is what keeps two queued layers from
    // getting the same one.
    ++candidate;
  }
  return copy;
}

}  // namespace kestro::psd
