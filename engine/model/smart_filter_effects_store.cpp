// The smart-filter effects store: uuid lookups, re-keying, adoption, authored records and
// removal, all refusing whenever a uuid is ambiguous or a block could not be parsed.
#include "model/smart_filter_effects_store.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kestro {
namespace {

// Keeps effect records, grouped in blocks, reachable and editable by uuid. Lookups scan all blocks
// and yield index positions, and a change goes ahead only once its checks have passed, so a
// refusal leaves the store as it was. One opaque block stops every lookup and edit, because
// uniqueness cannot be shown while its records are unknown. Each successful edit drops the raw
// bytes of the block it touched and then recomputes the uniqueness flags of the whole store.
constexpr std::uint64_t kToEndOfRaw = std::numeric_limits<std::uint64_t>::max();

// Indexes rather than pointers; they hold only until a block or record is inserted or erased
// before them.
struct RecordPosition {
  std::size_t block = 0;
  std::size_t record = 0;
};

bool any_opaque(const SmartFilterEffectsStore& store) {
  return std::any_of(store.blocks.begin(), store.blocks.end(),
                     [](const SmartFilterEffectsBlock& b) { return b.opaque; });
}

// The offset is tested first so that the subtraction cannot wrap, and the length is compared with
// what remains so that no sum can overflow. With 100 raw bytes and offset 40, lengths up to 60
// pass, as does kToEndOfRaw; offset 100 fails for any length.
bool has_usable_raw_body(const SmartFilterEffectsRecord& record) {
  if (!record.raw || record.body_offset >= record.raw->size()) return false;
  return record.body_length == kToEndOfRaw ||
         record.body_length <= record.raw->size() - record.body_offset;
}

std::vector<RecordPosition> records_with_uuid(const SmartFilterEffectsStore& store,
                                              std::string_view uuid) {
  std::vector<RecordPosition> found;
  for (std::size_t b = 0; b < store.blocks.size(); ++b) {
    const std::vector<SmartFilterEffectsRecord>& records = store.blocks[b].records;
    for (std::size_t r = 0; r < records.size(); ++r) {
      if (records[r].uuid == uuid) found.push_back({b, r});
    }
  }
  return found;
}

bool uuid_in_use(const SmartFilterEffectsStore& store, std::string_view uuid) {
  return !records_with_uuid(store, uuid).empty();
}

// Counts across all blocks, then writes the flags. The map's keys are views into the records' own
// uuids, so no uuid may change and no record may move between the two loops.
void recompute_uniqueness(SmartFilterEffectsStore& store) {
  const bool opaque = any_opaque(store);
  std::unordered_map<std::string_view, std::size_t> counts;
  if (!opaque) {
    for (const SmartFilterEffectsBlock& block : store.blocks) {
      for (const SmartFilterEffectsRecord& record : block.records) ++counts[record.uuid];
    }
  }
  for (SmartFilterEffectsBlock& block : store.blocks) {
    for (SmartFilterEffectsRecord& record : block.records) {
      // An empty uuid is never unique, even when a single record has it.
      record.uuid_unique = !opaque && !record.uuid.empty() && counts[record.uuid] == 1;
    }
  }
}

// Keeps the record's copy of the key, version and length form equal to those of the block it sits
// in.
void take_block_identity(SmartFilterEffectsRecord& record, const SmartFilterEffectsBlock& block) {
  record.block_key = block.key;
  record.block_version = block.version;
  record.block_long_length = block.long_length;
}

// A position equal to the record count appends. The block's raw bytes are dropped because they
// were kept for the list without this record.
void insert_record(SmartFilterEffectsBlock& block, std::size_t at,
                   SmartFilterEffectsRecord record) {
  block.records.insert(block.records.begin() + static_cast<std::ptrdiff_t>(at),
                       std::move(record));
  block.raw.reset();
}

}  // namespace

void SmartFilterEffectsStore::add_block(SmartFilterEffectsBlock block) {
  blocks.push_back(std::move(block));
  // The whole store is recounted because the new block may repeat a uuid of an older one, or be
  // opaque and so clear every flag.
  recompute_uniqueness(*this);
}

// The pointer leads into the block's record vector, so a later insertion or removal can leave it
// dangling.
const SmartFilterEffectsRecord* SmartFilterEffectsStore::find_unique(std::string_view uuid) const {
  if (uuid.empty() || blocks.empty() || any_opaque(*this)) return nullptr;
  const std::vector<RecordPosition> found = records_with_uuid(*this, uuid);
  if (found.size() != 1) return nullptr;
  return &blocks[found[0].block].records[found[0].record];
}

SmartFilterEffectsRecord* SmartFilterEffectsStore::find_unique(std::string_view uuid) {
  // Casting const away is valid because this overload runs on a store that is not const.
  return const_cast<SmartFilterEffectsRecord*>(std::as_const(*this).find_unique(uuid));
}

bool SmartFilterEffectsStore::clone_rekey(std::string_view old_uuid, std::string new_uuid) {
  if (old_uuid.empty() || new_uuid.empty() || blocks.empty() || any_opaque(*this)) return false;
  // This also refuses a new uuid equal to the old one.
  if (uuid_in_use(*this, new_uuid)) return false;
  const std::vector<RecordPosition> found = records_with_uuid(*this, old_uuid);
  if (found.size() != 1) return false;
  SmartFilterEffectsBlock& block = blocks[found[0].block];
  const SmartFilterEffectsRecord& source = block.records[found[0].record];
  // The copy keeps the source's bytes, so there must be a body to write and a known identifier to
  // replace in it.
  if (!has_usable_raw_body(source) || source.raw_uuid.empty()) return false;

  // Copied before the insertion, which may reallocate the vector that source refers into.
  SmartFilterEffectsRecord copy = source;
  copy.uuid = std::move(new_uuid);  // raw_uuid stays: the writer swaps the body's identifier
  copy.uuid_unique = true;
  insert_record(block, found[0].record + 1, std::move(copy));
  recompute_uniqueness(*this);
  return true;
}

bool SmartFilterEffectsStore::adopt(const SmartFilterEffectsRecord& record, std::string new_uuid) {
  if (new_uuid.empty() || uuid_in_use(*this, new_uuid)) return false;
  if (!has_usable_raw_body(record) || record.raw_uuid.empty() || any_opaque(*this)) return false;
  if (record.block_key != "FEid" && record.block_key != "FXid") return false;
  if (record.block_version < 1 || record.block_version > 3) return false;

  // The length form is not compared; take_block_identity later gives the copy that of the chosen
  // block.
  const auto matches_block = [&record](const SmartFilterEffectsBlock& block) {
    return !block.opaque && block.key == record.block_key && block.version == record.block_version;
  };
  std::optional<RecordPosition> sibling;
  std::optional<std::size_t> first_block;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (!matches_block(blocks[b])) continue;
    if (!first_block) first_block = b;
    const std::vector<SmartFilterEffectsRecord>& records = blocks[b].records;
    for (std::size_t r = 0; r < records.size(); ++r) {
      // Looks for the record's original uuid, not the new one: if this store already holds that
      // record, the copy goes right after it.
      if (records[r].uuid != record.uuid) continue;
      if (sibling) return false;  // ambiguous: refuse before changing anything
      sibling = RecordPosition{b, r};
    }
  }

  std::size_t target = 0;
  // Stays 0 for a block made below, which has no records yet.
  std::size_t at = 0;
  if (sibling) {
    target = sibling->block;
    at = sibling->record + 1;
  } else if (first_block) {
    target = *first_block;
    // Without a sibling, the copy goes to the end of the first matching block.
    at = blocks[target].records.size();
  } else {
    SmartFilterEffectsBlock block;
    block.key = record.block_key;
    block.long_length = record.block_long_length;
    block.ordinal = -1;
    block.version = record.block_version;
    blocks.push_back(std::move(block));
    target = blocks.size() - 1;
  }

  SmartFilterEffectsRecord copy = record;
  take_block_identity(copy, blocks[target]);
  copy.uuid = std::move(new_uuid);
  copy.uuid_unique = true;
  insert_record(blocks[target], at, std::move(copy));
  recompute_uniqueness(*this);
  return true;
}

bool SmartFilterEffectsStore::upsert_authored(SmartFilterEffectsRecord record) {
  if (record.uuid.empty() || !has_usable_raw_body(record) || record.raw_uuid.empty() ||
      any_opaque(*this)) {
    return false;
  }
  const std::vector<RecordPosition> found = records_with_uuid(*this, record.uuid);
  if (found.size() > 1) return false;

  // The body is taken to carry the record's own uuid, unlike in clone_rekey and adopt, where
  // raw_uuid keeps the old identifier. The incoming raw_uuid only has to be non-empty.
  record.raw_uuid = record.uuid;
  record.uuid_unique = true;
  if (found.size() == 1) {
    SmartFilterEffectsBlock& block = blocks[found[0].block];
    SmartFilterEffectsRecord& existing = block.records[found[0].record];
    // A replacement stays in its block and position, so it takes over the existing record's block
    // fields; they must be read before the assignment below overwrites them.
    record.block_key = existing.block_key;
    record.block_version = existing.block_version;
    record.block_long_length = existing.block_long_length;
    existing = std::move(record);
    block.raw.reset();
  } else {
    // New records join only a block with exactly this key, version and length form; otherwise one
    // is made at the end.
    const auto target = std::find_if(blocks.begin(), blocks.end(), [](const auto& block) {
      return !block.opaque && block.key == "FEid" && block.version == 3 && !block.long_length;
    });
    SmartFilterEffectsBlock* block = nullptr;
    if (target != blocks.end()) {
      block = &*target;
    } else {
      SmartFilterEffectsBlock fresh;
      fresh.key = "FEid";
      fresh.long_length = false;
      fresh.ordinal = -1;
      fresh.version = 3;
      blocks.push_back(std::move(fresh));
      // Taken after push_back, which may have moved the blocks.
      block = &blocks.back();
    }
    take_block_identity(record, *block);
    insert_record(*block, block->records.size(), std::move(record));
  }
  recompute_uniqueness(*this);
  return true;
}

bool SmartFilterEffectsStore::remove(std::string_view uuid) {
  if (uuid.empty() || blocks.empty() || any_opaque(*this)) return false;
  const std::vector<RecordPosition> found = records_with_uuid(*this, uuid);
  if (found.size() != 1) return false;
  SmartFilterEffectsBlock& block = blocks[found[0].block];
  block.records.erase(block.records.begin() + static_cast<std::ptrdiff_t>(found[0].record));
  block.raw.reset();
  if (block.records.empty()) {
    // A block left without records goes too. The reference to it is no longer valid after this, so
    // nothing below may use it.
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(found[0].block));
  }
  recompute_uniqueness(*this);
  return true;
}

}  // namespace kestro
