// The flatten entry: result and coverage shapes, empty documents, coverage bytes.
#include "compositor/compositor.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "support/document_builders.h"

namespace kestro::test {
namespace {

TEST(Compositor, ResultAndCoverageShapes) {
  struct Case {
    const char* name;
    int width;
    int height;
  };
  // The zero-sized cases expect empty buffers that still report the document's width and height,
  // not an error.
  for (const Case& c : {Case{"ordinary", 5, 3}, Case{"no columns", 0, 4}, Case{"no rows", 4, 0}}) {
    SCOPED_TRACE(c.name);
    const Document document = document_of(c.width, c.height, {});
    // Starts with a wrong size and non-zero bytes, so the check below proves that old contents are
    // replaced: the 5 x 3 case must end with 15 zeros.
    std::vector<std::uint8_t> coverage(7, 9);
    const PixelBuffer rgb = Compositor().flatten_rgb8(document, &coverage);
    EXPECT_EQ(rgb.format(), PixelFormat::rgb8());
    EXPECT_EQ(rgb.width(), c.width);
    EXPECT_EQ(rgb.height(), c.height);
    EXPECT_EQ(coverage, std::vector<std::uint8_t>(static_cast<std::size_t>(c.width * c.height), 0));
    for (std::uint8_t byte : kestro::test::stored_bytes(rgb)) EXPECT_EQ(byte, 0);
  }
}

TEST(Compositor, CoverageBytesRoundTheAlpha) {
  Layer half = solid_layer(1, {0, 0, 1, 1}, {10, 20, 30});
  // Coverage is 0.5 x 255 = 127.5, stored as 128. The colour stays (10, 20, 30), since the result
  // is not multiplied by alpha.
  half.set_opacity(0.5f);
  const Document document =
      document_of(3, 1, {std::move(half), solid_layer(2, {1, 0, 1, 1}, {40, 50, 60})});
  const Flattened flat = flatten(document);
  EXPECT_EQ(flat.at(0, 0), (FlatPixel{10, 20, 30, 128}));
  EXPECT_EQ(flat.at(1, 0), (FlatPixel{40, 50, 60, 255}));
  // No layer reaches x 2, so its colour and coverage are both zero.
  EXPECT_EQ(flat.at(2, 0), FlatPixel{});
  // Without a coverage vector the colours are the same.
  EXPECT_EQ(kestro::test::stored_bytes(Compositor().flatten_rgb8(document, nullptr)), kestro::test::stored_bytes(flat.rgb));
}

}  // namespace
}  // namespace kestro::test
