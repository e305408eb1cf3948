// Tests of growing a layer to a rectangle and the pixel rebuild helpers.
#include "tools/layer_growth.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace kestro {
namespace {

// Checks how a layer's pixel buffer grows to cover a rectangle, and which format and fill the new
// area gets. The outcome depends on the layer's name and format: a layer named "Background" is
// treated as opaque paper, others gain transparency. The last test calls the fill and format
// helpers directly with colours of different alpha.
TEST(ExpandLayerToIncludeRect, EmptyLayerBecomesTransparentRgba) {
  Layer layer(1, "Layer", PixelBuffer());
  expand_layer_to_include_rect(layer, {5, 5, 3, 2});
  EXPECT_EQ(layer.bounds(), (Rect{5, 5, 3, 2}));
  EXPECT_EQ(layer.pixels().format(), PixelFormat::rgba8());
  for (std::uint8_t b : kestro::test::stored_bytes(layer.pixels())) EXPECT_EQ(b, 0);

  // A rectangle already inside changes nothing, not even the pixel revision.
  const std::uint64_t revision = layer.pixel_revision();
  expand_layer_to_include_rect(layer, {6, 5, 1, 1});
  // This one would reach below the layer, down to y = 9, but its width is 0, so it must not cause
  // growth.
  expand_layer_to_include_rect(layer, {6, 5, 0, 4});
  EXPECT_EQ(layer.pixel_revision(), revision);
  EXPECT_EQ(layer.bounds(), (Rect{5, 5, 3, 2}));
}

// The name is matched with its case, so "background" behaves like an ordinary layer. The union of
// {2, 2, 2, 2} and {-1, 0, 2, 2} runs from x = -1 to 4 and y = 0 to 4, hence 5 x 4.
TEST(ExpandLayerToIncludeRect, BackgroundStaysRgbAndWhiteOthersGainAlpha) {
  for (const char* name : {"Background", "background"}) {
    SCOPED_TRACE(name);
    test::ToolDocument doc(10, 10, PixelFormat::rgb8(), {10, 20, 30}, name, {2, 2, 2, 2});
    Layer& layer = *doc.document.find_layer(doc.id);
    expand_layer_to_include_rect(layer, {-1, 0, 2, 2});  // negative positions are allowed
    EXPECT_EQ(layer.bounds(), (Rect{-1, 0, 5, 4}));
    const bool background = std::string(name) == "Background";
    EXPECT_EQ(layer.pixels().format(), background ? PixelFormat::rgb8() : PixelFormat::rgba8());
    EXPECT_EQ(doc.at(2, 2), (EditColor{10, 20, 30, 255}));
    EXPECT_EQ(doc.at(3, 3), (EditColor{10, 20, 30, 255}));
    EXPECT_EQ(doc.at(0, 0), background ? (EditColor{255, 255, 255, 255}) : (EditColor{0, 0, 0, 0}));
  }
}

TEST(FillResizedLayerBackground, BackgroundTakesTheColourWithItsAlpha) {
  Layer background(1, "Background", PixelBuffer(1, 1, PixelFormat::rgba8()));
  PixelBuffer buffer(2, 1, PixelFormat::rgba8());
  fill_resized_layer_background(buffer, background, {1, 2, 3, 4});
  EXPECT_EQ(kestro::test::stored_bytes(buffer), (std::vector<std::uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  // A translucent fill cannot be stored in rgb8, so the format gains alpha; the opaque fill in the
  // next check leaves rgb16 as it is.
  EXPECT_EQ(canvas_resized_format_for_layer(background, PixelBuffer(1, 1, PixelFormat::rgb8()),
                                            {0, 0, 0, 128}),
            PixelFormat::rgba8());
  EXPECT_EQ(canvas_resized_format_for_layer(background, PixelBuffer(1, 1, PixelFormat::rgb16()),
                                            {0, 0, 0, 255}),
            PixelFormat::rgb16());
}

}  // namespace
}  // namespace kestro
