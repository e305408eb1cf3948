// Tests of pattern blocks: write -> parse round trips, the reader's colour modes, depths and
// plane rectangles, skipped and damaged records, the memory budget, id listing and the corpus.
#include "psd/layer_styles/pattern_blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "psd/codec/descriptor_writer.h"
#include "psd/codec/packbits.h"
#include "psd/corpus_cmyk_profile.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/test_bytes.h"

// Cases name only the fields they change with designated initializers; GCC 12 would warn
// about every field left to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestro::psd {
namespace {

using namespace test;

// Array after its flag: length, u32 depth, rectangle, u16 depth, compression, data.
struct Array {
  std::int32_t top = 0, left = 0, bottom = 1, right = 1;
  // The two depths are separate fields so that a case can make just one of them unsupported; the
  // reader rejects the array if either is wrong.
  std::uint32_t depth = 8;
  std::uint16_t depth16 = 8;
  std::uint8_t compression = 0;
  Bytes data;
};

// The length counts the 23 fixed bytes (4 + 16 + 2 + 1) plus the data, but neither the flag nor
// itself. `data` is not checked against the rectangle, so cases can supply too little.
Bytes array_bytes(const Array& a) {
  const Bytes body = concat({u32be(a.depth), u32be(std::uint32_t(a.top)),
                             u32be(std::uint32_t(a.left)), u32be(std::uint32_t(a.bottom)),
                             u32be(std::uint32_t(a.right)), u16be(a.depth16),
                             Bytes{a.compression}, a.data});
  return concat({u32be(1), u32be(std::uint32_t(body.size())), body});
}

struct Record {
  std::uint32_t version = 1;
  std::uint32_t mode = 3;
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  std::string name = "P";
  std::string id = "id";
  Bytes colour_table;
  // Declared count only. `arrays` may hold fewer planes, or go past it: number `channels` is a
  // mask array and `channels` + 1 is transparency.
  std::uint32_t channels = 3;
  std::map<std::uint32_t, Array> arrays;  // by array number; the others are absent
};

Bytes record_bytes(const Record& r) {
  Bytes arrays;
  // The list stops after the highest array present, so the reader must accept a list that ends
  // before all declared channels. With no arrays, not even a flag is written.
  const std::uint32_t last = r.arrays.empty() ? 0 : r.arrays.rbegin()->first;
  for (std::uint32_t n = 0; n <= last && !r.arrays.empty(); ++n) {
    const auto it = r.arrays.find(n);
    // A gap in the numbering becomes a lone zero flag, which keeps later arrays at their own
    // number.
    arrays = concat({arrays, it == r.arrays.end() ? u32be(0) : array_bytes(it->second)});
  }
  const Bytes list = concat({u32be(0), u32be(0), u32be(r.height), u32be(r.width),
                             u32be(r.channels), arrays});
  BigEndianWriter name;
  write_descriptor_unicode_string(name, r.name);
  // The id is preceded by a single length byte, so ids built here must stay within 255 bytes.
  const Bytes body = concat({u32be(r.version), u32be(r.mode), u16be(r.height), u16be(r.width),
                             name.bytes(), Bytes{std::uint8_t(r.id.size())}, bytes_of(r.id),
                             r.colour_table, u32be(3), u32be(std::uint32_t(list.size())), list});
  Bytes out = concat({u32be(std::uint32_t(body.size())), body});
  // Padding is not counted in the record length. A body of 29 bytes gets 3 zeros; the outer % 4
  // turns a would-be 4 into 0 when the body is already aligned.
  out.resize(out.size() + (4 - body.size() % 4) % 4, 0);
  return out;
}

// Flattens a tile row by row, so pixel (x, y) lands at y * width + x. It reads four bytes per
// pixel, so the tile must be RGBA.
std::vector<std::array<std::uint8_t, 4>> pixels_of(const PixelBuffer& tile) {
  std::vector<std::array<std::uint8_t, 4>> out;
  for (int y = 0; y < tile.height(); ++y) {
    for (int x = 0; x < tile.width(); ++x) {
      const std::uint8_t* p = tile.pixel(x, y);
      out.push_back({p[0], p[1], p[2], p[3]});
    }
  }
  return out;
}

PixelBuffer random_tile(int width, int height, bool opaque, std::mt19937& rng) {
  PixelBuffer tile(width, height, PixelFormat::rgba8());
  for (std::uint8_t& byte : tile.data()) {
    byte = static_cast<std::uint8_t>(rng());
  }
  // Alpha is overwritten after the random fill, so an opaque tile uses up as many random numbers
  // as a translucent one of the same size.
  for (int y = 0; y < height && opaque; ++y) {
    for (int x = 0; x < width; ++x) {
      tile.pixel(x, y)[3] = 255;
    }
  }
  return tile;
}

TEST(PatternBlocks, WriteParseRoundTripsRandomTiles) {
  std::mt19937 rng(7);
  std::vector<PatternResource> patterns;
  // With both alpha kinds this makes eight patterns, from a single pixel up to 64 x 64, with odd
  // widths among them.
  const int sizes[][2] = {{1, 1}, {3, 5}, {17, 2}, {64, 64}};
  for (const auto& size : sizes) {
    for (const bool opaque : {true, false}) {
      // The ids end in a two-byte UTF-8 character and the opaque tiles have a non-ASCII name, so
      // both string encodings are exercised; the translucent tiles cover the empty name.
      patterns.push_back({"id-" + std::to_string(patterns.size()) + "\xC3\xA9",
                          opaque ? "Opaque \xE6\x97\xA5" : "", random_tile(size[0], size[1], opaque, rng), 0});
    }
  }
  const Bytes payload = serialize_patterns_block(patterns);
  EXPECT_EQ(payload.size() % 4, 0U);
  const std::vector<PatternResource> back = parse_patterns_block(payload, nullptr);
  ASSERT_EQ(back.size(), patterns.size());
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].id, patterns[i].id);
    EXPECT_EQ(back[i].name, patterns[i].name);
    EXPECT_EQ(back[i].placeholder, 0);
    EXPECT_EQ(back[i].tile.format(), PixelFormat::rgba8());
    EXPECT_EQ(pixels_of(back[i].tile), pixels_of(patterns[i].tile));
    ids.push_back(patterns[i].id);
  }
  // The listing walks the records without decoding tiles, and must agree with the parser on both
  // ids and order.
  EXPECT_EQ(pattern_ids_in_block(payload), ids);
}

TEST(PatternBlocks, WriterLayoutAndRefusals) {
  PixelBuffer tile(2, 2, PixelFormat::rgba8());
  tile.clear(255);
  const Bytes opaque = serialize_patterns_block(std::vector<PatternResource>{{"a", "A", tile, 0}});
  // length, version, mode, height, width, name (4 + 2 x 2), id (1 + 1): the list follows.
  const std::size_t list_at = 4 + 12 + 8 + 2;
  // 217 is 20 bytes of rectangle and channel count, three planes of 35 (flag 4, length 4, header
  // 23, raw data 4) and 23 empty flags of 4.
  EXPECT_EQ(Bytes(opaque.begin() + list_at, opaque.begin() + list_at + 8),
            concat({u32be(3), u32be(217)}));
  // One pixel below 255 is enough to make the writer store transparency. The fourth plane's 35
  // bytes replace a 4-byte empty flag, so the list grows by 31, from 217 to 248.
  tile.pixel(1, 1)[3] = 254;
  const Bytes translucent =
      serialize_patterns_block(std::vector<PatternResource>{{"a", "A", tile, 0}});
  EXPECT_EQ(Bytes(translucent.begin() + list_at, translucent.begin() + list_at + 8),
            concat({u32be(3), u32be(248)}));
  EXPECT_EQ(pixels_of(parse_patterns_block(translucent, nullptr).at(0).tile)[3][3], 254);

  // In order: a tile that is not RGBA, an id too long for its one-byte length, an empty id and an
  // empty tile.
  const PatternResource refused[] = {{"rgb", "", PixelBuffer(2, 2, PixelFormat::rgb8()), 0},
                                     {std::string(256, 'x'), "", tile, 0},
                                     {"", "", tile, 0},
                                     {"empty", "", PixelBuffer(), 0}};
  // Refused patterns are left out without an error, and when none remains the block itself is
  // empty.
  EXPECT_TRUE(serialize_patterns_block(refused).empty());
}

TEST(PatternBlocks, ColourModesDepthsAndPlaneRectangles) {
  struct Case {
    const char* name;
    Record record;
    std::vector<std::array<std::uint8_t, 4>> pixels;
  };
  // 16-bit samples run from 0 to 32768, not 65535: 16384 gives 128, 32768 already gives 255, and
  // anything above stays at 255.
  Record sixteen{.mode = 1, .width = 4, .channels = 1};
  sixteen.arrays[0] = {.right = 4, .depth = 16, .depth16 = 16,
                       .data = concat({u16be(0), u16be(16384), u16be(32768), u16be(65535)})};
  // The plane covers only column 0 of a 2 x 2 tile. Pixels outside a plane keep 0 but are still
  // opaque.
  Record half{.mode = 1, .width = 2, .height = 2, .channels = 1};
  half.arrays[0] = {.bottom = 2, .right = 1, .data = {10, 20}};
  Record indexed{.mode = 2, .width = 2, .channels = 1};
  // The table is 256 RGB triples in sequence, so index 5 starts at byte 15. The second pixel lies
  // outside the plane and comes out black.
  indexed.colour_table = Bytes(768, 0);
  indexed.colour_table[15] = 1;
  indexed.colour_table[16] = 2;
  indexed.colour_table[17] = 3;
  indexed.arrays[0] = {.right = 1, .data = {5}};
  // Inks are stored inverted, 255 being none. The black plane stops after two pixels, and the
  // third is read as having no black, giving {128, 255, 255}; a missing sample taken as 0 would
  // turn it black.
  Record cmyk{.mode = 4, .width = 3, .channels = 4};
  cmyk.arrays[0] = {.right = 3, .data = {255, 255, 128}};
  cmyk.arrays[1] = {.right = 3, .data = {255, 255, 255}};
  cmyk.arrays[2] = {.right = 3, .data = {255, 255, 255}};
  cmyk.arrays[3] = {.right = 2, .data = {255, 0}};
  Record rgb_alpha{.width = 2, .channels = 3};
  rgb_alpha.arrays[0] = {.right = 2, .data = {1, 2}};
  rgb_alpha.arrays[1] = {.right = 2, .data = {3, 4}};
  rgb_alpha.arrays[2] = {.right = 2, .data = {5, 6}};
  rgb_alpha.arrays[3] = {.right = 2, .data = {9, 9}};  // the first mask array: ignored
  // Array 4, two past the last colour plane, supplies alpha for a three-channel record.
  rgb_alpha.arrays[4] = {.right = 2, .data = {100, 0}};
  // Green and blue have no array although three channels are declared; they read as 0 and the
  // record is still accepted.
  Record red_only{.width = 1, .channels = 3};
  red_only.arrays[0] = {.data = {77}};
  // For mode 7 the first channel is shown as gray and the second is ignored.
  Record packed{.mode = 7, .width = 6, .height = 2, .channels = 2};
  const Bytes row0 = encode_packbits_row(Bytes{1, 1, 1, 1, 1, 2});
  const Bytes row1 = encode_packbits_row(Bytes{3, 4, 5, 6, 7, 8});
  // PackBits data starts with one 16-bit byte count per row, followed by the packed rows. Row 0
  // contains a run and row 1 has no repeats, so both packet kinds are decoded.
  packed.arrays[0] = {.bottom = 2, .right = 6, .compression = 1,
                      .data = concat({u16be(std::uint16_t(row0.size())),
                                      u16be(std::uint16_t(row1.size())), row0, row1})};
  packed.arrays[1] = {.bottom = 2, .right = 6, .data = Bytes(12, 99)};  // extra channel
  const Case cases[] = {
      {"16-bit gray", sixteen, {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}}},
      {"plane over the left half", half, {{10, 10, 10, 255}, {0, 0, 0, 255}, {20, 20, 20, 255}, {0, 0, 0, 255}}},
      {"indexed", indexed, {{1, 2, 3, 255}, {0, 0, 0, 255}}},
      {"cmyk without a transform", cmyk, {{255, 255, 255, 255}, {0, 0, 0, 255}, {128, 255, 255, 255}}},
      {"rgb with transparency", rgb_alpha, {{1, 3, 5, 100}, {2, 4, 6, 0}}},
      {"red plane only", red_only, {{77, 0, 0, 255}}},
      {"packbits multichannel", packed,
       {{1, 1, 1, 255}, {1, 1, 1, 255}, {1, 1, 1, 255}, {1, 1, 1, 255}, {1, 1, 1, 255}, {2, 2, 2, 255},
        {3, 3, 3, 255}, {4, 4, 4, 255}, {5, 5, 5, 255}, {6, 6, 6, 255}, {7, 7, 7, 255}, {8, 8, 8, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PatternResource> patterns = parse_patterns_block(record_bytes(c.record), nullptr);
    ASSERT_EQ(patterns.size(), 1U);
    EXPECT_EQ(patterns[0].id, "id");
    EXPECT_EQ(pixels_of(patterns[0].tile), c.pixels);
  }
}

TEST(PatternBlocks, CmykThroughTheFileProfile) {
  const auto transform = CmykToRgbTransform::from_icc_profile(corpus_cmyk_profile());
  // Has to be an assertion, because the optional is dereferenced below.
  ASSERT_TRUE(transform.has_value());
  Record cmyk{.mode = 4, .width = 3, .channels = 4};
  // Read down the columns, these are three pixels: no ink at all, cyan 0 with magenta 128 and
  // yellow 0, and a mix with heavy black.
  const Bytes planes[4] = {{255, 0, 40}, {255, 128, 90}, {255, 0, 200}, {255, 255, 10}};
  for (std::uint32_t p = 0; p < 4; ++p) {
    cmyk.arrays[p] = {.right = 3, .data = planes[p]};
  }
  const std::vector<PatternResource> read = parse_patterns_block(record_bytes(cmyk), &*transform);
  ASSERT_EQ(read.size(), 1U);
  for (int x = 0; x < 3; ++x) {
    // The stored bytes go to the transform as they are, so the comparison also fails if the parser
    // inverts them first or swaps planes.
    const RgbColor expected = transform->convert_single(planes[0][x], planes[1][x], planes[2][x],
                                                        planes[3][x]);
    const std::uint8_t* pixel = read[0].tile.pixel(x, 0);
    EXPECT_EQ((RgbColor{pixel[0], pixel[1], pixel[2]}), expected) << x;
  }
}

TEST(PatternBlocks, SkippedRecordsLeaveTheOthers) {
  Record good{.width = 1, .channels = 3};
  good.arrays[0] = {.data = {1}};
  struct Case {
    const char* name;
    Record record;
  };
  Record version = good, mode = good, narrow = good, wide = good, no_id = good, nul_id = good,
         no_colour = good;
  version.version = 2;
  mode.mode = 9;
  narrow.width = 0;
  // A tile side over 30000 only skips the record, whereas a plane rectangle that large raises an
  // error, as the damage test shows.
  wide.width = 30001;
  no_id.id = "";
  // The explicit length keeps the NUL bytes, which a plain literal would lose. Trailing NULs are
  // trimmed on reading, so this id ends up empty.
  nul_id.id = std::string("\0\0", 2);
  no_colour.arrays.clear();
  const Case cases[] = {{"version 2", version}, {"mode 9", mode},       {"width 0", narrow},
                        {"width 30001", wide},  {"no id", no_id},       {"id of NULs", nul_id},
                        {"no colour plane", no_colour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad record comes first, so getting one pattern shows that the reader moved on by the
    // record length to the good one.
    const Bytes payload = concat({record_bytes(c.record), record_bytes(good)});
    EXPECT_EQ(parse_patterns_block(payload, nullptr).size(), 1U);
  }
  EXPECT_TRUE(parse_patterns_block(Bytes{}, nullptr).empty());
  // Fewer bytes than a record header needs count as the end of the block, not as damage, even with
  // nonsense in them.
  EXPECT_TRUE(parse_patterns_block(Bytes(15, 0xFF), nullptr).empty());
  Record id_with_nul = good;
  id_with_nul.id = std::string("ab\0", 3);
  EXPECT_EQ(parse_patterns_block(record_bytes(id_with_nul), nullptr).at(0).id, "ab");
}

TEST(PatternBlocks, DamagedRecordsRaise) {
  // Serializes a valid 2 x 1 record after `change` has edited it. This suits fields that the
  // builder copies through unchecked.
  const auto with = [](auto change) {
    Record r{.width = 2, .channels = 3};
    r.arrays[0] = {.right = 2, .data = {1, 2}};
    change(r);
    return record_bytes(r);
  };
  // Overwrites bytes after serialization, for the lengths that `record_bytes` always computes
  // correctly. The caller must keep `at` plus the value's size inside the buffer.
  const auto patched = [](Bytes bytes, std::size_t at, const Bytes& value) {
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  const Bytes good = with([](Record&) {});
  // Offsets in `good`: record length 0, list version 27, list length 31, first array's
  // length 59.
  struct Case {
    const char* name;
    Bytes payload;
    std::string error;
  };
  // Most limits are tested one step past the edge: 15 below the 16-byte record minimum, 19 below
  // the list's 20, 22 below the array's 23. In "too many samples" each side is the permitted 30000
  // and only the product is too large. In the last case the row's two bytes decode to one sample
  // where the width needs two.
  const Case cases[] = {
      {"record length below 16", patched(good, 0, u32be(15)), "PSD pattern length is invalid"},
      {"record length past the end", patched(good, 0, u32be(9999)), "PSD pattern length is invalid"},
      {"list version", patched(good, 27, u32be(2)), "PSD pattern VMA header is invalid"},
      {"list length below 20", patched(good, 31, u32be(19)), "PSD pattern VMA header is invalid"},
      {"list past the record", patched(good, 31, u32be(999)), "PSD pattern VMA header is invalid"},
      {"65 channels", with([](Record& r) { r.channels = 65; }), "PSD pattern channel count is invalid"},
      {"array length below 23", patched(good, 59, u32be(22)), "PSD pattern channel is truncated"},
      {"array past the list", patched(good, 59, u32be(999)), "PSD pattern channel is truncated"},
      {"empty rectangle", with([](Record& r) { r.arrays[0].right = 0; r.arrays[0].data = {}; }),
       "PSD pattern channel rectangle is invalid"},
      {"side over 30000", with([](Record& r) { r.arrays[0].right = 30001; }),
       "PSD pattern channel rectangle is invalid"},
      {"too many samples", with([](Record& r) { r.arrays[0].right = 30000; r.arrays[0].bottom = 30000; }),
       "PSD pattern channel has too many pixels"},
      {"depth 32", with([](Record& r) { r.arrays[0].depth = 32; }), "PSD pattern channel depth is unsupported"},
      {"short depth 1", with([](Record& r) { r.arrays[0].depth16 = 1; }), "PSD pattern channel depth is unsupported"},
      {"raw data short", with([](Record& r) { r.arrays[0].data = {1}; }), "PSD pattern channel data is truncated"},
      {"compression 2", with([](Record& r) { r.arrays[0].compression = 2; }),
       "PSD pattern compression mode is unsupported"},
      {"rle table short", with([](Record& r) { r.arrays[0].compression = 1; r.arrays[0].data = {0}; }),
       "PSD pattern RLE table is truncated"},
      {"rle row past the array", with([](Record& r) { r.arrays[0].compression = 1; r.arrays[0].data = {0, 9, 1}; }),
       "PSD pattern RLE row is truncated"},
      {"rle row one byte short", with([](Record& r) { r.arrays[0].compression = 1; r.arrays[0].data = {0, 2, 0, 1}; }),
       "PSD PackBits row decoded to the wrong length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the exact message keeps a case from passing because some other check rejected it
    // first.
    EXPECT_EQ(error_of([&] { parse_patterns_block(c.payload, nullptr); }), c.error);
  }
  // 64 is the highest channel count accepted, the counterpart of the 65 case above.
  EXPECT_EQ(parse_patterns_block(with([](Record& r) { r.channels = 64; }), nullptr).size(), 1U);
  // Any cut of a valid block gives patterns or an error, never a crash.
  const Bytes two = concat({good, good});
  // Every prefix is tried, so the cut falls inside each field of both records in turn. Only
  // std::runtime_error is caught; an exception of another type fails the test.
  for (std::size_t cut = 0; cut < two.size(); ++cut) {
    try {
      parse_patterns_block(std::span(two).first(cut), nullptr);
    } catch (const std::runtime_error&) {
    }
  }
}

// Large tiles declared by small records must not add up past what one read may decode; a
// plane far larger than its tile costs only its part inside the tile and one decoded row.
TEST(PatternBlocks, MemoryBudgetIsSharedAndChargedBeforeDecoding) {
  // A 1000 x 1000 RGBA tile takes 4,000,000 bytes although its record holds a single sample.
  Record big{.width = 1000, .height = 1000, .channels = 3};
  big.arrays[0] = {.data = {1}};
  const Bytes one = record_bytes(big);
  std::uint64_t budget = 10'000'000;
  // The budget is passed by reference and reduced by the call. Two tiles take 8,000,000 of the
  // 10,000,000, and the 2,000,000 left cannot hold a third.
  EXPECT_EQ(parse_patterns_block(concat({one, one}), nullptr, budget).size(), 2U);
  EXPECT_EQ(budget, 2'000'000U);  // the tiles stay charged, their one-byte planes do not
  EXPECT_EQ(error_of([&] { parse_patterns_block(one, nullptr, budget); }),
            "PSD patterns exceed the memory budget of the read");

  // A 1 x 1 tile built from a PackBits plane of 3000 x 3000 16-bit samples (a few hundred
  // kilobytes in the file, 18 MB if it were kept whole): the tile's 4 bytes, the plane's one
  // sample in the tile and one row of 6000 bytes while it is decoded.
  Bytes rows = Bytes(3000 * 2, 0);
  for (std::size_t row = 0; row < 3000; ++row) {
    // Only the low byte of the big-endian count is set: 47 packets of two bytes make 94.
    rows[row * 2 + 1] = 94;  // each row: 46 runs of 128 zero bytes and one of 112
  }
  for (std::size_t row = 0; row < 3000; ++row) {
    // A PackBits header byte n above 128 repeats the next byte 257 - n times, so 0x81 gives 128
    // and 0x91 gives 112. 46 * 128 + 112 is 6000 bytes, one row of 3000 16-bit samples.
    for (int run = 0; run < 46; ++run) rows.insert(rows.end(), {0x81, 0});
    rows.insert(rows.end(), {0x91, 0});
  }
  Record small{.channels = 3};
  small.arrays[0] = {.bottom = 3000, .right = 3000, .depth = 16, .depth16 = 16, .compression = 1,
                     .data = rows};
  const Bytes planes = record_bytes(small);
  // The peak is 4 + 1 + 6000 = 6005 bytes, so the first budget falls one byte short and the second
  // fits exactly.
  for (const std::uint64_t given : {6004ULL, 6005ULL}) {
    SCOPED_TRACE(given);
    budget = given;
    const std::string error = error_of([&] { parse_patterns_block(planes, nullptr, budget); });
    EXPECT_EQ(error, given < 6005 ? "PSD patterns exceed the memory budget of the read" : "");
  }
  // Checks the budget left by the 6005 run, so that value must stay last in the loop. Only the
  // tile's 4 bytes remain charged; the plane and row buffers are given back.
  EXPECT_EQ(budget, 6001U);
}

TEST(PatternBlocks, IdListingToleratesEverything) {
  // The parser would skip this record for its version and mode, yet its id is still listed.
  Record a{.version = 7, .mode = 9, .id = "a"};
  Record b{.id = "b"};
  Record empty{.id = ""};
  const Bytes payload = concat({record_bytes(a), record_bytes(b), record_bytes(b), record_bytes(empty),
                                u32be(9999), Bytes(20, 0)});
  // Duplicates stay in file order and the empty id is dropped. The final length of 9999 runs past
  // the data, which ends the listing without an error.
  EXPECT_EQ(pattern_ids_in_block(payload), (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_TRUE(pattern_ids_in_block(Bytes(15, 0)).empty());
}

TEST(PatternBlocks, EveryCorpusPatternBlockParsesAndRewrites) {
  std::size_t blocks = 0;
  std::size_t patterns = 0;
  for (const auto& path : corpus_files()) {
    const std::vector<std::uint8_t> file = load_file(path);
    for (const CorpusBlock& block : tagged_blocks(file)) {
      // Only document-level pattern blocks are read; blocks attached to a layer are passed over.
      if (block.layer_level || (block.key != "Patt" && block.key != "Pat2" && block.key != "Pat3")) {
        continue;
      }
      SCOPED_TRACE(path.string() + " " + block.key);
      ++blocks;
      std::vector<PatternResource> read;
      // No CMYK transform is supplied, so any CMYK patterns take the plain conversion. The test
      // checks that blocks parse, not that their colours match the profile.
      ASSERT_NO_THROW(read = parse_patterns_block(block.payload, nullptr));
      patterns += read.size();
      std::vector<std::string> ids;
      for (const PatternResource& pattern : read) {
        ids.push_back(pattern.id);
      }
      // Holds only if the parser skipped no record that has an id, so it also catches patterns
      // lost from real files.
      EXPECT_EQ(pattern_ids_in_block(block.payload), ids);
      const std::vector<PatternResource> again =
          parse_patterns_block(serialize_patterns_block(read), nullptr);
      ASSERT_EQ(again.size(), read.size());
      for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(again[i].id, read[i].id);
        EXPECT_EQ(again[i].name, read[i].name);
        EXPECT_EQ(pixels_of(again[i].tile), pixels_of(read[i].tile));
      }
    }
  }
  // Without these two checks an empty corpus would let the test pass having examined nothing.
  EXPECT_GT(blocks, 0U);
  EXPECT_GT(patterns, 0U);
}

// Two lowercase digits per byte, high half first. The script's output is compared as text, so it
// has to use the same form.
std::string hex(const Bytes& bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// Extracts one channel (0 to 3 for R, G, B, A) in row order, the layout in which the script prints
// each plane.
Bytes plane(const PixelBuffer& tile, std::size_t channel) {
  Bytes out;
  for (const auto& pixel : pixels_of(tile)) {
    out.push_back(pixel[channel]);
  }
  return out;
}

// Another reader of the format (psd-tools) sees the ids, names, sizes and planes of the
// patterns a saved document's layers use.
TEST(PatternBlocks, PsdToolsReadsWrittenPatterns) {
  std::mt19937 rng(11);
  // Covers an opaque tile, a translucent one with a non-ASCII name, and an empty name. That name
  // is split into two literals because "\xA4c" would otherwise be read as one longer hex escape.
  const std::vector<PatternResource> patterns = {
      {"9f0c6a4e-0000-4e6f-9d1a-3b2c1d0e0f01", "Stripes", random_tile(5, 3, true, rng), 0},
      {"alpha", "Fl\xC3\xA4" "che", random_tile(4, 4, false, rng), 0},
      {"empty-name", "", random_tile(1, 2, true, rng), 0}};
  Document document(2, 2, PixelFormat::rgb8());
  document.add_pixel_layer("Layer", PixelBuffer(2, 2, PixelFormat::rgb8()));
  // Each pattern is both stored in the document and referenced by an overlay on the layer, so that
  // it counts as used when the document is saved.
  for (const PatternResource& pattern : patterns) {
    document.metadata().patterns.adopt(pattern);
    LayerPatternOverlay overlay;
    overlay.enabled = true;
    overlay.pattern_id = pattern.id;
    document.layers()[0].layer_style().pattern_overlays.push_back(overlay);
  }
  const std::filesystem::path file =
      std::filesystem::path(DAZO_BINARY_DIR) / "pattern_blocks_psdtools.psd";
  const Bytes bytes = DocumentIo::write_layered_rgb8(document, {});
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the script opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Error output is merged into the pipe, so a Python failure shows up in the messages that print
  // `output`.
  const std::string command = std::string("/usr/bin/python3 ") + DAZO_SOURCE_DIR +
                              "/tests/psd/layer_styles/psdtools_patterns.py '" + file.string() + "' 2>&1";
  // The deleter is pclose, not fclose, because the stream comes from popen; it runs on every exit,
  // including a failed assertion.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[4096];
  // A line longer than the buffer arrives in pieces, which appending joins again.
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    output += buffer;
  }
  std::istringstream lines(output);
  // Expects one line per pattern, in the order in which they were added to the document.
  for (const PatternResource& pattern : patterns) {
    SCOPED_TRACE(pattern.id);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << output;
    std::istringstream in(line);
    std::string tag, id, name;
    int width = 0, height = 0, mode = 0;
    in >> tag >> id >> name >> width >> height >> mode;
    EXPECT_EQ(tag, "PATTERN") << output;
    EXPECT_EQ(id, pattern.id);
    // Names travel as hex because >> splits on spaces, and "-" stands for an empty one; a missing
    // word would shift every later field.
    EXPECT_EQ(name, pattern.name.empty() ? "-" : hex(bytes_of(pattern.name)));
    EXPECT_EQ(width, pattern.tile.width());
    EXPECT_EQ(height, pattern.tile.height());
    EXPECT_EQ(mode, 3);
    std::vector<std::string> planes;
    // The rest of the line is one hex word per plane.
    for (std::string p; in >> p;) {
      planes.push_back(p);
    }
    // Only "alpha" was generated with random transparency, so it alone has a fourth plane; the
    // others must come back with three.
    const bool opaque = pattern.id != "alpha";
    ASSERT_EQ(planes.size(), opaque ? 3U : 4U);
    for (std::size_t c = 0; c < planes.size(); ++c) {
      EXPECT_EQ(planes[c], hex(plane(pattern.tile, c))) << "plane " << c;
    }
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace kestro::psd
