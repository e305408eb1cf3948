// Tests of reading and writing 'FEid'/'FXid' blocks: versions, record walking and padding,
// record parsing and masks, uniqueness, verbatim write-back and re-keying.
#include "psd/smart_objects/filter_effects_block.h"

#include <gtest/gtest.h>

#include "psd/corpus_files.h"
#include "psd/smart_objects/filter_effects_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::concat;
using test::error_of;
using test::u16be;
using test::u32be;
using test::u64be;

// Payloads assembled byte by byte are parsed into blocks, checked, and serialized again for
// comparison with the input. A parsed block either is opaque, with no records and only its raw
// payload to write back, or holds records that each keep their own raw body. Tests reset the
// block's raw payload to make the serializer rebuild it from those bodies, which is also how a
// changed record id reaches the output. The last test runs the same round trip over blocks taken
// from the corpus files.
SmartFilterEffectsBlock parse(const Bytes& payload, std::string_view key = "FEid") {
  return parse_filter_effects_block(key, payload, false, 3);
}

TEST(FilterEffectsBlock, VersionsAndOpaquePayloadsWriteBackVerbatim) {
  const SmartFilterEffectsBlock empty = parse(u32be(1));
  EXPECT_FALSE(empty.opaque);
  EXPECT_EQ(empty.version, 1U);
  EXPECT_TRUE(empty.records.empty());
  // Three ways to become opaque: version 4, a payload too short for the four-byte version, and a
  // record length of 100 with only 8 bytes behind it.
  for (const Bytes& payload : {u32be(4), Bytes{0, 0, 1}, concat({u32be(1), u64be(100), Bytes(8, 0)})}) {
    const SmartFilterEffectsBlock block = parse(payload);
    EXPECT_TRUE(block.opaque);
    EXPECT_TRUE(block.records.empty());
    EXPECT_EQ(serialize_filter_effects_block(block), payload);
  }
  // The same payload parses under "FEid", so here the key alone makes the block opaque.
  EXPECT_TRUE(parse(u32be(1), "Abcd").opaque);
  SmartFilterEffectsBlock edited = parse(u32be(4));
  // An opaque block has no records to rebuild from, so losing its raw payload leaves nothing to
  // write and the serializer throws.
  edited.raw.reset();
  EXPECT_EQ(error_of([&] { serialize_filter_effects_block(edited); }),
            "PSD filter-effects block cannot be regenerated");
}

TEST(FilterEffectsBlock, RecordPaddingIsDecidedByWhatFollows) {
  const Bytes body = test::record_body("a");  // 2 bytes short of a multiple of 4 at its end
  // The 12 counts the 4-byte version and the 8-byte record length. The body takes 58 bytes, so the
  // record ends at 70 and two bytes of padding reach 72.
  ASSERT_EQ((12 + body.size()) % 4, 2U);
  struct Case {
    const char* name;
    Bytes payload;
    std::size_t records;  // 0 with opaque
    bool opaque;
  };
  const Bytes framed = concat({u32be(1), u64be(body.size()), body});
  // Both layouts of a second record are accepted, directly after the first or after two zero
  // bytes. Padding that is not zero, or one zero byte too many, makes the whole block opaque
  // instead of dropping just the tail.
  const Case cases[] = {
      {"padding ends the payload", concat({framed, Bytes{0, 0}}), 1, false},
      {"padding then a record", concat({framed, Bytes{0, 0}, u64be(body.size()), body}), 2, false},
      {"non-zero padding", concat({framed, Bytes{1, 2}}), 0, true},
      {"three zero bytes", concat({framed, Bytes{0, 0, 0}}), 0, true},
      {"unpadded next record", concat({framed, u64be(body.size()), body, Bytes{0, 0}}), 2, false},
  };
  for (const Case& c : cases) {
    const SmartFilterEffectsBlock block = parse(c.payload);
    EXPECT_EQ(block.opaque, c.opaque) << c.name;
    EXPECT_EQ(block.records.size(), c.records) << c.name;
  }
  // With the id "abc" the body is 60 bytes and the payload ends at 72, already aligned. One to
  // three further zero bytes are tolerated, while four to seven are too many for padding and too
  // few for another 8-byte length.
  const Bytes aligned = test::block_payload({test::record_body("abc")});
  for (std::size_t extra = 1; extra <= 7; ++extra) {
    EXPECT_EQ(parse(concat({aligned, Bytes(extra, 0)})).opaque, extra >= 4) << extra;
  }
}

TEST(FilterEffectsBlock, RecordsParseMasksAndUniqueness) {
  // Compression 1 is PackBits: a row length of 2, then 0xFF, which repeats the next byte twice, so
  // the row decodes to 7, 7.
  const Bytes packed_mask_data = concat({u16be(1), u32be(2), Bytes{0xFF, 7}});
  const Bytes packed_mask = concat({Bytes{1}, test::rect_bytes(0, 0, 1, 2), u64be(packed_mask_data.size()), packed_mask_data});
  // The row length is now 3, and the two pixels are complete before the last byte is used. The
  // mask section is still found, but the mask does not count as decoded.
  const Bytes extra_byte_data = concat({u16be(1), u32be(3), Bytes{0xFF, 7, 0}});
  const Bytes extra_byte_mask = concat({Bytes{1}, test::rect_bytes(0, 0, 1, 2), u64be(extra_byte_data.size()), extra_byte_data});
  const Bytes wide_mask = concat({Bytes{1}, test::rect_bytes(0, 0, 1, 300001), u64be(3), u16be(0), Bytes{1}});
  // The 65-channel record is longer than 255 bytes; first, so that no 1-byte padding stands
  // before its length (which would make the layout ambiguous).
  const SmartFilterEffectsBlock block = parse(test::block_payload({
      test::record_body("u5", 1, 8, 65),
      test::record_body("u1", 1, 8, 3, test::raw_mask_section(5, 6)),
      test::record_body("u2", 1, 8, 3, packed_mask),
      test::record_body("u3", 2),
      test::record_body("u4", 1, 16),
      test::record_body("u6", 1, 8, 3, extra_byte_mask),
      test::record_body("u7", 1, 8, 3, wide_mask),
      test::record_body("u1"),
      test::record_body(""),
      Bytes{9, 'x'},
  }));
  ASSERT_FALSE(block.opaque);
  ASSERT_EQ(block.records.size(), 10U);
  // Records keep payload order, so "u5" is r[0], "u6" is r[5], the second "u1" is r[7] and the
  // broken body is r[9].
  const auto& r = block.records;
  EXPECT_FALSE(r[0].fully_parsed);
  EXPECT_TRUE(r[1].fully_parsed);
  ASSERT_TRUE(r[1].mask.has_value());
  EXPECT_EQ(*r[1].mask->pixels, (Bytes{5, 6}));
  // The bytes hold top, left, bottom, right as 0, 0, 1, 2, whereas Rect takes x, y, width, height.
  EXPECT_EQ(r[1].bounds, (Rect{0, 0, 2, 1}));
  EXPECT_TRUE(r[2].fully_parsed);
  EXPECT_EQ(*r[2].mask->pixels, (Bytes{7, 7}));
  // In turn: version 2, 16-bit depth, the surplus mask byte, the 300001-wide mask, and an id
  // length of 9 with one byte following. Each stays in the block as a record that is not fully
  // parsed.
  for (std::size_t i : {3, 4, 5, 6, 9}) {
    EXPECT_FALSE(r[i].fully_parsed) << i;
  }
  EXPECT_TRUE(r[4].has_image);
  EXPECT_TRUE(r[5].has_mask_section);
  EXPECT_FALSE(r[5].mask_decoded);
  EXPECT_TRUE(r[7].fully_parsed);
  // A repeated id costs every record that carries it its uniqueness, the first as well as the
  // later one.
  EXPECT_FALSE(r[1].uuid_unique);
  EXPECT_FALSE(r[7].uuid_unique);
  EXPECT_TRUE(r[2].uuid_unique);
  EXPECT_FALSE(r[8].uuid_unique);
  EXPECT_TRUE(r[9].uuid.empty());
  // The body of a record in an unhandled version is kept whole, so it can be written back
  // unchanged.
  const auto raw_body = raw_filter_effects_record_body(r[3]);
  EXPECT_EQ(Bytes(raw_body.begin(), raw_body.end()), test::record_body("u3", 2));
}

TEST(FilterEffectsBlock, RegeneratesFromRecordsAndRekeys) {
  const Bytes payload = test::block_payload({test::record_body("a"), test::record_body("u2")});
  SmartFilterEffectsBlock block = parse(payload);
  EXPECT_EQ(serialize_filter_effects_block(block), payload);
  block.raw.reset();
  EXPECT_EQ(serialize_filter_effects_block(block), payload);
  // Only uuid changes; raw_uuid still holds "a", the id stored in the raw body. The serializer
  // swaps the id, and the longer body gets a new length and new padding.
  block.records[0].uuid = "bb";
  const Bytes rekeyed = serialize_filter_effects_block(block);
  EXPECT_EQ(rekeyed, test::block_payload({test::record_body("bb"), test::record_body("u2")}));

  SmartFilterEffectsRecord wrong_length = block.records[0];
  // raw_uuid must agree with the raw body before the id can be replaced. "zz" fails on its length
  // against the stored one-byte id, while "b" below has the right length but the wrong byte and
  // gives a different error.
  wrong_length.raw_uuid = "zz";
  block.records[0] = wrong_length;
  EXPECT_EQ(error_of([&] { serialize_filter_effects_block(block); }),
            "PSD filter-effects record cannot be rekeyed safely");
  block.records[0].raw_uuid = "b";
  EXPECT_EQ(error_of([&] { serialize_filter_effects_block(block); }),
            "PSD filter-effects record id does not match its raw body");
  block.records[0].raw.reset();
  EXPECT_EQ(error_of([&] { serialize_filter_effects_block(block); }), "PSD filter-effects record has no raw body");
}

TEST(FilterEffectsBlock, CorpusBlocksWriteBackByteForByte) {
  std::size_t blocks = 0;
  for (const auto& path : test::corpus_files()) {
    for (const test::CorpusBlock& corpus : test::tagged_blocks(test::load_file(path))) {
      if (corpus.layer_level || (corpus.key != "FEid" && corpus.key != "FXid")) {
        continue;
      }
      SmartFilterEffectsBlock block = parse(corpus.payload, corpus.key);
      EXPECT_EQ(serialize_filter_effects_block(block), corpus.payload) << path;
      // Opaque blocks are left out because they cannot be rebuilt without their raw payload.
      if (!block.opaque) {
        block.raw.reset();
        EXPECT_EQ(serialize_filter_effects_block(block), corpus.payload) << path;
      }
      ++blocks;
    }
  }
  // Without this the test would pass when the corpus yields no such block at all.
  EXPECT_GT(blocks, 0U);
}

}  // namespace
}  // namespace kestro::psd
