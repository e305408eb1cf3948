// Tests of pixel buffer construction, copy on write and range checks.
#include "model/pixel_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <span>
#include <utility>
#include <vector>

namespace kestro {
namespace {

bool shares_storage(const PixelBuffer& a, const PixelBuffer& b) {
  return a.storage_identity() == b.storage_identity();
}

TEST(PixelBuffer, NewBufferIsZeroFilledAndTightlyPacked) {
  const PixelBuffer buffer(3, 2, PixelFormat::rgba8());
  EXPECT_EQ(buffer.byte_size(), 24u);
  EXPECT_EQ(buffer.stride_bytes(), 12);
  for (std::uint8_t byte : buffer.data()) EXPECT_EQ(byte, 0);
  EXPECT_EQ(buffer.pixel(1, 1) - buffer.data().data(), 16);
  EXPECT_EQ(buffer.row(1).data() - buffer.data().data(), 12);
}

TEST(PixelBuffer, ConstructionErrors) {
  const PixelFormat no_channels{ColorModel::rgb, BitDepth::u8, 0};
  const PixelFormat depth12{ColorModel::rgb, static_cast<BitDepth>(12), 3};
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Case {
    const char* name;
    int width, height;
    PixelFormat format;
    const char* message;
  };
  const Case invalid[] = {
      {"negative width", -1, 4, PixelFormat::rgba8(), "PixelBuffer dimensions cannot be negative"},
      {"negative height", 4, -1, PixelFormat::rgba8(), "PixelBuffer dimensions cannot be negative"},
      {"no channels", 1, 1, no_channels, "Pixel format must have at least one channel"},
      {"unsupported depth", 1, 1, depth12, "Unsupported bit depth"},
  };
  for (const Case& c : invalid) {
    SCOPED_TRACE(c.name);
    try {
      PixelBuffer(c.width, c.height, c.format);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  try {
    PixelBuffer(kMax, kMax, PixelFormat::rgbf32());
    FAIL();
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "PixelBuffer allocation would overflow");
  }
  // Fits in 64 bits but not in memory: refused before any allocation.
  EXPECT_THROW(PixelBuffer(kMax, kMax, PixelFormat::rgba8()), std::length_error);
}

TEST(PixelBuffer, ZeroSizedBuffers) {
  const PixelBuffer no_width(0, 5, PixelFormat::rgba8());
  EXPECT_TRUE(no_width.empty());
  EXPECT_EQ(no_width.byte_size(), 0u);
  EXPECT_EQ(no_width.stride_bytes(), 0);
  EXPECT_TRUE(no_width.row(0).empty());

  const PixelBuffer no_height(5, 0, PixelFormat::rgba8());
  EXPECT_EQ(no_height.stride_bytes(), 20);
  try {
    no_height.row(0);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "PixelBuffer row is out of range");
  }

  const PixelBuffer none;
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.data().empty());
  EXPECT_EQ(none.format(), PixelFormat::rgb8());
}

TEST(PixelBuffer, FirstWriteCopiesOnceAndLeavesTheOriginal) {
  PixelBuffer original(4, 4, PixelFormat::rgba8());
  PixelBuffer copy = original;
  ASSERT_TRUE(shares_storage(original, copy));

  copy.pixel(0, 0)[0] = 7;
  EXPECT_FALSE(shares_storage(original, copy));
  EXPECT_EQ(original.data()[0], 0);
  EXPECT_EQ(copy.data()[0], 7);

  const std::uint8_t* own = copy.data().data();
  copy.pixel(1, 0)[0] = 8;
  EXPECT_EQ(copy.data().data(), own);
}

TEST(PixelBuffer, ConstAccessNeverDetachesAndMutableAccessAlways) {
  PixelBuffer original(2, 2, PixelFormat::gray8());
  PixelBuffer copy = original;
  const PixelBuffer& read_only = copy;
  read_only.data();
  read_only.row(1);
  read_only.pixel(1, 1);
  EXPECT_TRUE(shares_storage(original, copy));

  copy.data();  // reading through the writable overload still copies
  EXPECT_FALSE(shares_storage(original, copy));
}

TEST(PixelBuffer, OutOfRangeAccessThrowsWithoutDetaching) {
  PixelBuffer original(3, 3, PixelFormat::rgba8());
  PixelBuffer copy = original;
  const struct {
    int x, y;
  } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 3}};
  for (const auto& p : outside) {
    EXPECT_THROW(copy.pixel(p.x, p.y), std::out_of_range);
    EXPECT_THROW(copy.validate_coordinates(p.x, p.y), std::out_of_range);
  }
  EXPECT_THROW(copy.row(3), std::out_of_range);
  EXPECT_THROW(copy.row(-1), std::out_of_range);
  EXPECT_TRUE(shares_storage(original, copy));
}

TEST(PixelBuffer, MovedFromBufferIsEmptyAndRefusesAccess) {
  PixelBuffer source(4, 4, PixelFormat::rgba8());
  PixelBuffer target = std::move(source);
  EXPECT_EQ(target.width(), 4);
  EXPECT_EQ(target.byte_size(), 64u);
  EXPECT_TRUE(source.empty());
  EXPECT_TRUE(source.data().empty());
  EXPECT_THROW(source.pixel(0, 0), std::out_of_range);
  EXPECT_THROW(std::as_const(source).row(0), std::out_of_range);

  PixelBuffer assigned(1, 1, PixelFormat::gray8());
  assigned = std::move(target);
  EXPECT_TRUE(target.empty());
  EXPECT_THROW(std::as_const(target).pixel(3, 3), std::out_of_range);
}

TEST(PixelBuffer, ClearSetsEveryByteAndDetaches) {
  PixelBuffer original(2, 1, PixelFormat::rgb8());
  PixelBuffer copy = original;
  copy.clear(9);
  for (std::uint8_t byte : std::as_const(copy).data()) EXPECT_EQ(byte, 9);
  EXPECT_EQ(original.data()[0], 0);

  PixelBuffer none;
  none.clear(1);
  EXPECT_TRUE(none.empty());
}

// A buffer of several bands whose every byte tells where it is.
PixelBuffer banded_buffer(int width, int height) {
  PixelBuffer buffer(width, height, PixelFormat::rgba8());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = buffer.row(y).data();
    for (int x = 0; x < width * 4; ++x) row[x] = std::uint8_t(x * 7 + y * 13);
  }
  return buffer;
}

// Copied with memcpy: the test code runs unoptimised, and the seeded session below reads
// every buffer at every step.
std::vector<std::uint8_t> rows_of(const PixelBuffer& buffer) {
  std::vector<std::uint8_t> out(buffer.byte_size());
  for (int y = 0; y < buffer.height(); ++y) {
    const std::span<const std::uint8_t> row = buffer.row(y);
    std::memcpy(out.data() + std::size_t(y) * row.size(), row.data(), row.size());
  }
  return out;
}

// The rows of `buffer` against `model`, row by row, without copying them.
bool rows_match(const PixelBuffer& buffer, const std::vector<std::uint8_t>& model) {
  if (model.size() != buffer.byte_size()) return false;
  for (int y = 0; y < buffer.height(); ++y) {
    const std::span<const std::uint8_t> row = buffer.row(y);
    if (std::memcmp(row.data(), model.data() + std::size_t(y) * row.size(), row.size()) != 0) return false;
  }
  return true;
}

std::vector<std::pair<const void*, std::size_t>> pieces_of(const PixelBuffer& buffer) {
  std::vector<std::pair<const void*, std::size_t>> pieces;
  buffer.visit_storage([&](const void* address, std::size_t bytes) { pieces.emplace_back(address, bytes); });
  return pieces;
}

TEST(PixelBufferBands, RowsAreKeptInBandsOfAboutAQuarterMebibyte) {
  // 512 rgba8 pixels make a 2048-byte row: 128 rows a band.
  const PixelBuffer buffer = banded_buffer(512, 300);
  EXPECT_EQ(buffer.band_rows(), 128);
  EXPECT_TRUE(buffer.contiguous());
  const auto pieces = pieces_of(buffer);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].second, 128u * 2048u);
  EXPECT_EQ(pieces[1].second, 128u * 2048u);
  EXPECT_EQ(pieces[2].second, 44u * 2048u);
  // A new buffer's bands lie one after another: the whole-buffer span is its rows.
  EXPECT_EQ(pieces[1].first, buffer.row(128).data());
  EXPECT_EQ(buffer.row(200).data(), buffer.data().data() + 200 * 2048);
  // Wide rows get bands of one row; small buffers one band.
  EXPECT_EQ(PixelBuffer(30000, 4, PixelFormat::rgbf32()).band_rows(), 1);
  EXPECT_EQ(pieces_of(PixelBuffer(16, 16, PixelFormat::gray8())).size(), 1u);
}

TEST(PixelBufferBands, AWriteCopiesOnlyTheBandOfItsRow) {
  const PixelBuffer original = banded_buffer(512, 300);
  const std::vector<std::uint8_t> before = rows_of(original);
  PixelBuffer copy = original;

  copy.row(130)[5] = 255;  // second band
  copy.pixel(2, 131)[0] = 254;

  std::vector<std::uint8_t> expected = before;
  expected[130 * 2048 + 5] = 255;
  expected[131 * 2048 + 8] = 254;
  EXPECT_EQ(rows_of(copy), expected);
  EXPECT_EQ(rows_of(original), before);

  const auto was = pieces_of(original);
  const auto now = pieces_of(copy);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0], was[0]);  // untouched bands stay shared
  EXPECT_NE(now[1].first, was[1].first);
  EXPECT_EQ(now[1].second, was[1].second);
  EXPECT_EQ(now[2], was[2]);
  EXPECT_FALSE(copy.contiguous());
  EXPECT_TRUE(original.contiguous());

  // The copied band is the copy's own now: writing it again copies nothing.
  const std::uint8_t* own = copy.row(140).data();
  copy.row(141)[0] = 1;
  EXPECT_EQ(copy.row(140).data(), own);
}

TEST(PixelBufferBands, WholeBufferAccessToABufferInPieces) {
  const PixelBuffer original = banded_buffer(512, 300);
  PixelBuffer copy = original;
  copy.row(10)[0] = 99;
  ASSERT_FALSE(copy.contiguous());
  std::vector<std::uint8_t> expected = rows_of(original);
  expected[10 * 2048] = 99;

  // Reading the whole buffer gives the rows in order, made once and then kept.
  const std::span<const std::uint8_t> joined = std::as_const(copy).data();
  EXPECT_EQ(std::vector<std::uint8_t>(joined.begin(), joined.end()), expected);
  EXPECT_EQ(std::as_const(copy).data().data(), joined.data());
  EXPECT_EQ(pieces_of(copy).size(), 4u);  // the three bands and the joined copy

  // Writing through the whole buffer gathers the rows into one block of its own.
  PixelBuffer gathered = copy;
  const std::span<std::uint8_t> whole = gathered.data();
  EXPECT_TRUE(gathered.contiguous());
  EXPECT_EQ(std::vector<std::uint8_t>(whole.begin(), whole.end()), expected);
  EXPECT_EQ(gathered.row(299).data(), whole.data() + 299 * 2048);
  whole[0] = 1;
  EXPECT_EQ(copy.row(0)[0], expected[0]);
  EXPECT_EQ(original.row(10)[0], 130);  // 10 x 13: the pattern as it was
}

// Copies of `first` (rgba8, kWidth x kHeight, holding `model`) written, cleared, copied again
// and recomputed sharing their equal bands, in every order, keep each one's own bytes: a model
// of every buffer as a plain vector is the reference.
constexpr int kWidth = 300, kHeight = 700;  // 1200-byte rows: 128 rows a band, 6 bands

void expect_copies_keep_their_bytes(PixelBuffer first, std::vector<std::uint8_t> model) {
  std::vector<PixelBuffer> buffers{std::move(first)};
  std::vector<std::vector<std::uint8_t>> models{std::move(model)};
  ASSERT_TRUE(rows_match(buffers[0], models[0]));
  std::uint32_t state = 12345;
  const auto next = [&](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  for (int step = 0; step < 400; ++step) {
    const std::size_t i = next(std::uint32_t(buffers.size()));
    switch (next(8)) {
      case 0:  // a copy (an undo state, a clone)
        if (buffers.size() < 8) {
          buffers.push_back(buffers[i]);
          models.push_back(models[i]);
        }
        break;
      case 1: {  // a row
        const int y = int(next(kHeight));
        const int x = int(next(kWidth * 4));
        buffers[i].row(y)[std::size_t(x)] = std::uint8_t(step);
        models[i][std::size_t(y) * kWidth * 4 + std::size_t(x)] = std::uint8_t(step);
        break;
      }
      case 2: {  // a pixel
        const int x = int(next(kWidth)), y = int(next(kHeight));
        buffers[i].pixel(x, y)[3] = std::uint8_t(step + 1);
        models[i][(std::size_t(y) * kWidth + std::size_t(x)) * 4 + 3] = std::uint8_t(step + 1);
        break;
      }
      case 3: {  // the whole buffer
        const std::size_t at = next(kWidth * kHeight * 4);
        buffers[i].data()[at] ^= 0x5a;
        models[i][at] ^= 0x5a;
        break;
      }
      case 4:  // a read of the whole buffer
        ASSERT_EQ(std::vector<std::uint8_t>(std::as_const(buffers[i]).data().begin(),
                                            std::as_const(buffers[i]).data().end()),
                  models[i]);
        break;
      case 5:  // a copy dropped
        if (buffers.size() > 1) {
          buffers.erase(buffers.begin() + std::ptrdiff_t(i));
          models.erase(models.begin() + std::ptrdiff_t(i));
        }
        break;
      case 6: {  // computed afresh from another copy, one row changed, sharing the equal bands
        const std::size_t from = next(std::uint32_t(buffers.size()));
        std::vector<std::uint8_t> bytes = models[from];
        bytes[std::size_t(next(kHeight)) * kWidth * 4 + next(kWidth * 4)] ^= 0xa5;
        PixelBuffer fresh(kWidth, kHeight, PixelFormat::rgba8(), bytes);
        fresh.share_equal_bands(buffers[from]);
        buffers[i] = std::move(fresh);
        models[i] = std::move(bytes);
        break;
      }
      case 7:  // every byte set
        buffers[i].clear(std::uint8_t(step));
        std::fill(models[i].begin(), models[i].end(), std::uint8_t(step));
        break;
    }
    for (std::size_t k = 0; k < buffers.size(); ++k) ASSERT_TRUE(rows_match(buffers[k], models[k])) << step;
  }
  std::vector<std::uint8_t> cleared(std::size_t(kWidth) * kHeight * 4, 3);
  buffers[0].clear(3);
  EXPECT_EQ(rows_of(buffers[0]), cleared);
}

TEST(PixelBufferBands, EveryCopyKeepsItsOwnBytesThroughWritesInAnyOrder) {
  PixelBuffer buffer = banded_buffer(kWidth, kHeight);
  std::vector<std::uint8_t> model = rows_of(buffer);
  expect_copies_keep_their_bytes(std::move(buffer), std::move(model));
}

// A buffer of one row repeated but for some rows: the bands outside those rows are one band
// in many places, which a write to any of them gives memory of its own first; the buffer and
// its copies keep their bytes through every kind of write, as the buffers above.
TEST(PixelBufferBands, ARepeatedRowIsOneBandSharedAmongItsPlaces) {
  std::vector<std::uint8_t> row(std::size_t(kWidth) * 4);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 5 + 1);
  const struct {
    int first, count;
    std::vector<int> own_bands;  // of 6; the last, shorter band is always its own
  } cases[] = {
      {200, 60, {1, 2, 5}},   // rows 200..259: the second band alone, and the third from row 256
      {0, 0, {5}},            // no rows of its own
      {-10, 20, {0, 5}},      // reaching above the first row
      {690, 30, {5}},         // within the last band, past the last row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " + " << c.count);
    PixelBuffer buffer = PixelBuffer::repeating_row(kWidth, kHeight, PixelFormat::rgba8(), row, c.first, c.count);
    std::vector<std::uint8_t> model;
    for (int y = 0; y < kHeight; ++y) model.insert(model.end(), row.begin(), row.end());
    ASSERT_TRUE(rows_match(buffer, model));
    EXPECT_FALSE(buffer.contiguous());
    // The shared bands are one piece of memory, each own band a piece of its own.
    const auto pieces = pieces_of(buffer);
    ASSERT_EQ(pieces.size(), 6u);
    const void* shared = nullptr;
    for (std::size_t b = 0; b < pieces.size(); ++b) {
      const bool own = std::find(c.own_bands.begin(), c.own_bands.end(), int(b)) != c.own_bands.end();
      if (own) {
        for (std::size_t o = 0; o < pieces.size(); ++o) {
          if (o != b) {
            EXPECT_NE(pieces[o].first, pieces[b].first) << b;
          }
        }
      } else {
        if (shared == nullptr) shared = pieces[b].first;
        EXPECT_EQ(pieces[b].first, shared) << b;
      }
    }
    // Own rows are written in place; a write to a shared band copies that band alone.
    if (c.count > 0) {
      const int y = std::max(c.first, 0);
      const std::uint8_t* own = buffer.row(y).data();
      buffer.row(y)[0] = 77;
      model[std::size_t(y) * row.size()] = 77;
      EXPECT_EQ(buffer.row(y).data(), own);
    }
    buffer.row(kHeight / 2 + 100)[4] = 78;  // row 450, the fourth band, shared in every case
    model[std::size_t(kHeight / 2 + 100) * row.size() + 4] = 78;
    ASSERT_TRUE(rows_match(buffer, model));
    if (shared != nullptr) {
      EXPECT_EQ(pieces_of(buffer)[0].first == shared, c.count == 0 || c.first >= 128);
    }
    expect_copies_keep_their_bytes(std::move(buffer), std::move(model));
  }
  EXPECT_THROW(PixelBuffer::repeating_row(kWidth, 2, PixelFormat::rgba8(), std::span(row).first(8), 0, 0),
               std::invalid_argument);
}

TEST(PixelBuffer, UninitializedBuffersHaveTheirSizeAndTakeWrites) {
  PixelBuffer buffer = PixelBuffer::uninitialized(3, 2, PixelFormat::rgb8());
  EXPECT_EQ(buffer.byte_size(), 18u);
  for (std::uint8_t& byte : buffer.data()) byte = 4;
  EXPECT_EQ(buffer.row(1)[8], 4);
  EXPECT_THROW(PixelBuffer::uninitialized(-1, 2, PixelFormat::rgb8()), std::invalid_argument);
}

}  // namespace
}  // namespace kestro
