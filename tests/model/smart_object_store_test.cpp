// Tests of the smart-object store: where new sources go, lookups, removal and adoption,
// and which raw bytes survive each change.
#include "model/smart_object_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestro {
namespace {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

Bytes bytes(std::uint8_t value) { return std::make_shared<const std::vector<std::uint8_t>>(8, value); }

SmartObjectSource read_source(const std::string& uuid) {
  SmartObjectSource source;
  source.uuid = uuid;
  source.raw_record = bytes(1);
  source.created_in_memory = false;
  return source;
}

SmartObjectLinkBlock read_block(const std::string& key, std::vector<SmartObjectSource> sources,
                                bool unparsed = false) {
  SmartObjectLinkBlock block;
  block.key = key;
  block.ordinal = 3;
  block.sources = std::move(sources);
  block.raw_payload = bytes(2);
  block.unparsed = unparsed;
  return block;
}

TEST(SmartObjectStore, AddEmbeddedChoosesTheFirstParsedLnk2Block) {
  SmartObjectStore empty;
  EXPECT_TRUE(empty.empty());
  const Bytes data = bytes(9);
  SmartObjectSource& added = empty.add_embedded("id", "a.psd", "8BPS", data);
  ASSERT_EQ(empty.blocks.size(), 1u);
  EXPECT_EQ(empty.blocks[0].key, "lnk2");
  EXPECT_EQ(empty.blocks[0].ordinal, -1);
  EXPECT_EQ(added.kind, 0);
  EXPECT_EQ(added.file_creator, "8BIM");
  EXPECT_EQ(added.descriptor_version, 2);
  EXPECT_TRUE(added.created_in_memory);
  EXPECT_EQ(added.data, data);  // shared, not copied

  // An unparsed "lnk2" block is never chosen: it stays byte for byte.
  SmartObjectStore unparsed;
  unparsed.blocks.push_back(read_block("lnk2", {}, true));
  unparsed.add_embedded("id", "a", "8BPS", nullptr);
  ASSERT_EQ(unparsed.blocks.size(), 2u);
  EXPECT_TRUE(unparsed.blocks[0].raw_payload);
  EXPECT_TRUE(unparsed.blocks[0].sources.empty());
  EXPECT_EQ(unparsed.blocks[1].sources.size(), 1u);

  // Other keys are never chosen; the chosen block loses its payload, its items keep theirs.
  SmartObjectStore mixed;
  mixed.blocks.push_back(read_block("lnk3", {read_source("x")}));
  mixed.blocks.push_back(read_block("lnk2", {read_source("y")}));
  mixed.add_embedded("z", "z", "8BPS", nullptr);
  EXPECT_TRUE(mixed.blocks[0].raw_payload);
  EXPECT_FALSE(mixed.blocks[1].raw_payload);
  ASSERT_EQ(mixed.blocks[1].sources.size(), 2u);
  EXPECT_TRUE(mixed.blocks[1].sources[0].raw_record);
  EXPECT_EQ(mixed.blocks[1].sources[1].uuid, "z");
}

TEST(SmartObjectStore, FindAndRemoveTakeTheFirstExactMatch) {
  SmartObjectStore store;
  store.blocks.push_back(read_block("lnkD", {read_source("dup")}));
  store.blocks.push_back(read_block("lnk2", {read_source("a")}));
  store.add_embedded("dup", "second", "8BPS", nullptr);  // a repeated id is not refused
  EXPECT_EQ(store.find("dup")->file_name, "");  // the one in the earlier block
  EXPECT_EQ(store.find("A"), nullptr);

  const Bytes first_payload = store.blocks[0].raw_payload;
  EXPECT_FALSE(store.remove("absent"));
  EXPECT_EQ(store.blocks[0].raw_payload, first_payload);

  EXPECT_TRUE(store.remove("dup"));  // only the first one goes
  EXPECT_TRUE(store.blocks[0].sources.empty());
  EXPECT_FALSE(store.blocks[0].raw_payload);
  ASSERT_NE(store.find("dup"), nullptr);
  EXPECT_EQ(store.find("dup")->file_name, "second");
  store.find("dup")->locked = true;
  EXPECT_TRUE(std::as_const(store).find("dup")->locked);
}

TEST(SmartObjectStore, AdoptCopiesUnknownSourcesOnly) {
  SmartObjectStore store;
  store.blocks.push_back(read_block("lnk2", {read_source("a")}));
  const Bytes payload = store.blocks[0].raw_payload;
  store.adopt(read_source("a"));
  EXPECT_EQ(store.blocks[0].raw_payload, payload);  // a known id changes nothing at all
  EXPECT_EQ(store.blocks[0].sources.size(), 1u);

  SmartObjectSource foreign = read_source("b");
  store.adopt(foreign);
  ASSERT_EQ(store.blocks[0].sources.size(), 2u);
  EXPECT_EQ(store.blocks[0].sources[1].raw_record, foreign.raw_record);
  EXPECT_FALSE(store.blocks[0].sources[1].created_in_memory);
  EXPECT_FALSE(store.blocks[0].raw_payload);
}

}  // namespace
}  // namespace kestro
