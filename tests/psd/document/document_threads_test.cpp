// Reading and writing documents on worker threads (also run under ThreadSanitizer): every
// worker count, and KESTRO_RENDER_SINGLE_THREADED, gives the same document, warnings and
// bytes as one thread, also where one layer is split over the workers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/psd_builder.h"

namespace kestro::psd {
namespace {

struct Opened {
  std::vector<std::uint8_t> written;  // with one worker, so that only the read varies
  std::vector<std::string> warnings;
};

Opened open_with(const std::vector<std::uint8_t>& file, std::size_t workers) {
  Opened opened;
  ReadOptions options;
  options.warnings = &opened.warnings;
  options.workers = workers;
  opened.written = DocumentIo::write_layered_rgb8(DocumentIo::read(file, options), {false, 1});
  return opened;
}

// Under ThreadSanitizer, which runs this many times slower, every sixth file is enough to put
// each way of decoding and encoding on the workers; the other builds read every file.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kFileStride = 6;
#else
constexpr std::size_t kFileStride = 1;
#endif

TEST(DocumentThreads, EveryWorkerCountReadsAndWritesTheSameBytes) {
  const std::vector<std::filesystem::path> files = test::corpus_files();
  for (std::size_t index = 0; index < files.size(); index += kFileStride) {
    const std::filesystem::path& path = files[index];
    if (test::corpus_read_failures().count(
            std::filesystem::relative(path, test::corpus_dir()).generic_string()) != 0) {
      continue;
    }
    SCOPED_TRACE(path.string());
    const std::vector<std::uint8_t> file = test::load_file(path);
    const Opened one = open_with(file, 1);
    const Document document = DocumentIo::read(file, {});
    for (const std::size_t workers : {2, 8}) {
      SCOPED_TRACE(workers);
      const Opened many = open_with(file, workers);
      EXPECT_TRUE(many.written == one.written);
      EXPECT_EQ(many.warnings, one.warnings);
      EXPECT_TRUE(DocumentIo::write_layered_rgb8(document, {false, workers}) == one.written);
    }
    ASSERT_EQ(setenv("KESTRO_RENDER_SINGLE_THREADED", "", 1), 0);
    const Opened single = open_with(file, 8);
    unsetenv("KESTRO_RENDER_SINGLE_THREADED");
    EXPECT_TRUE(single.written == one.written);
    EXPECT_EQ(single.warnings, one.warnings);
  }
}

// One layer large enough to be split over the workers (1200 x 1000 RGBA and a mask).
constexpr int kSplitWidth = 1200;
constexpr int kSplitHeight = 1000;

std::uint8_t split_red(int x, int y) { return std::uint8_t(x * 7 + y * 3); }
std::uint8_t split_green(int x, int y) { return std::uint8_t(x ^ y); }
std::uint8_t split_blue(int x, int y) { return std::uint8_t(x + 2 * y); }
std::uint8_t split_mask(int, int y) { return std::uint8_t(y / 4); }

test::Bytes split_plane(std::uint8_t (*value)(int, int)) {
  test::Bytes plane;
  for (int y = 0; y < kSplitHeight; ++y) {
    for (int x = 0; x < kSplitWidth; ++x) plane.push_back(value(x, y));
  }
  return plane;
}

test::Bytes split_zlib(const test::Bytes& data) {
  uLongf size = compressBound(data.size());
  test::Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

// Rows whose last packet keeps only this many of its bytes when rows are cut short.
constexpr std::size_t kCutRowKeeps = 20;
bool cut_row(int y) { return y % 100 == 7; }
// Where a cut row's samples end: nine literals of 128, then 20 of the last 48.
constexpr int kCutRowEnd = 9 * 128 + int(kCutRowKeeps);

// PackBits rows made of literal runs only, behind their table of row lengths. With
// `cut_rows` the rows cut_row picks lose the end of their last literal (damaged rows, which
// decode as far as they go).
test::Bytes split_packbits(const test::Bytes& plane, bool cut_rows = false) {
  test::Bytes table;
  test::Bytes rows;
  for (int y = 0; y < kSplitHeight; ++y) {
    std::size_t length = 0;
    for (int x = 0; x < kSplitWidth; x += 128) {
      const int run = std::min(128, kSplitWidth - x);
      const int kept = cut_rows && cut_row(y) && x + run == kSplitWidth ? int(kCutRowKeeps) : run;
      rows.push_back(std::uint8_t(run - 1));
      rows.insert(rows.end(), plane.begin() + y * kSplitWidth + x, plane.begin() + y * kSplitWidth + x + kept);
      length += std::size_t(kept) + 1;
    }
    table.push_back(std::uint8_t(length >> 8));
    table.push_back(std::uint8_t(length));
  }
  table.insert(table.end(), rows.begin(), rows.end());
  return table;
}

test::Bytes split_layer_file(std::vector<test::TestChannel> channels) {
  test::TestLayer layer;
  layer.bottom = kSplitHeight;
  layer.right = kSplitWidth;
  layer.channels = std::move(channels);
  layer.mask_data = test::concat({test::u32be(0), test::u32be(0), test::u32be(kSplitHeight),
                                  test::u32be(kSplitWidth), test::Bytes{0, 0, 0, 0}});
  test::TestPsd psd;
  psd.width = kSplitWidth;
  psd.height = kSplitHeight;
  psd.layers = {std::move(layer)};
  return test::build_psd(psd);
}

// Its planes stored every way a plane can be: red raw, green PackBits, blue zlib with
// prediction, transparency as a zlib stream that runs one byte past its plane (so it is
// dropped and the layer is opaque), the mask as plain zlib. A zlib plane splits the layer
// into planes.
test::Bytes split_by_planes_file() {
  test::Bytes blue = split_plane(split_blue);
  for (int y = 0; y < kSplitHeight; ++y) {
    for (int x = kSplitWidth - 1; x > 0; --x) {
      blue[std::size_t(y) * kSplitWidth + x] = std::uint8_t(blue[std::size_t(y) * kSplitWidth + x] -
                                                            blue[std::size_t(y) * kSplitWidth + x - 1]);
    }
  }
  // Not what the layer shows: the rows decoded before the stream fails are dropped too.
  test::Bytes alpha(std::size_t(kSplitWidth) * kSplitHeight + 1, 100);
  return split_layer_file({{0, 0, split_plane(split_red), std::nullopt},
                           {1, 1, split_packbits(split_plane(split_green)), std::nullopt},
                           {2, 3, split_zlib(blue), std::nullopt},
                           {-1, 2, split_zlib(alpha), std::nullopt},
                           {-2, 2, split_zlib(split_plane(split_mask)), std::nullopt}});
}

// Split into planes with no green plane at all (green stays 0): red zlib, blue raw,
// transparency zlib and opaque, the mask zlib.
test::Bytes split_by_planes_without_green_file() {
  const test::Bytes opaque(std::size_t(kSplitWidth) * kSplitHeight, 255);
  return split_layer_file({{0, 2, split_zlib(split_plane(split_red)), std::nullopt},
                           {2, 0, split_plane(split_blue), std::nullopt},
                           {-1, 2, split_zlib(opaque), std::nullopt},
                           {-2, 2, split_zlib(split_plane(split_mask)), std::nullopt}});
}

// Only raw and PackBits planes, which split the layer into row ranges: red raw, green
// PackBits with ten rows cut short, blue PackBits, transparency PackBits whose rows run past
// its bytes (so it is dropped and the layer is opaque), the mask raw.
test::Bytes split_by_rows_file() {
  test::Bytes alpha = split_packbits(test::Bytes(std::size_t(kSplitWidth) * kSplitHeight, 255));
  alpha.resize(alpha.size() - 5);
  return split_layer_file({{0, 0, split_plane(split_red), std::nullopt},
                           {1, 1, split_packbits(split_plane(split_green), true), std::nullopt},
                           {2, 1, split_packbits(split_plane(split_blue)), std::nullopt},
                           {-1, 1, alpha, std::nullopt},
                           {-2, 0, split_plane(split_mask), std::nullopt}});
}

TEST(DocumentThreads, ALayerSplitOverTheWorkersDecodesEveryPlane) {
  struct Case {
    const char* name;
    test::Bytes file;
    bool cut_rows;
    bool no_green;
    const char* warning;  // how the warning about damaged rows begins; null for none
  };
  const Case cases[] = {
      {"split by planes", split_by_planes_file(), false, false, "1000 compressed image rows"},
      {"split by planes without green", split_by_planes_without_green_file(), false, true, nullptr},
      {"split by row ranges", split_by_rows_file(), true, false, "1010 compressed image rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t workers : {1, 2, 8}) {
      SCOPED_TRACE(workers);
      std::vector<std::string> warnings;
      ReadOptions options;
      options.warnings = &warnings;
      options.workers = workers;
      const Document document = DocumentIo::read(c.file, options);
      ASSERT_EQ(document.layers().size(), 1u);
      const Layer& layer = document.layers()[0];
      ASSERT_EQ(layer.pixels().format().channels, 4);
      ASSERT_TRUE(layer.mask());
      int wrong_rows = 0;
      for (int y = 0; y < kSplitHeight; ++y) {
        const std::span<const std::uint8_t> row = layer.pixels().row(y);
        const std::span<const std::uint8_t> mask = layer.mask()->pixels.row(y);
        bool same = true;
        for (int x = 0; x < kSplitWidth && same; ++x) {
          const std::uint8_t* p = row.data() + std::size_t(x) * 4;
          const std::uint8_t green =
              c.no_green || (c.cut_rows && cut_row(y) && x >= kCutRowEnd) ? 0 : split_green(x, y);
          same = p[0] == split_red(x, y) && p[1] == green && p[2] == split_blue(x, y) &&
                 p[3] == 255 && mask[std::size_t(x)] == split_mask(x, y);
        }
        wrong_rows += same ? 0 : 1;
      }
      EXPECT_EQ(wrong_rows, 0);
      if (c.warning == nullptr) {
        EXPECT_TRUE(warnings.empty());
        continue;
      }
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
    }
  }
}

}  // namespace
}  // namespace kestro::psd
