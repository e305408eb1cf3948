// Tests of the image data a read keeps: an unchanged document writes the file's composite
// back byte for byte, in either version, from pieces packed where that makes them smaller;
// damaged pieces are refused, and a section that cannot stand is rendered again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "psd/codec/packbits.h"
#include "psd/codec/stored_image_data.h"
#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/psd_builder.h"
#include "psd/test_bytes.h"

namespace kestro::psd::test {
namespace {

constexpr std::uint32_t kSide = 4;
constexpr std::uint8_t kLayerGrey = 40;
constexpr std::uint8_t kStoredGrey = 200;

// One PackBits row of the fixture's width: a single run of `value`.
Bytes run_row(std::uint8_t value) { return {std::uint8_t(1 - int(kSide)), value}; }

// The composite of `planes` planes, every byte kStoredGrey, as PackBits with row lengths of
// the version's width; `planes` of declared rows but `kept_rows` of data.
Bytes packbits_section(std::uint16_t planes, bool psb, std::size_t kept_rows) {
  Bytes out = u16be(1);
  for (std::size_t row = 0; row < std::size_t(planes) * kSide; ++row) {
    out = concat({out, psb ? u32be(2) : u16be(2)});
  }
  for (std::size_t row = 0; row < kept_rows; ++row) out = concat({out, run_row(kStoredGrey)});
  return out;
}

// A file whose one opaque layer is kLayerGrey while its stored composite is kStoredGrey, so
// a rendered composite and the stored one differ in every byte.
TestPsd stored_fixture(bool psb, std::uint16_t planes, bool merged, const Bytes& image_data,
                       std::uint32_t side = kSide) {
  TestPsd psd;
  psd.psb = psb;
  psd.width = psd.height = side;
  psd.channels = planes;
  psd.negative_count = merged;
  TestLayer layer;
  layer.bottom = layer.right = std::int32_t(side);
  for (const std::int16_t id : {-1, 0, 1, 2}) {
    layer.channels.push_back(raw_channel(id, side * side, id < 0 ? 255 : kLayerGrey));
  }
  psd.layers = {layer};
  psd.image_data = image_data;
  return psd;
}

Bytes kept_options_write(const Bytes& file, bool psb) {
  ReadOptions options;
  options.keep_image_data = true;
  return DocumentIo::write_layered_rgb8(DocumentIo::read(file, options), {psb});
}

std::uint8_t first_composite_byte(const Bytes& file) {
  ReadOptions options;
  options.composite_only = true;
  return DocumentIo::read(file, options).layers().front().pixels().data()[0];
}

TEST(StoredImageData, UnchangedDocumentWritesTheFileCompositeBack) {
  const std::size_t rows3 = 3 * kSide;
  const Bytes raw = concat({u16be(0), Bytes(3 * kSide * kSide, kStoredGrey)});
  const Bytes zip = concat({u16be(2), bytes_of("any deflate bytes, never decoded")});
  struct Case {
    const char* name;
    bool psb;
    std::uint16_t planes;
    bool merged;
    Bytes image_data;
    bool write_psb;
    Bytes expected;  // the section of the written file
  };
  const Case cases[] = {
      {"raw planes", false, 3, false, raw, false, raw},
      {"raw planes into a PSB", false, 3, false, raw, true, raw},
      {"PackBits", false, 3, false, packbits_section(3, false, rows3), false,
       packbits_section(3, false, rows3)},
      {"PackBits with merged transparency", false, 4, true, packbits_section(4, false, 4 * kSide),
       false, packbits_section(4, false, 4 * kSide)},
      {"PackBits with an alpha channel", false, 4, false, packbits_section(4, false, 4 * kSide),
       false, packbits_section(4, false, 4 * kSide)},
      {"PSD PackBits into a PSB", false, 3, false, packbits_section(3, false, rows3), true,
       packbits_section(3, true, rows3)},
      {"PSB PackBits into a PSD", true, 3, false, packbits_section(3, true, rows3), false,
       packbits_section(3, false, rows3)},
      {"PSB PackBits", true, 4, true, packbits_section(4, true, 4 * kSide), true,
       packbits_section(4, true, 4 * kSide)},
      {"ZIP to the end of the file", false, 3, false, zip, false, zip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = build_psd(stored_fixture(c.psb, c.planes, c.merged, c.image_data));
    const Bytes written = kept_options_write(file, c.write_psb);
    EXPECT_EQ(image_data_section(written), c.expected);
    if (c.image_data != zip) {
      EXPECT_EQ(first_composite_byte(written), kStoredGrey);
      // What the file would hold without the stored section: the layer's own grey.
      EXPECT_EQ(first_composite_byte(DocumentIo::write_layered_rgb8(DocumentIo::read(file, {}),
                                                                    {c.write_psb})),
                kLayerGrey);
    }
  }
}

// A photograph of kPhotoSide x kPhotoSide: a smooth field under a few levels of noise. Its
// planes take more than 1 MiB, so that they are held in more than one piece.
constexpr std::uint32_t kPhotoSide = 800;
constexpr std::size_t kPieceSize = 1 << 20;

Bytes photo_planes(std::uint16_t planes) {
  std::mt19937 random(5);
  Bytes out;
  for (std::uint32_t row = 0; row < planes * kPhotoSide; ++row) {
    for (std::uint32_t x = 0; x < kPhotoSide; ++x) {
      out.push_back(std::uint8_t(80 + row % kPhotoSide / 12 + x / 10 + random() % 5));
    }
  }
  return out;
}

// Flat artwork: bands of a few colours, 40 rows high.
Bytes artwork_planes(std::uint16_t planes) {
  Bytes out(std::size_t(planes) * kPhotoSide * kPhotoSide);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint8_t(i / kPhotoSide / 40 % 7 * 30);
  return out;
}

// The planes as PackBits behind a table of the version's width; with `damaged`, rows as a
// damaged file may hold them: packets cut short by the row's end, a literal claiming more
// bytes than the row holds, a run going on past the width, no-op headers and empty rows,
// among rows that decode as they should.
Bytes packbits_photo(const Bytes& planes, bool psb, bool damaged = false) {
  Bytes table = u16be(1);
  Bytes rows;
  for (std::size_t at = 0; at < planes.size(); at += kPhotoSide) {
    Bytes row = encode_packbits_row({planes.data() + at, kPhotoSide});
    const std::size_t y = at / kPhotoSide;
    switch (damaged ? y % 6 : 0) {
      case 1: row.pop_back(); break;
      case 2: row.insert(row.end(), {0x81, std::uint8_t(y)}); break;
      case 3: row.insert(row.begin(), 0x80); break;
      case 4: row.clear(); break;
      case 5: row.insert(row.end(), {9, 1, 2, 3}); break;
      default: break;
    }
    const Bytes length = psb ? u32be(std::uint32_t(row.size())) : u16be(std::uint16_t(row.size()));
    table.insert(table.end(), length.begin(), length.end());
    rows.insert(rows.end(), row.begin(), row.end());
  }
  table.insert(table.end(), rows.begin(), rows.end());
  return table;
}

Document read_kept(const Bytes& file) {
  ReadOptions options;
  options.keep_image_data = true;
  return DocumentIo::read(file, options);
}

// Sections large enough to be held in pieces come back byte for byte, rewritten for the
// other version too, damaged PackBits rows included; the pieces follow one another over
// the section, the first holding the compression field and the row table as read.
TEST(StoredImageData, SectionsInPiecesAreWrittenBackAsRead) {
  const Bytes planes3 = photo_planes(3);
  const Bytes planes4 = photo_planes(4);
  const Bytes raw = concat({u16be(0), planes3});
  struct Case {
    const char* name;
    bool psb;
    std::uint16_t planes;
    Bytes image_data;
    bool write_psb;
    Bytes expected;
    std::size_t head;  // compression field and row table
  };
  const Bytes artwork = concat({u16be(0), artwork_planes(3)});
  const Bytes psd3 = packbits_photo(planes3, false);
  const Bytes psb3 = packbits_photo(planes3, true);
  const Bytes damaged_psd4 = packbits_photo(planes4, false, true);
  const std::size_t table3 = 3 * kPhotoSide;
  const std::size_t table4 = 4 * kPhotoSide;
  const Case cases[] = {
      {"raw planes", false, 3, raw, false, raw, 2},
      {"raw artwork into a PSB", false, 3, artwork, true, artwork, 2},
      {"PackBits", false, 3, psd3, false, psd3, 2 + 2 * table3},
      {"PSD PackBits with transparency into a PSB", false, 4, packbits_photo(planes4, false), true,
       packbits_photo(planes4, true), 2 + 2 * table4},
      {"PSB PackBits into a PSD", true, 3, psb3, false, psd3, 2 + 4 * table3},
      {"damaged PackBits rows", false, 4, damaged_psd4, false, damaged_psd4, 2 + 2 * table4},
      {"damaged PackBits rows into a PSB", false, 4, damaged_psd4, true,
       packbits_photo(planes4, true, true), 2 + 2 * table4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file =
        build_psd(stored_fixture(c.psb, c.planes, c.planes == 4, c.image_data, kPhotoSide));
    const Document document = read_kept(file);
    ASSERT_TRUE(document.metadata().stored_image_data);
    const StoredImageData& kept = *document.metadata().stored_image_data;
    const std::vector<StoredImageDataPiece>& pieces = *kept.pieces;
    ASSERT_EQ(pieces.size(), 1 + (c.image_data.size() - c.head + kPieceSize - 1) / kPieceSize);
    EXPECT_FALSE(pieces[0].packed);
    EXPECT_TRUE(pieces[0].bytes == Bytes(c.image_data.begin(), c.image_data.begin() + std::ptrdiff_t(c.head)));
    std::uint64_t offset = 0;
    for (const StoredImageDataPiece& piece : pieces) {
      EXPECT_EQ(piece.offset, offset);
      offset += piece.size;
    }
    EXPECT_EQ(offset, c.image_data.size());
    EXPECT_TRUE(image_data_as_read(kept) == c.image_data);
    EXPECT_TRUE(image_data_section(DocumentIo::write_layered_rgb8(document, {c.write_psb})) == c.expected);
  }
}

// A piece is packed only where that makes it smaller: a megabyte of noise is held as read,
// the flat artwork after it in a small fraction of its bytes.
TEST(StoredImageData, PiecesThatDoNotShrinkAreKeptAsRead) {
  Bytes planes = artwork_planes(3);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < kPieceSize; ++i) planes[i] = std::uint8_t(random());
  const Bytes section = concat({u16be(0), planes});
  const Document document = read_kept(build_psd(stored_fixture(false, 3, false, section, kPhotoSide)));
  ASSERT_TRUE(document.metadata().stored_image_data);
  const StoredImageData& kept = *document.metadata().stored_image_data;
  const std::vector<StoredImageDataPiece>& pieces = *kept.pieces;
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_FALSE(pieces[1].packed);
  EXPECT_TRUE(pieces[1].bytes == Bytes(section.begin() + 2, section.begin() + 2 + kPieceSize));
  EXPECT_TRUE(pieces[2].packed);
  EXPECT_EQ(pieces[2].size, section.size() - 2 - kPieceSize);
  EXPECT_LT(pieces[2].bytes.size(), pieces[2].size / 100);
  EXPECT_EQ(held_image_data_bytes(kept), 2 + kPieceSize + pieces[2].bytes.size());
  EXPECT_TRUE(image_data_as_read(kept) == section);
}

// Pieces are unpacked to exactly the bytes they stand for; one that gives more or fewer,
// or is no packing at all, is refused, and so is a save that would write it.
TEST(StoredImageData, DamagedPiecesAreRefused) {
  using Pieces = std::vector<StoredImageDataPiece>;
  struct Case {
    const char* name;
    void (*damage)(Pieces&);
  };
  // Artwork of three planes: the head, a packed piece of 1 MiB and a shorter packed one.
  const Case cases[] = {
      {"a packed piece cut short", [](Pieces& p) { p[1].bytes.pop_back(); }},
      {"packings of pieces of other sizes", [](Pieces& p) { std::swap(p[1].bytes, p[2].bytes); }},
      {"other bytes in place of a packing", [](Pieces& p) { p[2].bytes.assign(100, 0xAB); }},
      {"bytes as read taken for a packing",
       [](Pieces& p) { p[2].bytes.assign(std::size_t(p[2].size), 0); }},
      {"a piece as read one byte short",
       [](Pieces& p) {
         p[2].packed = false;
         p[2].bytes.assign(std::size_t(p[2].size) - 1, 0);
       }},
  };
  const Bytes section = concat({u16be(0), artwork_planes(3)});
  const Bytes file = build_psd(stored_fixture(false, 3, false, section, kPhotoSide));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = read_kept(file);
    ASSERT_TRUE(document.metadata().stored_image_data);
    StoredImageData& kept = *document.metadata().stored_image_data;
    Pieces pieces = *kept.pieces;
    ASSERT_EQ(pieces.size(), 3u);
    ASSERT_TRUE(pieces[1].packed && pieces[2].packed);
    c.damage(pieces);
    kept.pieces = std::make_shared<const Pieces>(std::move(pieces));
    EXPECT_THROW(image_data_as_read(kept), std::runtime_error);
    EXPECT_THROW(DocumentIo::write_layered_rgb8(document, {false}), std::runtime_error);
  }
}

TEST(StoredImageData, SectionsThatCannotStandAreRenderedAgain) {
  const Bytes whole = packbits_section(4, false, 4 * kSide);
  struct Case {
    const char* name;
    TestPsd psd;
    bool drop_channels;
  };
  TestPsd short_rows = stored_fixture(false, 3, false, packbits_section(3, false, 3 * kSide - 1));
  TestPsd unknown = stored_fixture(false, 3, false, concat({u16be(7), Bytes(48, kStoredGrey)}));
  TestPsd short_raw =
      stored_fixture(false, 3, false, concat({u16be(0), Bytes(3 * kSide * kSide - 1, kStoredGrey)}));
  const Case cases[] = {
      {"rows missing at the end", short_rows, false},
      {"unknown compression", unknown, false},
      {"raw planes cut short", short_raw, false},
      {"alpha channel gone from the document", stored_fixture(false, 4, false, whole), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = build_psd(c.psd);
    ReadOptions options;
    options.keep_image_data = true;
    Document document = DocumentIo::read(file, options);
    if (c.drop_channels) document.channels().clear();
    const Bytes written = DocumentIo::write_layered_rgb8(document, {});
    EXPECT_EQ(first_composite_byte(written), kLayerGrey);
  }
}

// Every 8-bit RGB file of the corpus that opens writes its own image data back, byte for
// byte, except two whose sections cannot stand and are rendered again.
TEST(StoredImageData, EveryEightBitRgbCorpusFileWritesItsCompositeBack) {
  const std::map<std::string, std::string> rendered = {
      {"webtoon-psd/errors/image-compression-invalid.psd", "an unknown compression"},
      {"psd-tools/blend-modes/group-divider-blend-mode.psd", "raw planes cut short by the file's end"},
  };
  const std::map<std::string, std::string>& failures = corpus_read_failures();
  std::size_t kept = 0;
  std::uint64_t stored_bytes = 0;
  std::uint64_t held_bytes = 0;
  for (const std::filesystem::path& path : corpus_files()) {
    const std::string name = std::filesystem::relative(path, corpus_dir()).generic_string();
    const Bytes bytes = load_file(path);
    if (failures.count(name) || bytes.size() < 26 || bytes[23] != 8 || bytes[25] != 3) continue;
    SCOPED_TRACE(name);
    const Document document = read_kept(bytes);
    const Bytes written = DocumentIo::write_layered_rgb8(document, {bytes[5] == 2});
    if (rendered.count(name)) {
      EXPECT_NE(image_data_section(written), image_data_section(bytes));
      continue;
    }
    EXPECT_EQ(image_data_section(written), image_data_section(bytes));
    ++kept;
    if (const auto& stored = document.metadata().stored_image_data) {
      const std::uint64_t held = held_image_data_bytes(*stored);
      EXPECT_LE(held, stored->size);
      stored_bytes += stored->size;
      held_bytes += held;
      if (stored->size >= kPieceSize) {
        std::printf("%-64s composite %9llu bytes, held in %9llu (%.0f%%)\n", name.c_str(),
                    static_cast<unsigned long long>(stored->size), static_cast<unsigned long long>(held),
                    100.0 * double(held) / double(stored->size));
      }
    }
  }
  std::printf("%zu 8-bit RGB corpus files write their image data back as read; their composites"
              " take %llu bytes, held in %llu\n",
              kept, static_cast<unsigned long long>(stored_bytes), static_cast<unsigned long long>(held_bytes));
}

}  // namespace
}  // namespace kestro::psd::test
