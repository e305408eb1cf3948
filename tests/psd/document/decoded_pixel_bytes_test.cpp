// Tests of the count of pixel bytes reading a document's file decodes.
#include "psd/document/decoded_pixel_bytes.h"

#include <gtest/gtest.h>

#include "model/document.h"

namespace kestro::psd {
namespace {

// Checks the byte count against sums worked out by hand on a canvas of 8 pixels, where an RGB
// layer counts 3 bytes per pixel as the opaque background and 4 otherwise.
TEST(DecodedPixelBytes, CountThreeBytesOnlyForAnOpaqueBackgroundFirst) {
  Document document(4, 2, PixelFormat::rgba8());
  document.add_layer(Layer(1, "bg", PixelBuffer(4, 2, PixelFormat::rgb8())));
  document.add_layer(Layer(2, "rgb", PixelBuffer(4, 2, PixelFormat::rgb8())));
  EXPECT_EQ(decoded_pixel_bytes(document), 24u + 32u);

  Layer& moved = document.layers()[0];
  // Same size but one column off the canvas, so the layer counts 8 * 4 = 32.
  moved.set_bounds({1, 0, 4, 2});
  EXPECT_EQ(decoded_pixel_bytes(document), 32u + 32u);
  moved.set_bounds({0, 0, 4, 2});

  LayerMask mask;
  mask.bounds = {0, 0, 3, 1};
  mask.pixels = PixelBuffer(3, 1, PixelFormat::gray8());
  document.layers()[1].set_mask(mask);
  document.add_channel(DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha,
                                       PixelBuffer(4, 2, PixelFormat::gray8())));
  // The mask adds 3 * 1 bytes and the alpha channel 4 * 2.
  EXPECT_EQ(decoded_pixel_bytes(document), 24u + 32u + 3u + 8u);
}

}  // namespace
}  // namespace kestro::psd
