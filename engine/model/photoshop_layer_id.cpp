// Photoshop layer ids in "lyid" blocks.
#include "model/photoshop_layer_id.h"

#include <algorithm>
#include <stdexcept>

namespace kestro {
namespace {

// Reads, writes and picks the layer ids kept in layers' preserved PSD blocks. Reading takes the
// first block that decodes to a non-zero id. Writing leaves a single such block, so the next read
// finds the new id. Picking walks the whole layer tree through the same read.
constexpr const char* kLayerIdKey = "lyid";

// "lyid" payload: the id as an unsigned 32-bit big-endian integer; 0 means no id.
std::optional<std::uint32_t> decode_layer_id(const UnknownPsdBlock& block) {
  if (block.key != kLayerIdKey || block.payload.size() != 4) return std::nullopt;
  // A payload of 00 00 01 02 gives 0x102, or 258. Each byte is widened first so that the shift by
  // 24 stays unsigned.
  const std::uint32_t id = std::uint32_t{block.payload[0]} << 24 |
                           std::uint32_t{block.payload[1]} << 16 |
                           std::uint32_t{block.payload[2]} << 8 | std::uint32_t{block.payload[3]};
  if (id == 0) return std::nullopt;
  return id;
}

void collect_ids(const std::vector<Layer>& layers, std::vector<std::uint32_t>& ids) {
  for (const Layer& layer : layers) {
    if (const auto id = photoshop_layer_id(layer)) ids.push_back(*id);
    collect_ids(layer.children(), ids);
  }
}

}  // namespace

std::optional<std::uint32_t> photoshop_layer_id(const Layer& layer) {
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (const auto id = decode_layer_id(block)) return id;
  }
  return std::nullopt;
}

void set_photoshop_layer_id(Layer& layer, std::uint32_t id) {
  if (id == 0) throw std::invalid_argument("Photoshop layer id 0 is reserved");
  std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
  const auto first = std::find_if(blocks.begin(), blocks.end(),
                                  [](const UnknownPsdBlock& b) { return b.key == kLayerIdKey; });
  UnknownPsdBlock replacement;
  std::size_t position = blocks.size();
  if (first != blocks.end()) {
    // Copied before the erase below, which invalidates `first`; the block's other fields carry
    // over this way.
    replacement = *first;
    position = static_cast<std::size_t>(first - blocks.begin());
  }
  std::erase_if(blocks, [](const UnknownPsdBlock& b) { return b.key == kLayerIdKey; });
  replacement.key = kLayerIdKey;
  replacement.payload = {std::uint8_t(id >> 24), std::uint8_t(id >> 16), std::uint8_t(id >> 8),
                         std::uint8_t(id)};
  // Only blocks at or after `position` were erased, so it still marks the same place among the
  // rest.
  position = std::min(position, blocks.size());
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(position), std::move(replacement));
}

std::uint32_t next_photoshop_layer_id(const std::vector<Layer>& layers) {
  std::vector<std::uint32_t> ids;
  collect_ids(layers, ids);
  if (ids.empty()) return 1;
  std::sort(ids.begin(), ids.end());
  if (ids.back() < 0xFFFFFFFFu) return ids.back() + 1;
  // Looks for the first gap in the sorted ids: with 1, 2, 2, 4, 0xFFFFFFFF the candidate rises to
  // 3, passes the repeated 2 unchanged and stops at 4, giving 3.
  std::uint32_t candidate = 1;
  for (std::uint32_t id : ids) {
    if (id > candidate) break;
    if (id == candidate) ++candidate;
  }
  return candidate == 0 ? 1 : candidate;
}

}  // namespace kestro
