// Packing kept image-data rows: whatever the rows hold (smooth or noisy samples, PackBits
// packets of every kind, packets cut short or running past the row's width) they unpack to
// exactly the stored bytes, and a photograph's rows are held in about half of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "psd/detail/image_data_packing.h"
#include "psd/packbits.h"

namespace kestro::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rows {
  Bytes stored;
  std::vector<std::uint32_t> lengths;
};

// A photograph-like sample: a smooth field under noise of a few levels.
std::uint8_t photo_sample(std::size_t x, std::size_t y, std::mt19937& random) {
  const double field = 128 + 60 * std::sin(double(x) / 40) * std::cos(double(y) / 55);
  return std::uint8_t(std::lround(field) + int(random() % 7) - 3);
}

Rows raw_rows(std::size_t width, std::size_t count, bool photo) {
  std::mt19937 random(7);
  Rows rows;
  for (std::size_t y = 0; y < count; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      rows.stored.push_back(photo ? photo_sample(x, y, random) : std::uint8_t(random()));
    }
    rows.lengths.push_back(std::uint32_t(width));
  }
  return rows;
}

// Rows encoded as PackBits: runs, literals and pairs, from flat stretches among noise.
Rows packbits_rows(std::size_t width, std::size_t count) {
  std::mt19937 random(11);
  Rows rows;
  for (std::size_t y = 0; y < count; ++y) {
    Bytes row(width);
    for (std::size_t x = 0; x < width; ++x) {
      row[x] = (x / 50 + y) % 3 == 0 ? std::uint8_t(y) : photo_sample(x, y, random);
    }
    const Bytes encoded = encode_packbits_row(row);
    rows.stored.insert(rows.stored.end(), encoded.begin(), encoded.end());
    rows.lengths.push_back(std::uint32_t(encoded.size()));
  }
  return rows;
}

// PackBits rows as a damaged file may hold them: packets cut short by the row's end, a
// literal claiming more bytes than the row holds, a run going on past the width, no-op
// headers and empty rows, among rows that decode as they should.
Rows damaged_packbits_rows(std::size_t width, std::size_t count) {
  const Rows whole = packbits_rows(width, count);
  Rows rows;
  std::size_t at = 0;
  for (std::size_t y = 0; y < count; ++y) {
    Bytes row(whole.stored.begin() + std::ptrdiff_t(at), whole.stored.begin() + std::ptrdiff_t(at + whole.lengths[y]));
    at += whole.lengths[y];
    switch (y % 6) {
      case 1: row.pop_back(); break;
      case 2: row.insert(row.end(), {0x81, std::uint8_t(y)}); break;
      case 3: row.insert(row.begin(), 0x80); break;
      case 4: row.clear(); break;
      case 5: row.insert(row.end(), {9, 1, 2, 3}); break;
      default: break;
    }
    rows.stored.insert(rows.stored.end(), row.begin(), row.end());
    rows.lengths.push_back(std::uint32_t(row.size()));
  }
  return rows;
}

TEST(ImageDataPacking, RowsUnpackToExactlyTheirStoredBytes) {
  struct Case {
    const char* name;
    Rows rows;
    SectionRowLayout layout;
    std::uint64_t first;
    bool packs;  // false: kept as read, nothing to unpack
  };
  const Case cases[] = {
      {"raw photograph rows across a plane's start", raw_rows(301, 40, true), {false, 301, 25}, 10, true},
      {"raw noise", raw_rows(64, 64, false), {false, 64, 1000}, 0, false},
      {"raw rows one sample wide", raw_rows(1, 500, true), {false, 1, 100}, 0, true},
      {"PackBits runs, literals and pairs", packbits_rows(333, 60), {true, 333, 20}, 5, true},
      {"damaged PackBits rows", damaged_packbits_rows(300, 120), {true, 300, 50}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = pack_section_rows(c.rows.stored, c.rows.lengths, c.first, c.layout);
    ASSERT_EQ(!packed.empty(), c.packs);
    if (packed.empty()) continue;
    EXPECT_LT(packed.size(), c.rows.stored.size());
    Bytes out(c.rows.stored.size(), 0xA5);
    ASSERT_TRUE(unpack_section_rows(packed, c.rows.lengths, c.first, c.layout, out));
    EXPECT_TRUE(out == c.rows.stored);
  }
}

TEST(ImageDataPacking, APhotographIsHeldInAboutHalfItsBytesAndNoiseAsRead) {
  const Rows photo = raw_rows(1000, 200, true);
  const Bytes packed = pack_section_rows(photo.stored, photo.lengths, 0, {false, 1000, 200});
  // Noise of 7 equally likely levels around a smooth field: log2(7) = 2.8 bits a sample at
  // best, 3.5 with the prediction's own noise; Rice codes add a little.
  EXPECT_GT(packed.size(), photo.stored.size() * 28 / 80);
  EXPECT_LT(packed.size(), photo.stored.size() * 45 / 80);
  const Rows noise = raw_rows(1000, 20, false);
  EXPECT_TRUE(pack_section_rows(noise.stored, noise.lengths, 0, {false, 1000, 20}).empty());
}

TEST(ImageDataPacking, PackingsThatDoNotFitTheirRowsAreRefused) {
  const Rows rows = raw_rows(100, 30, true);
  const Bytes packed = pack_section_rows(rows.stored, rows.lengths, 0, {false, 100, 30});
  ASSERT_FALSE(packed.empty());
  Bytes out(rows.stored.size());
  Bytes cut(packed.begin(), packed.end() - 1);
  EXPECT_FALSE(unpack_section_rows(cut, rows.lengths, 0, {false, 100, 30}, out));
  Bytes longer(rows.stored.size() + 100);
  std::vector<std::uint32_t> more = rows.lengths;
  more.push_back(100);
  EXPECT_FALSE(unpack_section_rows(packed, more, 0, {false, 100, 31}, longer));
  // Raw rows whose lengths are not the width.
  std::vector<std::uint32_t> uneven = rows.lengths;
  uneven[0] = 99;
  uneven[1] = 101;
  EXPECT_FALSE(unpack_section_rows(packed, uneven, 0, {false, 100, 30}, out));
}

}  // namespace
}  // namespace kestro::psd
