// Tests of one conversion: operations, clamping, flattening, resolution, metadata, paths and errors.
#include "pipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "damaged_sources.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

using test::DecodedImage;
using test::read_image;
using test::TempDir;
using test::write_image;

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override { test::start_library(); }

  DazoImageOperation operation(const std::string& source, const std::string& output, int type) {
    source_ = source;
    output_ = output;
    DazoImageOperation op{};
    op.source_path = source_.c_str();
    op.output_path = output_.c_str();
    op.type = type;
    return op;
  }

  TempDir dir_;
  std::string source_;
  std::string output_;
};

TEST_F(Pipeline, EachOperationWritesItsSize) {
  struct Case {
    const char* name;
    int type;
    DazoImageRect rect;
    int target_width;
    int target_height;
    int render_width;
    int render_height;
    int width;
    int height;
  };
  const Case cases[] = {
      {"crop", DAZO_IMAGE_OPERATION_CROP, {10, 20, 100, 50}, 0, 0, 0, 0, 100, 50},
      {"resize", DAZO_IMAGE_OPERATION_RESIZE, {}, 200, 0, 0, 0, 200, 100},
      {"convert", DAZO_IMAGE_OPERATION_CONVERT, {}, 0, 0, 0, 0, 400, 200},
      {"crop-resize", DAZO_IMAGE_OPERATION_CROP_RESIZE, {0, 0, 200, 200}, 100, 0, 0, 0, 100, 100},
      {"render-crop", DAZO_IMAGE_OPERATION_RENDER_CROP, {}, 0, 0, 120, 80, 120, 80},
  };
  const std::string source = dir_.file("source.png");
  write_image(source, 400, 200, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(source, dir_.file(std::string(c.name) + ".png"), c.type);
    op.rect = c.rect;
    op.target_width = c.target_width;
    op.target_height = c.target_height;
    op.render_width = c.render_width;
    op.render_height = c.render_height;
    op.render_transform[0] = op.render_transform[3] = 1.0;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    const DecodedImage out = read_image(op.output_path);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
  }
}

TEST_F(Pipeline, CropClampsTheRectangleIntoTheImage) {
  struct Case {
    const char* name;
    DazoImageRect rect;
    int width;
    int height;
    int first_x;  // source column of the output's first column
    int first_y;
  };
  const Case cases[] = {
      {"inside", {10, 5, 20, 30}, 20, 30, 10, 5},
      {"empty width keeps the image", {10, 10, 0, 5}, 100, 50, 0, 0},
      {"empty height keeps the image", {10, 10, 5, -1}, 100, 50, 0, 0},
      {"negative left keeps the width", {-10, 0, 30, 50}, 30, 50, 0, 0},
      {"bottom clamped", {0, 45, 100, 100}, 100, 5, 0, 45},
      {"negative top past the edge", {0, -20, 100, 1000}, 100, 50, 0, 0},
  };
  const std::string source = dir_.file("source.png");
  write_image(source, 100, 50, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(source, dir_.file("crop.png"), DAZO_IMAGE_OPERATION_CROP);
    op.rect = c.rect;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    const DecodedImage out = read_image(op.output_path);
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(out.at(0, 0, b), test::gradient(c.first_x, c.first_y, b));
    EXPECT_EQ(out.at(c.width - 1, c.height - 1, 0), test::gradient(c.first_x + c.width - 1, c.first_y + c.height - 1, 0));
  }
}

// A rectangle beside the image has nothing to crop: clamping it into the image would give its
// last column or row. The failure leaves an existing output as it was.
TEST_F(Pipeline, CropWhollyOutsideTheImageFails) {
  struct Case {
    const char* name;
    int type;
    DazoImageRect rect;
  };
  const Case cases[] = {
      {"right of the image", DAZO_IMAGE_OPERATION_CROP, {5000, 0, 10, 50}},
      {"starting at the right edge", DAZO_IMAGE_OPERATION_CROP, {100, 0, 10, 50}},
      {"below the image", DAZO_IMAGE_OPERATION_CROP, {0, 50, 100, 20}},
      {"left of the image", DAZO_IMAGE_OPERATION_CROP, {-30, 0, 30, 50}},
      {"above the image", DAZO_IMAGE_OPERATION_CROP, {0, -80, 100, 70}},
      {"crop-resize beside the image", DAZO_IMAGE_OPERATION_CROP_RESIZE, {800, 300, 1200, 1200}},
  };
  const std::string source = dir_.file("source.png");
  write_image(source, 100, 50, 3);
  const std::string output = dir_.file("kept.png");
  write_image(output, 7, 3, 3);
  const std::string before = test::file_bytes(output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(source, output, c.type);
    op.rect = c.rect;
    op.target_width = 20;
    const PipelineResult result = process_with_vips(op);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
    EXPECT_EQ(result.message, "cannot " + std::string(c.type == DAZO_IMAGE_OPERATION_CROP ? "crop " : "crop and resize ") +
                                  source + ": the crop rectangle (left " + std::to_string(c.rect.left) + ", top " +
                                  std::to_string(c.rect.top) + ", " + std::to_string(c.rect.width) + " x " +
                                  std::to_string(c.rect.height) + ") lies outside the 100 x 50 image");
    EXPECT_EQ(test::file_bytes(output), before);
  }
  EXPECT_EQ(test::folder_names(dir_.path()), (std::vector<std::string>{"kept.png", "source.png"}));
}

std::string incomplete(const std::string& source) {
  return "cannot read " + source + ": its image data is incomplete (truncated or damaged)";
}

// A source whose data falls short fails wherever the pixels the conversion needs are missing,
// with one text, and the output stays as it was: a file that ends early, one whose image data
// ends early before a well-formed end (libvips only warns about such a JPEG and fills it with
// grey), and one whose header declares more rows than its data holds. Also a crop whose last
// rows fall in the missing part (libvips itself loses that failure on some runs) and interlaced
// PNG and progressive JPEG files, whose every row needs the whole file. A crop of rows the file
// holds in full succeeds with the pixels of the whole file.
TEST_F(Pipeline, MissingImageDataFailsAndLeavesTheOutput) {
  constexpr int kWidth = 300;
  constexpr int kHeight = 200;
  using test::Damage;
  struct Case {
    const char* name;
    const char* file;  // saved with the options in brackets
    Damage damage;
    int type;
    DazoImageRect rect;
    bool ok;
  };
  constexpr DazoImageRect kAll{};
  constexpr DazoImageRect kMissingRows{0, 0, kWidth, 160};
  const Case cases[] = {
      {"PNG cut, converted", "png", Damage::kCut, DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"PNG cut, cropped into the missing rows", "png", Damage::kCut, DAZO_IMAGE_OPERATION_CROP, kMissingRows, false},
      {"PNG cut, cropped to rows it holds", "png", Damage::kCut, DAZO_IMAGE_OPERATION_CROP, {10, 5, 100, 20}, true},
      {"PNG cut, render-cropped", "png", Damage::kCut, DAZO_IMAGE_OPERATION_RENDER_CROP, kAll, false},
      {"interlaced PNG cut, cropped at the top", "png[interlace]", Damage::kCut, DAZO_IMAGE_OPERATION_CROP,
       {0, 0, 50, 50}, false},
      {"PNG ending too soon, converted", "png", Damage::kEndTooSoon, DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"PNG ending too soon, cropped to rows it holds", "png", Damage::kEndTooSoon, DAZO_IMAGE_OPERATION_CROP,
       {10, 5, 100, 20}, true},
      {"PNG taller than its data, converted", "png", Damage::kTaller, DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"PNG taller than its data, cropped to rows it holds", "png", Damage::kTaller, DAZO_IMAGE_OPERATION_CROP,
       {0, 0, kWidth, 160}, true},
      {"JPEG cut, resized", "jpg", Damage::kCut, DAZO_IMAGE_OPERATION_RESIZE, kAll, false},
      {"JPEG cut, cropped into the missing rows", "jpg", Damage::kCut, DAZO_IMAGE_OPERATION_CROP, kMissingRows, false},
      {"JPEG cut, cropped to rows it holds", "jpg", Damage::kCut, DAZO_IMAGE_OPERATION_CROP, {0, 0, kWidth, 16}, true},
      {"progressive JPEG cut, cropped at the top", "jpg[interlace]", Damage::kCut, DAZO_IMAGE_OPERATION_CROP,
       {0, 0, 50, 50}, false},
      {"JPEG ending too soon, converted", "jpg", Damage::kEndTooSoon, DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"JPEG ending too soon, cropped into the missing rows", "jpg", Damage::kEndTooSoon, DAZO_IMAGE_OPERATION_CROP,
       kMissingRows, false},
      {"JPEG ending too soon, cropped to rows it holds", "jpg", Damage::kEndTooSoon, DAZO_IMAGE_OPERATION_CROP,
       {0, 0, kWidth, 16}, true},
      {"JPEG ending too soon, render-cropped", "jpg", Damage::kEndTooSoon, DAZO_IMAGE_OPERATION_RENDER_CROP, kAll,
       false},
      {"progressive JPEG ending too soon, cropped at the top", "jpg[interlace]", Damage::kEndTooSoon,
       DAZO_IMAGE_OPERATION_CROP, {0, 0, 50, 50}, false},
      {"JPEG taller than its data, resized", "jpg", Damage::kTaller, DAZO_IMAGE_OPERATION_RESIZE, kAll, false},
      {"JPEG taller than its data, cropped to rows it holds", "jpg", Damage::kTaller, DAZO_IMAGE_OPERATION_CROP,
       {0, 0, kWidth, 160}, true},
      {"WebP cut, converted", "webp", Damage::kCut, DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"WebP ending too soon, converted", "webp", Damage::kEndTooSoon, DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"WebP taller than its data, converted", "webp", Damage::kTaller, DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"lossless WebP ending too soon, converted", "webp[lossless]", Damage::kEndTooSoon,
       DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
      {"lossless WebP taller than its data, converted", "webp[lossless]", Damage::kTaller,
       DAZO_IMAGE_OPERATION_CONVERT, kAll, false},
  };
  const std::string output = dir_.file("kept.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = c.file;
    const std::string suffix = saved.substr(0, saved.find('['));
    const std::string whole = dir_.file("whole." + suffix);
    write_image(whole + saved.substr(suffix.size()), kWidth, kHeight, 3, test::noise);
    const std::string cut = dir_.file("cut." + suffix);
    std::ofstream(cut, std::ios::binary) << test::damaged(test::file_bytes(whole), c.damage);
    write_image(output, 7, 3, 3);
    const std::string before = test::file_bytes(output);

    DazoImageOperation op = operation(cut, output, c.type);
    op.rect = c.rect;
    op.target_width = 100;
    op.render_width = 64;
    op.render_height = 48;
    op.render_transform[0] = op.render_transform[3] = 1.0;
    const PipelineResult result = process_with_vips(op);
    EXPECT_EQ(result.ok, c.ok) << result.message;
    if (c.ok) {
      DazoImageOperation reference_op = operation(whole, dir_.file("reference.png"), c.type);
      reference_op.rect = c.rect;
      ASSERT_TRUE(process_with_vips(reference_op).ok);
      EXPECT_EQ(read_image(output).pixels, read_image(dir_.file("reference.png")).pixels);
      continue;
    }
    EXPECT_EQ(result.code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
    EXPECT_EQ(result.message, incomplete(cut));
    EXPECT_EQ(test::file_bytes(output), before);
  }
}

// A source cut anywhere before its last pixel fails with the one text and leaves the output as
// it was: inside its signature (once enough of it is there to tell the file from text), its
// headers or its image data, whichever loader took what is left of it. A shorter beginning keeps
// its loader's error. (A PNG or WebP cut after its image data converts, tested below.)
// Cuts at every byte of the signatures and first headers, at every 11th of the first kilobyte
// (no marker segment libvips writes in a JPEG is shorter; a GIF's colour table fills most of it)
// and at every 101st after it; the cut-short test tells every byte of such files apart.
TEST_F(Pipeline, SourcesCutAnywhereFailWithOneText) {
  struct Case {
    const char* file;  // saved with the options in brackets
    std::size_t recognised;
  };
  const Case cases[] = {
      {"jpg", 2}, {"jpg[interlace]", 2}, {"png", 2}, {"png[interlace]", 2}, {"gif", 3}, {"webp", 4}, {"tif", 3},
      {"plain tif", 3},
  };
  const std::string output = dir_.file("kept.png");
  write_image(output, 7, 3, 3);
  const std::string before = test::file_bytes(output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string saved = c.file;
    const std::string suffix = saved.ends_with("tif") ? "tif" : saved.substr(0, saved.find('['));
    const std::string whole = dir_.file("whole." + suffix);
    if (saved == "plain tif") {
      test::write_plain_tiff(whole, 40, 30, test::noise);
    } else {
      write_image(whole + saved.substr(suffix.size()), 40, 30, 3, test::noise);
    }
    const std::string bytes = test::file_bytes(whole);
    const std::string cut = dir_.file("cut." + suffix);
    const std::size_t end = suffix == "png" || suffix == "webp" ? test::image_data_end(bytes) : bytes.size();
    for (std::size_t size = 0; size < end; size += size < 48 ? 1 : size < 1024 ? 11 : 101) {
      std::ofstream(cut, std::ios::binary) << bytes.substr(0, size);
      const PipelineResult result = process_with_vips(operation(cut, output, DAZO_IMAGE_OPERATION_CONVERT));
      const bool told = size >= c.recognised ? result.message == incomplete(cut) : result.message != incomplete(cut);
      if (result.ok || result.code != DAZO_IMAGE_ERROR_PROCESSING_FAILED || !told ||
          test::file_bytes(output) != before) {
        ADD_FAILURE() << "cut at " << size << " of " << bytes.size() << ": " << result.message;
        break;
      }
    }
  }
}

// One rule for a source cut after its last pixel, in what follows its image data: it converts to
// the pixels of the whole file, whether the cut falls in a PNG's chunks after its image data (a
// text chunk, the end chunk) or in a WebP's (its EXIF chunk, an animation's second frame), also
// when such a chunk declares more bytes than the file holds. One byte less of the image data
// fails with the one text.
TEST_F(Pipeline, ASourceCutAfterItsLastPixelConverts) {
  const auto set_u32 = [](std::string& bytes, std::size_t at, std::uint32_t value, bool little_endian) {
    for (int i = 0; i < 4; ++i) bytes[at + (little_endian ? i : 3 - i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  write_image(dir_.file("photo.png"), 40, 30, 3, test::noise);
  const std::string png = test::file_bytes(dir_.file("photo.png"));
  const std::size_t png_pixels = test::image_data_end(png);
  std::string png_text = png.substr(0, png_pixels);
  test::append_png_chunk(png_text, "tEXt", std::string("Comment\0", 8) + std::string(100, 'x'));
  png_text += png.substr(png_pixels);
  std::string png_text_too_long = png_text;
  set_u32(png_text_too_long, png_pixels, 100000, false);
  write_image(dir_.file("photo.webp"), 40, 30, 3, test::noise);
  const std::string webp = test::file_bytes(dir_.file("photo.webp"));
  const std::size_t webp_pixels = test::image_data_end(webp);
  std::string webp_exif_too_long = webp;
  ASSERT_NE(webp.find("EXIF", webp_pixels), std::string::npos);
  set_u32(webp_exif_too_long, webp.find("EXIF", webp_pixels) + 4, 100000, true);
  write_image(dir_.file("animation.webp"), 40, 30, 3, test::noise,
              [](VipsImage* image) { vips_image_set_int(image, "page-height", 15); });
  const std::string animation = test::file_bytes(dir_.file("animation.webp"));
  const std::size_t animation_pixels = test::image_data_end(animation);

  struct Case {
    const char* name;
    std::string whole;  // the file the cut one is compared with
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"PNG cut in a text chunk after its image data", png_text, png_text.substr(0, png_pixels + 50), true},
      {"PNG cut right after its image data", png_text, png_text.substr(0, png_pixels), true},
      {"PNG cut in its end chunk", png_text, png_text.substr(0, png_text.size() - 3), true},
      {"PNG text chunk after its image data longer than the file", png_text, png_text_too_long, true},
      {"PNG cut in its image data's checksum", png_text, png_text.substr(0, png_pixels - 1), false},
      {"WebP cut in its EXIF chunk", webp, webp.substr(0, webp.size() - 20), true},
      {"WebP cut right after its image", webp, webp.substr(0, webp_pixels), true},
      {"WebP EXIF chunk longer than the file", webp, webp_exif_too_long, true},
      {"WebP cut in its image", webp, webp.substr(0, webp_pixels - 1), false},
      {"animated WebP cut in its second frame", animation, animation.substr(0, animation_pixels + 100), true},
      {"animated WebP cut in its first frame", animation, animation.substr(0, animation_pixels - 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string suffix = c.bytes.starts_with("RIFF") ? ".webp" : ".png";
    const std::string whole = dir_.file("whole" + suffix);
    const std::string cut = dir_.file("cut" + suffix);
    std::ofstream(whole, std::ios::binary) << c.whole;
    std::ofstream(cut, std::ios::binary) << c.bytes;
    ASSERT_TRUE(process_with_vips(operation(whole, dir_.file("reference.png"), DAZO_IMAGE_OPERATION_CONVERT)).ok);
    const PipelineResult result = process_with_vips(operation(cut, dir_.file("out.png"), DAZO_IMAGE_OPERATION_CONVERT));
    if (!c.ok) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, incomplete(cut));
      continue;
    }
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(read_image(dir_.file("out.png")).pixels, read_image(dir_.file("reference.png")).pixels);
  }
}

// An uncompressed RGB TIFF of width x height noise, little-endian, its directory first and its
// pixels last, in strips of `piece` rows or in tiles of piece x piece pixels; the byte count of
// piece i of n is byte_count(i, n, its size).
using TiffByteCount = std::function<std::uint32_t(std::size_t i, std::size_t n, std::uint32_t size)>;

std::string plain_tiff_in_pieces(int width, int height, int piece, bool tiled, const TiffByteCount& byte_count) {
  const auto put = [](std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i, value >>= 8) bytes.push_back(static_cast<char>(value & 0xff));
  };
  const int across = tiled ? (width + piece - 1) / piece : 1;
  const int down = (height + piece - 1) / piece;
  const int piece_width = tiled ? piece : width;
  std::vector<std::string> pieces;
  for (int row = 0; row < down; ++row) {
    for (int column = 0; column < across; ++column) {
      std::string data;
      const int rows = tiled ? piece : std::min(piece, height - row * piece);
      for (int y = row * piece; y < row * piece + rows; ++y) {
        for (int x = column * piece_width; x < (column + 1) * piece_width; ++x) {
          for (int band = 0; band < 3; ++band) {
            data.push_back(static_cast<char>(x < width && y < height ? test::noise(x, y, band) : 0));
          }
        }
      }
      pieces.push_back(std::move(data));
    }
  }
  const auto n = static_cast<std::uint32_t>(pieces.size());
  constexpr std::uint32_t kShort = 3;
  constexpr std::uint32_t kLong = 4;
  const std::uint32_t entries = tiled ? 10 : 9;
  const std::uint32_t bits_at = 8 + 2 + entries * 12 + 4;
  const std::uint32_t offsets_at = bits_at + 8;
  const std::uint32_t counts_at = offsets_at + 4 * n;
  std::uint32_t data_at = counts_at + 4 * n;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> counts;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    offsets.push_back(data_at);
    counts.push_back(byte_count(i, pieces.size(), static_cast<std::uint32_t>(pieces[i].size())));
    data_at += static_cast<std::uint32_t>(pieces[i].size());
  }
  std::string file("II*\0", 4);
  put(file, 8, 4);
  put(file, entries, 2);
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    put(file, tag, 2);
    put(file, type, 2);
    put(file, count, 4);
    put(file, value, 4);
  };
  entry(256, kShort, 1, static_cast<std::uint32_t>(width));
  entry(257, kShort, 1, static_cast<std::uint32_t>(height));
  entry(258, kShort, 3, bits_at);
  entry(259, kShort, 1, 1);  // no compression
  entry(262, kShort, 1, 2);  // RGB
  // One offset or byte count stands in its entry, more after the directory.
  if (!tiled) entry(273, kLong, n, n == 1 ? offsets[0] : offsets_at);
  entry(277, kShort, 1, 3);  // samples per pixel
  if (!tiled) entry(278, kShort, 1, static_cast<std::uint32_t>(piece));  // rows per strip
  if (!tiled) entry(279, kLong, n, n == 1 ? counts[0] : counts_at);
  if (tiled) {
    entry(322, kShort, 1, static_cast<std::uint32_t>(piece));
    entry(323, kShort, 1, static_cast<std::uint32_t>(piece));
    entry(324, kLong, n, n == 1 ? offsets[0] : offsets_at);
    entry(325, kLong, n, n == 1 ? counts[0] : counts_at);
  }
  put(file, 0, 4);  // no next directory
  for (int band = 0; band < 4; ++band) put(file, band < 3 ? 8 : 0, 2);
  for (const std::vector<std::uint32_t>* values : {&offsets, &counts}) {
    for (const std::uint32_t value : *values) put(file, value, 4);
  }
  for (const std::string& data : pieces) file += data;
  return file;
}

// A TIFF's strip and tile byte counts are left to libtiff, which reads a count of more than the
// file holds as at most ten times the piece's size and 4,096 bytes more (and takes the one strip
// of an uncompressed image as long as the image needs): an uncompressed TIFF whose byte count is
// 0x7FFFFFF0 converts with every pixel right where that read stays within the file (the piece is
// followed by enough others, or is the image's one strip), and fails with the one text where it
// would pass the file's end, although the pixels are all there.
TEST_F(Pipeline, AnUncompressedTiffWithByteCountsPastItsEndConvertsWhereLibtiffReadsThePixels) {
  constexpr std::uint32_t kTooMany = 0x7FFFFFF0;
  constexpr int kSide = 64;
  const auto first = [](std::size_t i, std::size_t, std::uint32_t size) { return i == 0 ? kTooMany : size; };
  const auto last = [](std::size_t i, std::size_t n, std::uint32_t size) { return i + 1 == n ? kTooMany : size; };
  const auto every = [](std::size_t, std::size_t, std::uint32_t) { return kTooMany; };
  struct Case {
    const char* name;
    int piece;
    bool tiled;
    TiffByteCount byte_count;
    bool converts;
  };
  const Case cases[] = {
      {"one strip", kSide, false, every, true},
      // Two rows of 192 bytes: read as 7,936 bytes, which the 31 strips after it hold.
      {"the first of 32 strips", 2, false, first, true},
      {"the last of 32 strips", 2, false, last, false},
      {"every strip of 32", 2, false, every, false},
      // 16 x 16 pixels of 768 bytes: read as 11,776 bytes, and 11,520 follow.
      {"the first of 16 tiles", 16, true, first, true},
      {"the last of 16 tiles", 16, true, last, false},
      {"one tile", kSide, true, every, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_.file("plain.tif");
    std::ofstream(source, std::ios::binary) << plain_tiff_in_pieces(kSide, kSide, c.piece, c.tiled, c.byte_count);
    const std::string output = dir_.file("out.png");
    std::filesystem::remove(output);
    const PipelineResult result = process_with_vips(operation(source, output, DAZO_IMAGE_OPERATION_CONVERT));
    if (!c.converts) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, incomplete(source));
      EXPECT_FALSE(std::filesystem::exists(output));
      continue;
    }
    ASSERT_TRUE(result.ok) << result.message;
    const DecodedImage out = read_image(output);
    ASSERT_EQ(out.width, kSide);
    ASSERT_EQ(out.height, kSide);
    ASSERT_EQ(out.bands, 3);
    int wrong = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        for (int band = 0; band < 3; ++band) wrong += out.at(x, y, band) != test::noise(x, y, band);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A progressive JPEG whose end marker comes where a later scan would begin is well formed: it
// converts to what its scans hold, as libvips decodes that file, a coarser picture than the
// whole file's. Closed before its first scan, it holds no image data and fails.
TEST_F(Pipeline, AProgressiveJpegClosedAfterAWholeScanConverts) {
  const std::string whole = dir_.file("whole.jpg");
  write_image(whole + "[interlace]", 120, 80, 3, test::noise);
  const std::string bytes = test::file_bytes(whole);
  // In the compressed data an FF byte is followed by 00 or a restart marker, so each FF DA
  // starts a scan. libjpeg's progression for colour images has ten scans.
  std::vector<std::size_t> scans;
  for (std::size_t at = bytes.find("\xff\xda"); at != std::string::npos; at = bytes.find("\xff\xda", at + 2)) {
    scans.push_back(at);
  }
  ASSERT_EQ(scans.size(), 10u);
  const std::string closed = dir_.file("closed.jpg");
  const std::string output = dir_.file("out.png");
  const std::vector<std::uint8_t> whole_pixels = read_image(whole).pixels;
  for (std::size_t scan = 0; scan < scans.size(); ++scan) {
    SCOPED_TRACE("closed before scan " + std::to_string(scan));
    std::ofstream(closed, std::ios::binary) << bytes.substr(0, scans[scan]) + "\xff\xd9";
    const PipelineResult result = process_with_vips(operation(closed, output, DAZO_IMAGE_OPERATION_CONVERT));
    if (scan == 0) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, incomplete(closed));
      continue;
    }
    ASSERT_TRUE(result.ok) << result.message;
    const std::vector<std::uint8_t> pixels = read_image(output).pixels;
    EXPECT_EQ(pixels, read_image(closed).pixels);
    EXPECT_NE(pixels, whole_pixels);
  }
}

// Damage libvips warns about while the image data is all there converts as the undamaged file
// does; combined with data that ends too soon, it still fails. The warnings stay out of the text
// of a later failure.
TEST_F(Pipeline, SourcesLibvipsOnlyWarnsAboutStillConvert) {
  struct Case {
    const char* name;
    const char* file;  // saved with the options in brackets
    bool ends_too_soon;
  };
  const Case cases[] = {
      {"JPEG with stray bytes before its scan", "jpg", false},
      {"progressive JPEG with stray bytes before its scan", "jpg[interlace]", false},
      {"PNG with a damaged text chunk", "png", false},
      {"JPEG with stray bytes and data ending too soon", "jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = c.file;
    const std::string suffix = saved.substr(0, saved.find('['));
    const std::string whole = dir_.file("whole." + suffix);
    write_image(whole + saved.substr(suffix.size()), 300, 200, 3, test::noise);
    std::string bytes = test::with_harmless_damage(test::file_bytes(whole));
    if (c.ends_too_soon) bytes = test::damaged(bytes, test::Damage::kEndTooSoon);
    const std::string warned = dir_.file("warned." + suffix);
    std::ofstream(warned, std::ios::binary) << bytes;

    const PipelineResult result =
        process_with_vips(operation(warned, dir_.file("out.png"), DAZO_IMAGE_OPERATION_CONVERT));
    if (c.ends_too_soon) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, incomplete(warned));
      continue;
    }
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_TRUE(process_with_vips(operation(whole, dir_.file("reference.png"), DAZO_IMAGE_OPERATION_CONVERT)).ok);
    EXPECT_EQ(read_image(dir_.file("out.png")).pixels, read_image(dir_.file("reference.png")).pixels);
  }
  // libvips keeps its warnings about those files in its error buffer; a later failure's text
  // is about its own file.
  // A header chunk whose checksum is one off: whole, the file still fails in libvips' words.
  std::string bytes = test::file_bytes(dir_.file("whole.png"));
  bytes[8 + 8 + 13 + 3] = static_cast<char>(bytes[8 + 8 + 13 + 3] + 1);
  const std::string bad_header = dir_.file("bad-header.png");
  std::ofstream(bad_header, std::ios::binary) << bytes;
  const PipelineResult failed =
      process_with_vips(operation(bad_header, dir_.file("out.png"), DAZO_IMAGE_OPERATION_CONVERT));
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.message, incomplete(bad_header));
  EXPECT_EQ(failed.message.find("JPEG"), std::string::npos) << failed.message;
}

TEST_F(Pipeline, ResizeFollowsOneSideOrScalesBothAxes) {
  struct Case {
    const char* name;
    int target_width;
    int target_height;
    int width;
    int height;
  };
  const Case cases[] = {
      {"width only", 200, 0, 200, 100},
      {"height only", -1, 50, 100, 50},
      {"both uniform", 100, 50, 100, 50},
      {"two axes", 200, 101, 200, 101},
      {"stretch", 100, 150, 100, 150},
      {"neither keeps the size", 0, 0, 400, 200},
  };
  const std::string source = dir_.file("source.jpg");
  write_image(source, 400, 200, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(source, dir_.file("resized.jpg"), DAZO_IMAGE_OPERATION_RESIZE);
    op.target_width = c.target_width;
    op.target_height = c.target_height;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    const DecodedImage out = read_image(op.output_path);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
  }
}

TEST_F(Pipeline, TransparencyIsFlattenedUnlessKeptOrPng) {
  struct Case {
    const char* name;
    const char* output;
    int format;
    int keep_alpha;
    int bands;
    int tolerance;  // lossy savers
  };
  const Case cases[] = {
      {"png by suffix only", "out.png", DAZO_IMAGE_FORMAT_AUTO, 0, 3, 0},
      {"png format keeps alpha", "out.png", DAZO_IMAGE_FORMAT_PNG, 0, 4, 0},
      {"keep alpha", "out.png", DAZO_IMAGE_FORMAT_AUTO, 1, 4, 0},
      {"jpeg", "out.jpg", DAZO_IMAGE_FORMAT_JPEG, 0, 3, 4},
      {"webp", "out.webp", DAZO_IMAGE_FORMAT_WEBP, 0, 3, 4},
      {"tiff", "out.tif", DAZO_IMAGE_FORMAT_TIFF, 0, 3, 0},
  };
  const std::string source = dir_.file("source.png");
  write_image(source, 40, 30, 4, [](int x, int y, int band) {
    return band == 3 ? std::uint8_t{0} : test::gradient(x, y, band);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(source, dir_.file(c.output), DAZO_IMAGE_OPERATION_CONVERT);
    op.format = c.format;
    op.keep_alpha = c.keep_alpha;
    op.quality = 100;
    op.background_r = 300;
    op.background_g = -5;
    op.background_b = 128;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    const DecodedImage out = read_image(op.output_path);
    ASSERT_EQ(out.bands, c.bands);
    if (c.bands == 4) {
      EXPECT_EQ(out.at(5, 5, 3), 0);
      continue;
    }
    EXPECT_NEAR(out.at(5, 5, 0), 255, c.tolerance);
    EXPECT_NEAR(out.at(5, 5, 1), 0, c.tolerance);
    EXPECT_NEAR(out.at(5, 5, 2), 128, c.tolerance);
  }
}

TEST_F(Pipeline, ResolutionAndMetadataFollowDpiAndStrip) {
  struct Case {
    const char* name;
    int dpi;
    int strip;
    double xres;  // pixels per millimetre, 0 when the source's stays
    bool xmp_kept;
  };
  const Case cases[] = {
      {"dpi with strip", 300, 1, 300 / 25.4, false},
      {"dpi capped", 5000, 0, 2400 / 25.4, true},
      {"strip only", 0, 1, 0, false},
      {"neither", 0, 0, 0, true},
  };
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
  const std::string source = dir_.file("source.tif");
  write_image(source, 40, 30, 3, test::gradient, [&](VipsImage* image) {
    vips_image_set_blob_copy(image, "xmp-data", xmp.data(), xmp.size());
    image->Xres = image->Yres = 72 / 25.4;
  });
  ASSERT_TRUE(read_image(source).has_metadata("xmp-data"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(source, dir_.file(std::string(c.name) + ".tif"), DAZO_IMAGE_OPERATION_CONVERT);
    op.format = DAZO_IMAGE_FORMAT_TIFF;
    op.dpi = c.dpi;
    op.strip_metadata = c.strip;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    const DecodedImage out = read_image(op.output_path);
    EXPECT_NEAR(out.xres, c.xres > 0 ? c.xres : 72 / 25.4, 1e-3);
    EXPECT_EQ(out.has_metadata("xmp-data"), c.xmp_kept);
  }
}

// Runs command with its standard output captured; "" when it fails.
std::string command_output(const std::string& command, const TempDir& dir) {
  const std::string listing = dir.file("listing.txt");
  if (std::system((command + " > '" + listing + "' 2>&1").c_str()) != 0) return "";
  return test::file_bytes(listing);
}

// Metadata a camera or editor leaves: EXIF with an artist and a GPS position, XMP, IPTC and an
// ICC profile. With strip, none of it may reach the output, with or without a dpi.
TEST_F(Pipeline, StripLeavesNoMetadataInAnyFormat) {
  const std::string source = dir_.file("tagged.jpg");
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                          "22-rdf-syntax-ns#\"><rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<dc:creator>Jane Roe</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";
  // A Photoshop resource block holding one IPTC by-line record.
  const std::string iptc = std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\x0d" "\x1c\x02\x50\0\x08" "Jane Roe\0", 40);
  write_image(source, 64, 48, 3, test::gradient, [&](VipsImage* image) {
    image->Type = VIPS_INTERPRETATION_sRGB;
    vips_image_set_string(image, "exif-ifd0-Artist", "Jane Roe");
    vips_image_set_string(image, "exif-ifd3-GPSLatitudeRef", "N");
    vips_image_set_string(image, "exif-ifd3-GPSLatitude", "51/1 30/1 0/1");
    vips_image_set_blob_copy(image, "xmp-data", xmp.data(), xmp.size());
    vips_image_set_blob_copy(image, "iptc-data", iptc.data(), iptc.size());
  });
  const std::string tagged = command_output("identify -verbose '" + source + "'", dir_);
  for (const char* present : {"exif:Artist: Jane Roe", "exif:GPSLatitude", "Profile-xmp", "Profile-iptc"}) {
    ASSERT_NE(tagged.find(present), std::string::npos) << present;
  }
  for (const int dpi : {300, 0}) {
    for (const char* suffix : {".jpg", ".png", ".webp", ".tif"}) {
      SCOPED_TRACE(testing::Message() << suffix << " dpi " << dpi);
      const std::string output = dir_.file(std::string("stripped") + suffix);
      DazoImageOperation op = operation(source, output, DAZO_IMAGE_OPERATION_CONVERT);
      op.dpi = dpi;
      op.strip_metadata = 1;
      const PipelineResult result = process_with_vips(op);
      ASSERT_TRUE(result.ok) << result.message;
      const std::string header = command_output("vipsheader -a '" + output + "'", dir_);
      ASSERT_FALSE(header.empty());
      for (const char* item : {"exif", "xmp-data", "iptc-data", "icc-profile-data", "Artist", "GPS"}) {
        EXPECT_EQ(header.find(item), std::string::npos) << item << " in\n" << header;
      }
      const std::string verbose = command_output("identify -verbose '" + output + "'", dir_);
      ASSERT_FALSE(verbose.empty());
      for (const char* item : {"exif:", "Profile-", "Jane Roe"}) {
        EXPECT_EQ(verbose.find(item), std::string::npos) << item << " in\n" << verbose;
      }
      EXPECT_EQ(test::file_bytes(output).find("Jane Roe"), std::string::npos);
      // The resolution lives outside the metadata, except in WebP, which keeps it only in EXIF.
      if (dpi > 0 && std::string(suffix) != ".webp") {
        EXPECT_NEAR(read_image(output).xres, 300 / 25.4, 1e-2);
      }
    }
  }
}

TEST_F(Pipeline, AutoRotateAppliesTheOrientationTag) {
  const std::string source = dir_.file("rotated.jpg");
  write_image(source, 40, 20, 3, test::gradient, [](VipsImage* image) {
    vips_image_set_int(image, "orientation", 6);
  });
  for (const int rotate : {0, 1}) {
    SCOPED_TRACE(rotate);
    DazoImageOperation op = operation(source, dir_.file("upright.png"), DAZO_IMAGE_OPERATION_CONVERT);
    op.auto_rotate = rotate;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.width, rotate ? 20 : 40);
    EXPECT_EQ(result.height, rotate ? 40 : 20);
  }
}

TEST_F(Pipeline, ClipCutsTheResultToItsShape) {
  struct Case {
    const char* name;
    int type;
    int shape;
    int clip;
    int format;
    int bands;
    int corner;  // alpha, or the red value after flattening
  };
  const Case cases[] = {
      {"crop oval", DAZO_IMAGE_OPERATION_CROP, DAZO_IMAGE_CROP_SHAPE_OVAL, 1, DAZO_IMAGE_FORMAT_PNG, 4, 0},
      {"resize star", DAZO_IMAGE_OPERATION_RESIZE, DAZO_IMAGE_CROP_SHAPE_STAR, 1, DAZO_IMAGE_FORMAT_PNG, 4, 0},
      {"convert hexagon flattened", DAZO_IMAGE_OPERATION_CONVERT, DAZO_IMAGE_CROP_SHAPE_HEXAGON, 1,
       DAZO_IMAGE_FORMAT_AUTO, 3, 255},
      {"crop-resize triangle", DAZO_IMAGE_OPERATION_CROP_RESIZE, DAZO_IMAGE_CROP_SHAPE_TRIANGLE, 1,
       DAZO_IMAGE_FORMAT_PNG, 4, 0},
      {"render-crop oval", DAZO_IMAGE_OPERATION_RENDER_CROP, DAZO_IMAGE_CROP_SHAPE_OVAL, 1, DAZO_IMAGE_FORMAT_PNG, 4, 0},
      {"shape without clip", DAZO_IMAGE_OPERATION_CROP, DAZO_IMAGE_CROP_SHAPE_OVAL, 0, DAZO_IMAGE_FORMAT_PNG, 3, 0},
  };
  const std::string source = dir_.file("source.png");
  write_image(source, 100, 80, 3, [](int, int, int) { return std::uint8_t{40}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(source, dir_.file("shaped.png"), c.type);
    op.rect = {0, 0, 100, 80};
    op.target_width = 100;
    op.render_width = 100;
    op.render_height = 80;
    op.render_transform[0] = op.render_transform[3] = 1.0;
    op.shape = c.shape;
    op.clip = c.clip;
    op.format = c.format;
    op.background_r = op.background_g = op.background_b = 255;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    const DecodedImage out = read_image(op.output_path);
    ASSERT_EQ(out.bands, c.bands);
    const int last = c.bands - 1;
    EXPECT_EQ(out.at(1, 1, last), c.bands == 4 ? c.corner : (c.bands == 3 && c.clip ? 255 : 40));
    EXPECT_EQ(out.at(50, 50, last), c.bands == 4 ? 255 : 40);
  }
}

TEST_F(Pipeline, RenderCropDrawsThroughTheTransform) {
  const std::string source = dir_.file("source.png");
  write_image(source, 100, 50, 3);
  DazoImageOperation op = operation(source, dir_.file("render.png"), DAZO_IMAGE_OPERATION_RENDER_CROP);
  op.format = DAZO_IMAGE_FORMAT_PNG;
  op.render_width = 60;
  op.render_height = 40;
  // Identity moved so that source (10, 20) lands on (0, 0); rows from 30 on have no source.
  const double transform[6] = {1, 0, 0, 1, -10, -20};
  std::copy(std::begin(transform), std::end(transform), op.render_transform);
  const PipelineResult result = process_with_vips(op);
  ASSERT_TRUE(result.ok) << result.message;
  const DecodedImage out = read_image(op.output_path);
  ASSERT_EQ(out.width, 60);
  ASSERT_EQ(out.height, 40);
  ASSERT_EQ(out.bands, 4);
  for (int b = 0; b < 3; ++b) EXPECT_NEAR(out.at(5, 5, b), test::gradient(15, 25, b), 1);
  EXPECT_EQ(out.at(5, 5, 3), 255);
  EXPECT_EQ(out.at(5, 35, 3), 0);
}

// Grey sources have no four bands of RGBA, and 16-bit ones count opacity to 65535.
TEST_F(Pipeline, RenderCropGivesEverySourceAnOpaqueAlpha) {
  struct Case {
    const char* name;
    int bands;
    VipsBandFormat format;
    VipsInterpretation interpretation;
    double colour;
    double opaque;
  };
  const Case cases[] = {
      {"grey", 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 90, 255},
      {"16-bit RGB", 3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, 40000, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_.file("source.png");
    {
      VipsImage* black = nullptr;
      VipsImage* lifted = nullptr;
      VipsImage* typed = nullptr;
      ASSERT_EQ(vips_black(&black, 30, 30, "bands", c.bands, nullptr), 0);
      ASSERT_EQ(vips_linear1(black, &lifted, 1.0, c.colour, nullptr), 0);
      ASSERT_EQ(vips_cast(lifted, &typed, c.format, nullptr), 0);
      typed->Type = c.interpretation;
      ASSERT_EQ(vips_image_write_to_file(typed, source.c_str(), nullptr), 0) << vips_error_buffer();
      for (VipsImage* image : {black, lifted, typed}) g_object_unref(image);
    }
    DazoImageOperation op = operation(source, dir_.file("render.png"), DAZO_IMAGE_OPERATION_RENDER_CROP);
    op.format = DAZO_IMAGE_FORMAT_PNG;
    op.render_width = 40;
    op.render_height = 40;
    op.render_transform[0] = op.render_transform[3] = 1.0;
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    VipsImage* out = vips_image_new_from_file(op.output_path, nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(vips_image_get_bands(out), c.bands + 1);
    for (const auto& [x, colour, alpha] : {std::tuple{10, c.colour, c.opaque}, std::tuple{35, 0.0, 0.0}}) {
      double* values = nullptr;
      int count = 0;
      ASSERT_EQ(vips_getpoint(out, &values, &count, x, x, nullptr), 0);
      EXPECT_EQ(values[0], colour);
      EXPECT_EQ(values[c.bands], alpha);
      g_free(values);
    }
    g_object_unref(out);
  }
}

TEST_F(Pipeline, MissingOutputFoldersAreCreated) {
  const std::string source = dir_.file("source.png");
  write_image(source, 20, 10, 3);
  const std::string output = dir_.file("new/sub/out.webp");
  const PipelineResult result = process_with_vips(operation(source, output, DAZO_IMAGE_OPERATION_CONVERT));
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(read_image(output).width, 20);
}

TEST_F(Pipeline, ARewrittenSourceIsReadAfresh) {
  const std::string source = dir_.file("changing.png");
  const std::string output = dir_.file("out.png");
  for (const int width : {30, 50}) {
    SCOPED_TRACE(width);
    write_image(source, width, 10, 3);
    const PipelineResult result = process_with_vips(operation(source, output, DAZO_IMAGE_OPERATION_CONVERT));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.width, width);
  }
}

TEST_F(Pipeline, BadArgumentsAndSourcesFailWithTheirCodeAndText) {
  const std::string source = dir_.file("source.png");
  write_image(source, 20, 10, 3);
  const std::string garbage = dir_.file("garbage.jpg");
  std::ofstream(garbage) << "this is not an image at all";
  const std::string big = dir_.file("big.jpg");
  write_image(big, 300, 300, 3);
  std::string bytes;
  {
    std::ifstream in(big, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string truncated = dir_.file("truncated.jpg");
  std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const std::string blocker = dir_.file("blocker");
  std::ofstream(blocker) << "a file where a folder is needed";
  const std::string blocked = blocker + "/sub/out.png";
  const std::string unknown_suffix = dir_.file("out.xyz");
  const std::string missing = dir_.file("missing.png");
  const std::string out = dir_.file("out.png");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  struct Case {
    const char* name;
    const char* source;
    const char* output;
    int type;
    double quality;
    double transform_value;
    int render_width;
    int code;
    std::string message;
    bool prefix;  // message is the start of the text; libvips' own words follow
  };
  const Case cases[] = {
      {"null source", nullptr, out.c_str(), 3, 0, 1, 0, 1, "source_path and output_path are required", false},
      {"null output", source.c_str(), nullptr, 3, 0, 1, 0, 1, "source_path and output_path are required", false},
      {"empty source", "", out.c_str(), 3, 0, 1, 0, 1, "source_path and output_path cannot be empty", false},
      {"empty output", source.c_str(), "", 3, 0, 1, 0, 1, "source_path and output_path cannot be empty", false},
      {"nan quality", source.c_str(), out.c_str(), 3, nan, 1, 0, 1, "quality must be finite", false},
      {"infinite quality", source.c_str(), out.c_str(), 3, -inf, 1, 0, 1, "quality must be finite", false},
      {"nan transform", source.c_str(), out.c_str(), 5, 0, nan, 10, 1, "render_transform values must be finite", false},
      {"infinite transform", source.c_str(), out.c_str(), 5, 0, inf, 10, 1, "render_transform values must be finite", false},
      {"transform unchecked for convert", source.c_str(), out.c_str(), 3, 0, nan, 0, 0, "", false},
      {"render size missing", source.c_str(), out.c_str(), 5, 0, 1, 0, 3,
       "cannot render-crop " + source + ": render_width and render_height are required", false},
      {"type 7", source.c_str(), out.c_str(), 7, 0, 1, 0, 4, "unsupported operation type: 7", false},
      {"type 0", source.c_str(), out.c_str(), 0, 0, 1, 0, 4, "unsupported operation type: 0", false},
      {"type -6", source.c_str(), out.c_str(), -6, 0, 1, 0, 4, "unsupported operation type: -6", false},
      {"type 7 unreadable", missing.c_str(), out.c_str(), 7, 0, 1, 0, 3, "cannot read " + missing + ": ", true},
      {"missing source", missing.c_str(), out.c_str(), 3, 0, 1, 0, 3, "cannot read " + missing + ": ", true},
      {"garbage source", garbage.c_str(), out.c_str(), 3, 0, 1, 0, 3, "cannot read " + garbage + ": ", true},
      {"truncated source", truncated.c_str(), out.c_str(), 3, 0, 1, 0, 3,
       "cannot read " + truncated + ": its image data is incomplete (truncated or damaged)", false},
      {"folder blocked", source.c_str(), blocked.c_str(), 3, 0, 1, 0, 3, "cannot create the folder of " + blocked + ": ",
       true},
      {"unknown suffix", source.c_str(), unknown_suffix.c_str(), 3, 0, 1, 0, 3,
       unknown_suffix + ": the name's suffix names no image type", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op{};
    op.source_path = c.source;
    op.output_path = c.output;
    op.type = c.type;
    op.quality = c.quality;
    op.render_width = c.render_width;
    op.render_height = 10;
    for (double& v : op.render_transform) v = 1.0;
    op.render_transform[4] = c.transform_value;
    const PipelineResult result = process_with_vips(op);
    EXPECT_EQ(result.ok, c.code == 0);
    EXPECT_EQ(result.code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(result.width, 0);
      EXPECT_EQ(result.height, 0);
    }
    if (c.prefix) {
      EXPECT_TRUE(result.message.starts_with(c.message) && result.message.size() > c.message.size()) << result.message;
    } else {
      EXPECT_EQ(result.message, c.message);
    }
  }
}

// A source that the conversion (render-crop, a turn for the orientation tag) or its loader (an
// interlaced PNG, a progressive JPEG, a GIF) decodes whole into memory is refused above
// 268,435,456 pixels from its header alone: the files are a few hundred kilobytes that would
// decode to 900 MB. The message names the size and the limit; the output stays as it was.
TEST_F(Pipeline, SourcesHeldWholeAreRefusedAboveTheLimitBeforeDecoding) {
  const std::string plain = dir_.file("plain.png");
  const std::string turned = dir_.file("turned.png");
  const std::string interlaced = dir_.file("interlaced.png");
  test::write_black_png(plain, 30000, 30000);
  test::write_black_png(turned, 30000, 30000, false, 6);
  test::write_black_png(interlaced, 30000, 30000, true);
  const std::string progressive = dir_.file("progressive.jpg");
  const std::string gif = dir_.file("large.gif");
  write_image(dir_.file("small.jpg[interlace]"), 48, 32, 3);
  write_image(dir_.file("small.gif"), 48, 32, 3);
  std::ofstream(progressive, std::ios::binary)
      << test::with_declared_size(test::file_bytes(dir_.file("small.jpg")), 30000, 20000);
  std::ofstream(gif, std::ios::binary) << test::with_declared_size(test::file_bytes(dir_.file("small.gif")), 20000,
                                                                    15000);
  const std::string just_over = dir_.file("just-over.png");
  test::write_black_png(just_over, 16385, 16384);

  struct Case {
    const char* name;
    const std::string& source;
    int type;
    int auto_rotate;
    const char* size;
    const char* reason;
  };
  const Case cases[] = {
      {"render-crop", plain, DAZO_IMAGE_OPERATION_RENDER_CROP, 0, "30000 x 30000", "render-crop decodes its source whole"},
      {"render-crop just over", just_over, DAZO_IMAGE_OPERATION_RENDER_CROP, 0, "16385 x 16384",
       "render-crop decodes its source whole"},
      {"turned by its tag", turned, DAZO_IMAGE_OPERATION_RESIZE, 1, "30000 x 30000",
       "a source turned by its orientation tag is decoded whole"},
      {"interlaced PNG", interlaced, DAZO_IMAGE_OPERATION_RESIZE, 0, "30000 x 30000",
       "an interlaced or progressive file is decoded whole"},
      {"interlaced PNG cropped", interlaced, DAZO_IMAGE_OPERATION_CROP, 0, "30000 x 30000",
       "an interlaced or progressive file is decoded whole"},
      {"progressive JPEG", progressive, DAZO_IMAGE_OPERATION_RESIZE, 1, "30000 x 20000",
       "an interlaced or progressive file is decoded whole"},
      {"GIF", gif, DAZO_IMAGE_OPERATION_RESIZE, 1, "20000 x 15000", "its loader, gifload, decodes it whole"},
  };
  const std::string output = dir_.file("kept.png");
  write_image(output, 7, 3, 3);
  const std::string before = test::file_bytes(output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoImageOperation op = operation(c.source, output, c.type);
    op.auto_rotate = c.auto_rotate;
    op.rect = {0, 0, 64, 32};
    op.target_width = 300;
    op.render_width = 64;
    op.render_height = 48;
    op.render_transform[0] = op.render_transform[3] = 0.01;
    const PipelineResult result = process_with_vips(op);
    EXPECT_EQ(result.code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
    EXPECT_EQ(result.message, "cannot read " + c.source + ": " + c.size +
                                  " pixels is more than the 268435456 a conversion may hold in memory (" + c.reason +
                                  ")");
    EXPECT_TRUE(test::file_bytes(output) == before) << "the output changed";
  }
}

// The same large files convert where their pixels are streamed: a crop of the top rows reads
// only those, also from a source whose orientation tag is not applied.
TEST_F(Pipeline, StreamedSourcesMayBeLargerThanHeldOnes) {
  const std::string plain = dir_.file("plain.png");
  const std::string turned = dir_.file("turned.png");
  test::write_black_png(plain, 30000, 30000);
  test::write_black_png(turned, 30000, 30000, false, 6);
  for (const std::string& source : {plain, turned}) {
    SCOPED_TRACE(source);
    DazoImageOperation op = operation(source, dir_.file("top.png"), DAZO_IMAGE_OPERATION_CROP);
    op.rect = {100, 0, 64, 32};
    const PipelineResult result = process_with_vips(op);
    ASSERT_TRUE(result.ok) << result.message;
    const DecodedImage out = read_image(dir_.file("top.png"));
    EXPECT_EQ(out.width, 64);
    EXPECT_EQ(out.height, 32);
    EXPECT_EQ(out.pixels, std::vector<std::uint8_t>(out.pixels.size(), 0));
  }
}

// A source that is not a regular file is refused before anything opens it: a device would be
// read without end, a pipe without a writer would wait forever. A link to a file still works.
TEST_F(Pipeline, ASourceThatIsNotARegularFileIsRefusedUnread) {
  const std::string pipe = dir_.file("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = dir_.file("folder.png");
  std::filesystem::create_directory(folder);
  const std::string pipe_link = dir_.file("pipe-link.png");
  std::filesystem::create_symlink(pipe, pipe_link);
  const std::string file = dir_.file("file.png");
  write_image(file, 20, 10, 3);
  const std::string file_link = dir_.file("file-link.png");
  std::filesystem::create_symlink(file, file_link);
  struct Case {
    std::string source;
    const char* kind;  // null: converted
  };
  const Case cases[] = {
      {"/dev/zero", "a device"}, {pipe, "a pipe"}, {pipe_link, "a pipe"}, {folder, "a folder"}, {file_link, nullptr},
  };
  const std::string output = dir_.file("kept.jpg");
  write_image(output, 7, 3, 3);
  const std::string before = test::file_bytes(output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    for (const int type : {DAZO_IMAGE_OPERATION_CONVERT, DAZO_IMAGE_OPERATION_RENDER_CROP}) {
      DazoImageOperation op = operation(c.source, output, type);
      op.render_width = 20;
      op.render_height = 10;
      op.render_transform[0] = op.render_transform[3] = 1;
      const PipelineResult result = process_with_vips(op);
      if (c.kind == nullptr) {
        EXPECT_TRUE(result.ok) << result.message;
        continue;
      }
      EXPECT_EQ(result.code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
      EXPECT_EQ(result.message, "cannot read " + c.source + ": it is " + c.kind + ", not a regular file");
      EXPECT_TRUE(test::file_bytes(output) == before) << "the output changed";
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(Pipeline, BracketsInPathsNeverBecomeOptions) {
  const std::string plain = dir_.file("in.png");
  write_image(plain, 200, 100, 3);
  const std::string bracketed = dir_.file("in.png[shrink=8]");
  write_image(bracketed + "[]", 64, 48, 3);  // written under its literal name
  ASSERT_TRUE(std::filesystem::exists(bracketed));

  // The source is the file with the brackets in its name, not in.png loaded with options.
  PipelineResult result =
      process_with_vips(operation(bracketed, dir_.file("from-bracketed.png"), DAZO_IMAGE_OPERATION_CONVERT));
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.width, 64);

  // An output name ending in brackets names no image type: refused, nothing written.
  DazoImageOperation op = operation(plain, dir_.file("out.jpg[Q=1]"), DAZO_IMAGE_OPERATION_CONVERT);
  result = process_with_vips(op);
  EXPECT_EQ(result.code, DAZO_IMAGE_ERROR_PROCESSING_FAILED);
  EXPECT_EQ(result.message, op.output_path + std::string(": the name's suffix names no image type"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("out.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("out.jpg[Q=1]")));

  // Brackets inside a name are part of it, and the save options still come from the request.
  op = operation(plain, dir_.file("x[Q=1]y.jpg"), DAZO_IMAGE_OPERATION_CONVERT);
  op.format = DAZO_IMAGE_FORMAT_JPEG;
  op.quality = 100;
  result = process_with_vips(op);
  ASSERT_TRUE(result.ok) << result.message;
  const DecodedImage out = read_image(dir_.file("x[Q=1]y.jpg"));
  ASSERT_EQ(out.width, 200);
  for (int b = 0; b < 3; ++b) EXPECT_NEAR(out.at(100, 50, b), test::gradient(100, 50, b), 3);
}

}  // namespace
}  // namespace dazo::image
