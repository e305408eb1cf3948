// SmartFilterEffectsStore: the document's rendered smart-filter results ("FEid"/"FXid"
// blocks), one record per placed layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

struct SmartFilterEffectsMask {
  Rect bounds;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // shared between copies
};

struct SmartFilterEffectsRecord {
  std::string block_key = "FEid";
  std::uint32_t block_version = 3;
  bool block_long_length = false;
  std::string uuid;      // the placed-layer uuid the record belongs to
  std::string raw_uuid;  // the identifier at the start of the raw body
  std::uint32_t version = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> raw;  // payload of the block read
  std::uint64_t body_offset = 0;
  std::uint64_t body_length = 0;  // all ones: up to the end of `raw`
  Rect bounds;
  std::uint32_t depth = 0;
  std::uint32_t channel_count = 0;
  bool has_image = false;
  bool has_mask_section = false;
  bool mask_decoded = false;
  std::optional<SmartFilterEffectsMask> mask;
  bool fully_parsed = false;
  bool uuid_unique = false;
};

struct SmartFilterEffectsBlock {
  std::string key;  // "FEid" or "FXid"
  bool long_length = false;
  std::int64_t ordinal = -1;
  std::uint32_t version = 0;
  std::vector<SmartFilterEffectsRecord> records;
  // The payload as read; null once the block changed, so that it is encoded again.
  std::shared_ptr<const std::vector<std::uint8_t>> raw;
  // Could not be parsed: only `raw` remains, written back verbatim.
  bool opaque = false;
};

struct SmartFilterEffectsStore {
  std::vector<SmartFilterEffectsBlock> blocks;  // in the order added
};

}  // namespace kestro
