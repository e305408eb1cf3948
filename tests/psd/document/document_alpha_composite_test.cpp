// Tests of the document-alpha composite.
#include "psd/document/document_alpha_composite.h"

#include <gtest/gtest.h>

#include "model/document.h"
#include "model/layer_flags.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;

// Builds a 4x3 document with one flagged layer; a layer_width below 4 leaves canvas columns
// uncovered, and disabled switches its mask off.
Document alpha_document(int layer_width, bool disabled) {
  Document document(4, 3, PixelFormat::rgb8());
  PixelBuffer pixels(layer_width, 3, PixelFormat::rgba8());
  pixels.clear(50);
  Layer layer(1, "Layer", pixels);
  LayerMask mask;
  // Smaller than the canvas on purpose, so the alpha must take default_color outside this
  // rectangle.
  mask.bounds = {1, 1, 2, 1};
  mask.pixels = PixelBuffer(2, 1, PixelFormat::gray8());
  mask.pixels.clear(200);
  mask.default_color = 10;
  mask.disabled = disabled;
  layer.set_mask(mask);
  set_layer_mask_is_document_alpha(layer, true);
  document.add_layer(layer);
  return document;
}

TEST(CompositeImage, DocumentAlphaComposite) {
  const auto composite = document_alpha_composite(alpha_document(4, false));
  ASSERT_TRUE(composite.has_value());
  EXPECT_EQ(composite->name, "Alpha 1");
  EXPECT_EQ(composite->pixels.format(), PixelFormat::rgb8());
  // Byte 5 is the blue of pixel (1, 0), where the mask is 10: the colour stays 50, not scaled by
  // the alpha.
  EXPECT_EQ(composite->pixels.data()[5], 50);
  // Row 1 starts at index 4, so the mask's pixels at x 1 and 2 land at indices 5 and 6.
  EXPECT_EQ(composite->alpha, (Bytes{10, 10, 10, 10, 10, 200, 200, 10, 10, 10, 10, 10}));
  EXPECT_FALSE(document_alpha_composite(alpha_document(4, true)).has_value());
  // Three columns cannot fill a canvas four wide, so there is no composite.
  EXPECT_FALSE(document_alpha_composite(alpha_document(3, false)).has_value());
  EXPECT_FALSE(document_alpha_composite(Document(4, 3, PixelFormat::rgb8())).has_value());
}

}  // namespace
}  // namespace kestro::psd
