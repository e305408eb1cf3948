// The private compound-vector resource 4211 (which groups stand for compound vector and
// open-path-stroke layers), and the document copy a layered save writes: compound and
// open-path-stroke layers expanded into groups, and fresh Photoshop layer ids for the layers
// that 4211 and 4212 name.
#include <algorithm>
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
#include "vector/compound_vector_groups.h"
#include "vector/open_path_strokes.h"
#include "vector/vector_compound.h"

namespace kestro::psd {

namespace {

// Ties records to layers through Photoshop layer ids, in both directions. For a save,
// prepare_compound_vector_psd has to come first: it gives the layers that records will name an id
// no other layer carries, and compound_vector_resource then only serialises records gathered from
// that document. On loading, apply_compound_vector_resource looks the ids up again and sets the
// kind of the groups it finds. The id is the sole link between record and layer, so a shared id
// cannot be resolved.
constexpr std::uint32_t kMaxRecords = 32767;

// A sweeping shadow is stored in 4212 under its layer's id, so prepare_compound_vector_psd lists
// such layers beside the compound groups.
bool has_sweeping_shadow(const Layer& layer) {
  const auto& shadows = layer.layer_style().drop_shadows;
  return std::any_of(shadows.begin(), shadows.end(),
                     [](const LayerDropShadow& shadow) { return shadow.sweep; });
}

}  // namespace

// 4211:
//   0  "KstV"   4  u16 version 1   6  u16 0   8  u32 record count n (<= 32767)
//   12 n x (u32 Photoshop layer id, not 0; u32 group kind 1 to 3)
void apply_compound_vector_resource(Document& document, std::span<const std::uint8_t> payload) {
  if (payload.size() < 12) return;
  BigEndianReader reader(payload);
  if (key_string(read_signature(reader)) != "KstV" || reader.read_u16() != 1 ||
      reader.read_u16() != 0) {
    return;
  }
  const std::uint32_t count = reader.read_u32();
  // The body must fit the count exactly: two records need 16 bytes after the 12-byte header, and a
  // single byte more or less refuses the resource.
  if (count > kMaxRecords || reader.remaining() != std::uint64_t{count} * 8) return;
  std::map<std::uint32_t, std::uint32_t> kinds;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = reader.read_u32();
    const std::uint32_t kind = reader.read_u32();
    // The document is still untouched here, so one bad or repeated record drops the whole resource
    // without leaving it half applied. The range test also keeps the later cast to
    // CompoundVectorGroupKind within its known values.
    if (id == 0 || kind < 1 || kind > 3 || !kinds.emplace(id, kind).second) return;
  }
  std::map<std::uint32_t, std::vector<std::vector<std::size_t>>> carriers;
  std::vector<std::size_t> path;
  walk_layers_with_path(document.layers(), path, [&](const Layer& layer, const std::vector<std::size_t>& at) {
    const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
    if (id && kinds.count(*id) != 0) carriers[*id].push_back(at);
  });
  for (const auto& [id, kind] : kinds) {
    const auto found = carriers.find(id);
    // When two layers share an id, nothing tells which one the record meant, so it is skipped, as
    // is a record whose layer is gone. The other records still apply.
    if (found == carriers.end() || found->second.size() != 1) continue;
    Layer& layer = layer_at_path(document, found->second.front());
    if (layer.kind() != LayerKind::group ||
        compound_vector_group_kind(layer) != CompoundVectorGroupKind::ordinary) {
      continue;
    }
    set_compound_vector_group_kind(layer, static_cast<CompoundVectorGroupKind>(kind));
  }
}

std::vector<std::uint8_t> compound_vector_resource(std::span<const CompoundVectorRecord> records) {
  BigEndianWriter writer;
  write_signature(writer, {'K', 's', 't', 'V'});
  writer.write_u16(1);
  writer.write_u16(0);
  writer.write_u32(checked_u32(records.size(), "compound vector group count"));
  for (const CompoundVectorRecord& record : records) {
    writer.write_u32(record.layer_id);
    writer.write_u32(record.kind);
  }
  return std::move(writer.bytes());
}

// Returns nothing when the document can be written as it stands. Strokes are looked for in the
// result of the compound expansion, so both expansions end up in one copy.
std::optional<Document> prepare_compound_vector_psd(const Document& document) {
  std::optional<Document> copy;
  if (document_has_compound_vectors(document)) copy = expand_compound_vectors(document, true);
  if (document_has_open_path_strokes(copy ? *copy : document)) {
    copy = expand_open_path_strokes(copy ? *copy : document);
  }
  const Document& working = copy ? *copy : document;

  std::map<std::uint32_t, std::size_t> carried;
  std::vector<std::vector<std::size_t>> listed;
  std::vector<std::optional<std::uint32_t>> listed_ids;
  std::vector<std::size_t> path;
  walk_layers_with_path(working.layers(), path, [&](const Layer& layer, const std::vector<std::size_t>& at) {
    const std::optional<std::uint32_t> id = photoshop_layer_id(layer);
    // Ids are counted over the whole tree, not just the listed layers, because a clash with an
    // unlisted layer is as ambiguous as one between two listed ones.
    if (id) ++carried[*id];
    if (compound_vector_group_kind(layer) != CompoundVectorGroupKind::ordinary ||
        has_sweeping_shadow(layer)) {
      listed.push_back(at);
      listed_ids.push_back(id);
    }
  });
  std::vector<std::size_t> queue;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (!listed_ids[i] || carried[*listed_ids[i]] != 1) queue.push_back(i);
  }
  if (queue.empty()) return copy;
  // A copy made this late has the same tree as the document just walked, so the recorded paths
  // still lead to the same layers.
  if (!copy) copy = document;
  // With ids 1, 2, 2 and 3, where both layers numbered 2 are listed, they receive 4 and 5. The
  // counter is 64 bits wide so that it can pass 0xFFFFFFFF and end the search instead of wrapping
  // to 0.
  std::uint64_t candidate = 1;
  for (const std::size_t i : queue) {
    while (candidate <= 0xFFFFFFFFULL && carried.count(static_cast<std::uint32_t>(candidate)) != 0) {
      ++candidate;
    }
    if (candidate > 0xFFFFFFFFULL) {
      throw std::runtime_error("No available Photoshop layer identifiers");
    }
    set_photoshop_layer_id(layer_at_path(*copy, listed[i]), static_cast<std::uint32_t>(candidate));
    ++candidate;
  }
  return copy;
}

}  // namespace kestro::psd
