// Tests of the smart-filter effects store: uuid uniqueness, re-keying, adoption, authored
// records and removal, and refusals that leave the store as it was.
#include "model/smart_filter_effects_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kestro {
namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The body takes bytes 8 to 48 of 64, so the record is valid as built and a refusal test has to
// spoil just one field.
SmartFilterEffectsRecord record(const std::string& uuid, const std::string& key = "FEid",
                                std::uint32_t version = 3) {
  SmartFilterEffectsRecord r;
  r.block_key = key;
  r.block_version = version;
  r.uuid = uuid;
  r.raw_uuid = uuid;
  r.version = 1;
  r.raw = std::make_shared<const std::vector<std::uint8_t>>(64, 7);
  r.body_offset = 8;
  r.body_length = 40;
  return r;
}

// Key and version are stored both here and in each record, so callers pass the same pair to both
// helpers. The block also starts with raw bytes and ordinal 4, which lets the tests see when raw
// bytes are dropped and when a block is newly made.
SmartFilterEffectsBlock effects_block(std::vector<SmartFilterEffectsRecord> records,
                              const std::string& key = "FEid", std::uint32_t version = 3) {
  SmartFilterEffectsBlock b;
  b.key = key;
  b.version = version;
  b.ordinal = 4;
  b.raw = std::make_shared<const std::vector<std::uint8_t>>(64, 7);
  b.records = std::move(records);
  return b;
}

// Block 0: a, b; block 1 ("FXid", version 2): c.
SmartFilterEffectsStore sample_store() {
  SmartFilterEffectsStore store;
  store.add_block(effects_block({record("a"), record("b")}));
  store.add_block(effects_block({record("c", "FXid", 2)}, "FXid", 2));
  return store;
}

// Lists the uuids in stored order, so one comparison checks both membership and position.
std::vector<std::string> uuids(const SmartFilterEffectsBlock& b) {
  std::vector<std::string> out;
  for (const SmartFilterEffectsRecord& r : b.records) out.push_back(r.uuid);
  return out;
}

// Uniqueness is judged over the whole store, not per block. Once a uuid is ambiguous, lookup,
// removal and cloning all refuse it, while other uuids keep working.
TEST(SmartFilterEffectsStore, UuidsAreAddressedOnlyWhileUnique) {
  SmartFilterEffectsStore store = sample_store();
  EXPECT_FALSE(store.empty());
  ASSERT_NE(store.find_unique("b"), nullptr);
  EXPECT_EQ(store.find_unique("b")->uuid, "b");
  EXPECT_TRUE(store.blocks[0].records[1].uuid_unique);
  EXPECT_EQ(store.find_unique(""), nullptr);
  EXPECT_EQ(store.find_unique("zz"), nullptr);

  // A block repeating a uuid of another block makes both ambiguous.
  store.add_block(effects_block({record("a")}));
  EXPECT_EQ(store.find_unique("a"), nullptr);
  EXPECT_FALSE(store.blocks[0].records[0].uuid_unique);
  EXPECT_FALSE(store.blocks[2].records[0].uuid_unique);
  // Only the repeated uuid loses its flag; b in the same block stays addressable.
  EXPECT_TRUE(store.blocks[0].records[1].uuid_unique);
  const SmartFilterEffectsStore before = store;
  EXPECT_FALSE(store.remove("a"));
  EXPECT_FALSE(store.clone_rekey("a", "new"));
  // Comparing whole stores shows that a refused call left no partial change behind.
  EXPECT_EQ(store, before);
}

TEST(SmartFilterEffectsStore, AnOpaqueBlockDisablesEveryUuidOperation) {
  SmartFilterEffectsStore store = sample_store();
  SmartFilterEffectsBlock opaque = effects_block({}, "FXid", 9);
  // The block lists no records, yet its presence means that no uuid can be shown to be unique in
  // the store.
  opaque.opaque = true;
  store.add_block(opaque);
  for (const auto& b : store.blocks) {
    for (const auto& r : b.records) EXPECT_FALSE(r.uuid_unique);
  }
  EXPECT_EQ(store.find_unique("a"), nullptr);
  const SmartFilterEffectsStore before = store;
  EXPECT_FALSE(store.clone_rekey("a", "new"));
  EXPECT_FALSE(store.adopt(record("x"), "new"));
  // Even a uuid that appears nowhere is refused, since the opaque block could already contain it.
  EXPECT_FALSE(store.upsert_authored(record("new")));
  EXPECT_FALSE(store.remove("a"));
  EXPECT_EQ(store, before);
}

TEST(SmartFilterEffectsStore, CloneRekeyCopiesAfterTheSource) {
  SmartFilterEffectsStore store = sample_store();
  // The copy goes directly after its source, not at the end of the block.
  ASSERT_TRUE(store.clone_rekey("a", "a2"));
  EXPECT_EQ(uuids(store.blocks[0]), (std::vector<std::string>{"a", "a2", "b"}));
  const SmartFilterEffectsRecord& copy = store.blocks[0].records[1];
  EXPECT_EQ(copy.raw_uuid, "a");  // the writer replaces the identifier in the body
  EXPECT_TRUE(copy.uuid_unique);
  EXPECT_TRUE(store.blocks[0].records[0].uuid_unique);
  // The block's raw bytes no longer match its records and are dropped, so they cannot be written
  // out in place of the new list. The untouched block keeps its own.
  EXPECT_FALSE(store.blocks[0].raw);
  EXPECT_TRUE(store.blocks[1].raw);
}

TEST(SmartFilterEffectsStore, RefusedChangesLeaveTheStoreAsItWas) {
  const std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();
  // Each case first prepares a sample store and then tries one change, which must return false.
  struct Case {
    const char* name;
    std::function<void(SmartFilterEffectsStore&)> prepare;
    std::function<bool(SmartFilterEffectsStore&)> change;
  };
  const auto none = [](SmartFilterEffectsStore&) {};
  // Wraps an edit so that it spoils the record of uuid a directly, without going through the
  // store's own operations.
  const auto body_of_a = [](std::function<void(SmartFilterEffectsRecord&)> edit) {
    return [edit](SmartFilterEffectsStore& s) { edit(s.blocks[0].records[0]); };
  };
  // The sample body starts at 8 in 64 bytes, so a length of 56 would just fit and 57 is one too
  // many. An offset of 64 leaves no bytes for the body.
  const Case cases[] = {
      {"rekey to a used uuid", none, [](auto& s) { return s.clone_rekey("a", "b"); }},
      {"rekey to itself", none, [](auto& s) { return s.clone_rekey("a", "a"); }},
      {"rekey an empty uuid", none, [](auto& s) { return s.clone_rekey("", "n"); }},
      {"rekey to an empty uuid", none, [](auto& s) { return s.clone_rekey("a", ""); }},
      {"rekey an absent uuid", none, [](auto& s) { return s.clone_rekey("zz", "n"); }},
      {"rekey without raw bytes", body_of_a([](auto& r) { r.raw.reset(); }),
       [](auto& s) { return s.clone_rekey("a", "n"); }},
      {"rekey with the body past the bytes", body_of_a([](auto& r) { r.body_offset = 64; }),
       [](auto& s) { return s.clone_rekey("a", "n"); }},
      {"rekey with a body too long", body_of_a([](auto& r) { r.body_length = 57; }),
       [](auto& s) { return s.clone_rekey("a", "n"); }},
      {"rekey without a raw uuid", body_of_a([](auto& r) { r.raw_uuid.clear(); }),
       [](auto& s) { return s.clone_rekey("a", "n"); }},
      {"adopt under a used uuid", none, [](auto& s) { return s.adopt(record("x"), "c"); }},
      {"adopt under an empty uuid", none, [](auto& s) { return s.adopt(record("x"), ""); }},
      {"adopt another key", none, [](auto& s) { return s.adopt(record("x", "lnk2"), "n"); }},
      {"adopt version 4", none, [](auto& s) { return s.adopt(record("x", "FEid", 4), "n"); }},
      {"adopt without raw bytes", none,
       [](auto& s) {
         SmartFilterEffectsRecord r = record("x");
         r.raw.reset();
         return s.adopt(r, "n");
       }},
      {"adopt beside an ambiguous uuid",
       [](auto& s) { s.add_block(effects_block({record("a")})); },
       [](auto& s) { return s.adopt(record("a"), "n"); }},
      {"upsert an empty uuid", none, [](auto& s) { return s.upsert_authored(record("")); }},
      {"upsert without a raw uuid", none,
       [](auto& s) {
         SmartFilterEffectsRecord r = record("n");
         // The raw uuid must not be empty, even though an accepted record has it overwritten with
         // the uuid.
         r.raw_uuid.clear();
         return s.upsert_authored(r);
       }},
      {"upsert an ambiguous uuid", [](auto& s) { s.add_block(effects_block({record("a")})); },
       [](auto& s) { return s.upsert_authored(record("a")); }},
      {"remove an absent uuid", none, [](auto& s) { return s.remove("zz"); }},
      {"remove an empty uuid", none, [](auto& s) { return s.remove(""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a fresh store, so no case depends on another.
    SmartFilterEffectsStore store = sample_store();
    c.prepare(store);
    // The snapshot is taken after the preparation, so only the refused change itself is compared.
    const SmartFilterEffectsStore before = store;
    EXPECT_FALSE(c.change(store));
    EXPECT_EQ(store, before);
  }

  SmartFilterEffectsStore to_end = sample_store();  // a body up to the end of the bytes
  // The largest length stands for everything from the offset to the end. Adding it to the offset 8
  // would wrap around, so it has to be recognised before any range check by addition.
  to_end.blocks[0].records[0].body_length = kToEnd;
  EXPECT_TRUE(to_end.clone_rekey("a", "n"));
  EXPECT_FALSE(SmartFilterEffectsStore().remove("a"));
}

TEST(SmartFilterEffectsStore, AdoptFindsItsBlockByKeyAndVersion) {
  SmartFilterEffectsStore store = sample_store();
  // Beside the record of the same uuid in a block of the same key and version.
  ASSERT_TRUE(store.adopt(record("a"), "a2"));
  EXPECT_EQ(uuids(store.blocks[0]), (std::vector<std::string>{"a", "a2", "b"}));
  // At the end of the first such block when no record shares the uuid.
  SmartFilterEffectsRecord foreign = record("q", "FXid", 2);
  // The flag differs from that of the block the record will join, which shows which of the two
  // wins.
  foreign.block_long_length = true;
  ASSERT_TRUE(store.adopt(foreign, "q2"));
  EXPECT_EQ(uuids(store.blocks[1]), (std::vector<std::string>{"c", "q2"}));
  EXPECT_FALSE(store.blocks[1].records[1].block_long_length);  // takes the block's flag
  // In a new block when none matches.
  ASSERT_TRUE(store.adopt(foreign, "q3"));
  // The record q3 still matched the second block by key and version, so the count stays at 2.
  ASSERT_EQ(store.blocks.size(), 2u);
  // The key exists in the store but not with version 1, and both must match, so this record needs
  // a new block.
  SmartFilterEffectsRecord other_version = record("v", "FEid", 1);
  other_version.block_long_length = true;
  ASSERT_TRUE(store.adopt(other_version, "v2"));
  ASSERT_EQ(store.blocks.size(), 3u);
  const SmartFilterEffectsBlock& fresh = store.blocks[2];
  EXPECT_EQ(fresh.key, "FEid");
  EXPECT_EQ(fresh.version, 1u);
  // A new block has no flag of its own yet and takes the one from the record.
  EXPECT_TRUE(fresh.long_length);
  // The block was not read from anywhere, so it has ordinal -1 and no raw bytes.
  EXPECT_EQ(fresh.ordinal, -1);
  EXPECT_FALSE(fresh.raw);
  EXPECT_EQ(uuids(fresh), (std::vector<std::string>{"v2"}));
  EXPECT_TRUE(fresh.records[0].uuid_unique);
}

TEST(SmartFilterEffectsStore, UpsertAuthoredInsertsOrReplaces) {
  SmartFilterEffectsStore empty;
  SmartFilterEffectsRecord authored = record("n");
  // An authored record's body already carries its own uuid, so the stale value gives way to it. A
  // cloned record instead keeps the raw uuid of its source.
  authored.raw_uuid = "stale";
  ASSERT_TRUE(empty.upsert_authored(authored));
  ASSERT_EQ(empty.blocks.size(), 1u);
  EXPECT_EQ(empty.blocks[0].key, "FEid");
  EXPECT_EQ(empty.blocks[0].version, 3u);
  EXPECT_FALSE(empty.blocks[0].long_length);
  EXPECT_EQ(empty.blocks[0].ordinal, -1);
  EXPECT_EQ(empty.blocks[0].records[0].raw_uuid, "n");
  EXPECT_TRUE(empty.blocks[0].records[0].uuid_unique);

  SmartFilterEffectsStore store = sample_store();
  // The uuid alone decides what is replaced: this record says FEid version 3, but the existing c
  // lives in the FXid version 2 block and stays there.
  SmartFilterEffectsRecord replacement = record("c", "FEid", 3);
  replacement.depth = 8;
  ASSERT_TRUE(store.upsert_authored(replacement));
  ASSERT_EQ(store.blocks[1].records.size(), 1u);
  const SmartFilterEffectsRecord& replaced = store.blocks[1].records[0];
  EXPECT_EQ(replaced.depth, 8u);
  EXPECT_EQ(replaced.block_key, "FXid");  // the block identity of the record it replaces
  EXPECT_EQ(replaced.block_version, 2u);
  // Only the block that changed loses its raw bytes.
  EXPECT_FALSE(store.blocks[1].raw);
  EXPECT_TRUE(store.blocks[0].raw);

  ASSERT_TRUE(store.upsert_authored(record("d")));  // appended to the first "FEid" v3 block
  EXPECT_EQ(uuids(store.blocks[0]), (std::vector<std::string>{"a", "b", "d"}));
}

TEST(SmartFilterEffectsStore, RemoveErasesTheRecordAndAnEmptiedBlock) {
  SmartFilterEffectsStore store = sample_store();
  ASSERT_TRUE(store.remove("a"));
  EXPECT_EQ(uuids(store.blocks[0]), (std::vector<std::string>{"b"}));
  EXPECT_FALSE(store.blocks[0].raw);
  // The uuid c is the only record of its block, so the block goes with it and just the first one
  // remains.
  ASSERT_TRUE(store.remove("c"));
  ASSERT_EQ(store.blocks.size(), 1u);
  ASSERT_TRUE(store.remove("b"));
  EXPECT_TRUE(store.empty());
}

}  // namespace
}  // namespace kestro
