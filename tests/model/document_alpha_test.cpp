// Tests of the RGBA image of a flat document whose transparency is its layer's mask.
#include "model/document_alpha.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/layer_flags.h"
#include "model/layer_vector_mask.h"

namespace kestro {
namespace {

// A 3 x 2 rgb8 document with one layer whose mask (default 10) covers the middle column.
Document flat_document() {
  Document document(3, 2, PixelFormat::rgb8());
  PixelBuffer colour(3, 2, PixelFormat::rgb8());
  // Each colour byte equals its own offset, 0 to 17, so a misplaced pixel or a swapped component
  // shows in the result.
  for (std::size_t i = 0; i < colour.byte_size(); ++i) colour.mutable_bytes()[i] = std::uint8_t(i);
  Layer& layer = document.add_pixel_layer("Background", colour);
  LayerMask mask;
  // Bounds are x, y, width and height: one column at x = 1, two rows high. The two mask bytes are
  // therefore 200 for the top row and 100 for the bottom row.
  mask.bounds = {1, 0, 1, 2};
  mask.pixels = PixelBuffer(1, 2, PixelFormat::gray8(), {200, 100});
  // Used as alpha for the two outer columns, which the mask's bounds do not cover. Being neither 0
  // nor 255, it cannot be mistaken for a plain transparent or opaque fill.
  mask.default_color = 10;
  layer.set_mask(mask);
  // The mask is taken as document alpha only with this flag; the first refusal below clears it and
  // gets no image.
  set_layer_mask_is_document_alpha(layer, true);
  return document;
}

// Colour passes through unchanged and alpha comes from the mask. Pixel (1, 0) keeps 3, 4, 5 and
// gets 200, pixel (1, 1) keeps 12, 13, 14 and gets 100, and the other four get the default of 10.
TEST(DocumentAlpha, CombinesColourAndMask) {
  const std::optional<PixelBuffer> image = document_alpha_rgba8(flat_document());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format(), PixelFormat::rgba8());
  EXPECT_EQ(kestro::test::stored_bytes(*image), (std::vector<std::uint8_t>{0, 1, 2, 10, 3, 4, 5, 200,
                                                              6, 7, 8, 10, 9, 10, 11, 10,
                                                              12, 13, 14, 100, 15, 16, 17, 10}));
}

TEST(DocumentAlpha, OnlyForAFlatDocumentWithAnAlphaMask) {
  // Each entry breaks one condition of a document that is otherwise accepted, so a refusal can be
  // traced to that change. Even small departures count, such as a density of 254 or a feather of
  // 0.5.
  const std::function<void(Document&)> refusals[] = {
      [](Document& d) { set_layer_mask_is_document_alpha(d.layers()[0], false); },
      [](Document& d) { d.layers()[0].mask()->disabled = true; },
      [](Document& d) { d.layers()[0].mask()->density = 254; },
      [](Document& d) { d.layers()[0].mask()->feather = 0.5; },
      [](Document& d) { d.layers()[0].mask()->pixels = PixelBuffer(); },
      [](Document& d) { d.layers()[0].clear_mask(); },
      [](Document& d) { d.layers()[0].set_vector_mask(LayerVectorMask{}); },
      [](Document& d) { d.layers()[0].set_pixels(PixelBuffer(3, 2, PixelFormat::rgb16())); },
      [](Document& d) { d.layers()[0].set_pixels(PixelBuffer(2, 2, PixelFormat::rgb8())); },
      [](Document& d) { d.add_pixel_layer("second", PixelBuffer(3, 2, PixelFormat::rgb8())); },
  };
  for (std::size_t i = 0; i < std::size(refusals); ++i) {
    SCOPED_TRACE(i);
    // Built afresh for each entry; on a shared document the first change would already cause the
    // later refusals.
    Document document = flat_document();
    refusals[i](document);
    EXPECT_FALSE(document_alpha_rgba8(document));
  }
  // The counterpart of the vector mask refusal above: a vector mask that is switched off does not
  // stand in the way.
  Document disabled_vector = flat_document();
  LayerVectorMask off;
  off.disabled = true;
  disabled_vector.layers()[0].set_vector_mask(off);
  EXPECT_TRUE(document_alpha_rgba8(disabled_vector));
}

}  // namespace
}  // namespace kestro
