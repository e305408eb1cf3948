// SmartFilterEffectsStore: the document's rendered smart-filter results ("FEid"/"FXid"
// blocks), one record per placed layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

struct SmartFilterEffectsMask {
  Rect bounds;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // shared between copies

  friend bool operator==(const SmartFilterEffectsMask&, const SmartFilterEffectsMask&) = default;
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
  // `uuid` is not empty and occurs exactly once in the store; kept by the store.
  bool uuid_unique = false;

  friend bool operator==(const SmartFilterEffectsRecord&,
                         const SmartFilterEffectsRecord&) = default;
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

  friend bool operator==(const SmartFilterEffectsBlock&, const SmartFilterEffectsBlock&) = default;
};

// A record is addressed by uuid only while that uuid occurs exactly once in the whole store
// and no block is opaque: any doubt makes a lookup or change fail rather than guess. The
// operations never throw (apart from allocation failures); a false result leaves the store
// unchanged. Every change ends by recomputing the records' `uuid_unique` flags.
struct SmartFilterEffectsStore {
  std::vector<SmartFilterEffectsBlock> blocks;  // in the order added

  bool empty() const { return blocks.empty(); }
  // Appends the block unchecked (the reader's road).
  void add_block(SmartFilterEffectsBlock block);
  // The only record with this uuid; null for an empty uuid, an opaque block anywhere, no
  // match or several matches.
  const SmartFilterEffectsRecord* find_unique(std::string_view uuid) const;
  SmartFilterEffectsRecord* find_unique(std::string_view uuid);
  // Copies the record of `old_uuid` under `new_uuid`, directly after it in its block (for a
  // duplicated smart-object layer). The copy keeps the old `raw_uuid`, so the writer
  // replaces the identifier in its body.
  bool clone_rekey(std::string_view old_uuid, std::string new_uuid);
  // Takes a record from another store under `new_uuid`, into a block of its key and
  // version (a new block when there is none).
  bool adopt(const SmartFilterEffectsRecord& record, std::string new_uuid);
  // Inserts a record the engine wrote itself, or replaces the record of its uuid.
  bool upsert_authored(SmartFilterEffectsRecord record);
  // Erases the only record of the uuid; a block left without records goes too.
  bool remove(std::string_view uuid);

  friend bool operator==(const SmartFilterEffectsStore&, const SmartFilterEffectsStore&) = default;
};

}  // namespace kestro
