// Tests of layers: defaults, copies, checked setters and the revisions each change draws.
#include "model/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model/layer_vector_mask.h"
#include "model/smart_filter_stack.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Checks which of a layer's three revision counters each change advances, and that refused input
// leaves the layer as it was. Tests take a snapshot of the counters, make a call and compare with
// a second snapshot or a single counter. Many non-const accessors count as changes by themselves,
// so a read that must not disturb the counters goes through a const layer or std::as_const.
struct Revisions {
  std::uint64_t render, content, pixel;
};

// Copies the counters by value, so a snapshot keeps the old numbers while the layer moves on.
Revisions revisions_of(const Layer& layer) {
  return {layer.render_revision(), layer.content_revision(), layer.pixel_revision()};
}

Layer pixel_layer() { return Layer(1, "A", PixelBuffer(10, 20, PixelFormat::rgba8())); }

// Sizes the buffer from the bounds and uses one 8-bit gray channel, which are the two things
// set_mask checks. Tests that need a refused mask start here and spoil one or both.
LayerMask gray_mask(Rect bounds) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  return mask;
}

TEST(Layer, NewPixelLayerDefaults) {
  const Layer layer = pixel_layer();
  EXPECT_EQ(layer.bounds(), (Rect{0, 0, 10, 20}));
  EXPECT_EQ(layer.kind(), LayerKind::pixel);
  EXPECT_EQ(layer.opacity(), 1.0f);
  EXPECT_EQ(layer.fill_opacity(), 1.0f);
  EXPECT_EQ(layer.blend_mode(), BlendMode::normal);
  EXPECT_TRUE(layer.visible());
  EXPECT_FALSE(layer.clipped());
  EXPECT_TRUE(layer.blend_if_rgb_compatible());
  EXPECT_TRUE(layer.channel_restriction_supported());
  EXPECT_TRUE(layer.layer_style().enabled);
  EXPECT_TRUE(layer.layer_style().blend_clipped_layers);
  // A new layer draws three revisions in a row: if render is n, content is n + 1 and pixel is n +
  // 2.
  const Revisions r = revisions_of(layer);
  EXPECT_EQ(r.content, r.render + 1);
  EXPECT_EQ(r.pixel, r.render + 2);

  const Layer group(2, "G", LayerKind::group);
  EXPECT_EQ(group.bounds(), (Rect{0, 0, 0, 0}));
  EXPECT_TRUE(group.pixels().empty());
  // The counters come from one sequence shared between layers, so a layer built later starts
  // beyond the last number the earlier one drew.
  EXPECT_GT(group.render_revision(), r.pixel);
}

TEST(Layer, CopiesKeepIdRevisionsAndSharedPixels) {
  Layer layer = pixel_layer();
  layer.add_child(Layer(5, "child", LayerKind::adjustment));
  const Layer copy = layer;
  EXPECT_EQ(copy.id(), layer.id());
  EXPECT_EQ(copy.render_revision(), layer.render_revision());
  EXPECT_EQ(copy.pixel_revision(), layer.pixel_revision());
  // as_const picks the read-only accessor, since the mutable pixels() would advance all three
  // revisions of the layer. Equal data addresses mean that copy and original share one buffer.
  EXPECT_EQ(copy.pixels().data().data(), std::as_const(layer).pixels().data().data());

  const Layer clone = layer.clone_with_id(7);
  EXPECT_EQ(clone.id(), 7u);
  EXPECT_EQ(clone.name(), layer.name());
  EXPECT_EQ(clone.content_revision(), layer.content_revision());
  // Only the cloned layer gets the new id. Its children keep theirs, so the original and the clone
  // now both hold a child with id 5.
  EXPECT_EQ(clone.children()[0].id(), 5u);
}

TEST(Layer, EachMutationAdvancesItsRevisions) {
  struct Case {
    const char* name;
    std::function<void(Layer&)> change;
    // A false is checked as strictly as a true: a change that advances a counter it should leave
    // alone fails its case too.
    bool render, content, pixel;
  };
  // Fetching a mutable reference mostly counts as a change even when nothing is written, but the
  // raw blending ranges draw no revision. Clearing is uneven: clear_mask advances the counters
  // with no mask present, while the shape, vector mask and filter stack clears do nothing when
  // there is nothing to remove. The translated setters advance render alone, unlike their plain
  // forms, which advance content as well. For the channels, 9 is kept as 1 and counts as new,
  // while 8 changes nothing.
  const Case cases[] = {
      {"mutable pixels", [](Layer& l) { l.pixels(); }, true, true, true},
      {"mutable children", [](Layer& l) { l.children(); }, true, true, false},
      {"mutable metadata", [](Layer& l) { l.metadata(); }, true, true, false},
      {"mutable mask", [](Layer& l) { l.mask(); }, true, true, false},
      {"mutable blocks", [](Layer& l) { l.unknown_psd_blocks(); }, true, true, false},
      {"mutable style", [](Layer& l) { l.layer_style(); }, true, true, false},
      {"metadata bookkeeping", [](Layer& l) { l.metadata_without_content_bump(); }, true, false, false},
      {"blocks bookkeeping", [](Layer& l) { l.unknown_psd_blocks_without_content_bump(); }, true, false, false},
      {"raw blending ranges", [](Layer& l) { l.raw_psd_blending_ranges(); }, false, false, false},
      {"set_name", [](Layer& l) { l.set_name("B"); }, true, false, false},
      {"set_visible", [](Layer& l) { l.set_visible(false); }, false, false, false},
      {"set_clipped", [](Layer& l) { l.set_clipped(true); }, true, false, false},
      {"set_opacity", [](Layer& l) { l.set_opacity(0.5f); }, true, true, false},
      {"set_fill_opacity", [](Layer& l) { l.set_fill_opacity(0.0f); }, true, true, false},
      {"set_blend_mode", [](Layer& l) { l.set_blend_mode(BlendMode::screen); }, true, true, false},
      {"set_lock_flags", [](Layer& l) { l.set_lock_flags(0); }, true, true, false},
      {"set_bounds", [](Layer& l) { l.set_bounds({1, 2, 3, 4}); }, true, false, false},
      {"set_pixels", [](Layer& l) { l.set_pixels(PixelBuffer(1, 1, PixelFormat::rgba8())); }, true, true, true},
      {"set_mask", [](Layer& l) { l.set_mask(gray_mask({0, 0, 2, 2})); }, true, true, false},
      {"clear_mask without mask", [](Layer& l) { l.clear_mask(); }, true, true, false},
      {"translate without mask", [](Layer& l) { l.translate_linked_mask(3, 4); }, false, false, false},
      {"set_restricted_channels same", [](Layer& l) { l.set_restricted_channels(8); }, false, false, false},
      {"set_restricted_channels new", [](Layer& l) { l.set_restricted_channels(9); }, true, true, false},
      {"unsupported restriction", [](Layer& l) { l.set_channel_restriction_unsupported(); }, false, false, false},
      {"set_blend_if_rgb_compatible", [](Layer& l) { l.set_blend_if_rgb_compatible(false); }, false, false, false},
      {"set_blend_if_payload same", [](Layer& l) { l.set_blend_if_payload({}, true); }, false, false, false},
      {"set_blend_if_payload new", [](Layer& l) { l.set_blend_if_payload({}, false); }, true, true, false},
      {"set_blend_if identity", [](Layer& l) { l.set_blend_if({}, false); }, false, false, false},
      {"set_smart_filter_stack", [](Layer& l) { l.set_smart_filter_stack({}); }, true, true, false},
      {"clear_smart_filter_stack none", [](Layer& l) { l.clear_smart_filter_stack(); }, false, false, false},
      {"set_vector_shape", [](Layer& l) { l.set_vector_shape({}); }, true, true, false},
      {"set_vector_shape_translated", [](Layer& l) { l.set_vector_shape_translated({}); }, true, false, false},
      {"clear_vector_shape none", [](Layer& l) { l.clear_vector_shape(); }, false, false, false},
      {"set_vector_mask", [](Layer& l) { l.set_vector_mask({}); }, true, true, false},
      {"set_vector_mask_translated", [](Layer& l) { l.set_vector_mask_translated({}); }, true, false, false},
      {"clear_vector_mask none", [](Layer& l) { l.clear_vector_mask(); }, false, false, false},
      {"add_child", [](Layer& l) { l.add_child(Layer(2, "c", LayerKind::pixel)); }, true, true, false},
      {"mark_render_changed", [](Layer& l) { l.mark_render_changed(); }, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own untouched layer, because several outcomes depend on the defaults,
    // such as having no mask or setting a value that is already there.
    Layer layer = pixel_layer();
    const Revisions before = revisions_of(layer);
    c.change(layer);
    const Revisions after = revisions_of(layer);
    EXPECT_EQ(after.render != before.render, c.render);
    EXPECT_EQ(after.content != before.content, c.content);
    EXPECT_EQ(after.pixel != before.pixel, c.pixel);
    // Revisions only grow, and when several advance they are drawn render first.
    if (c.render && c.content) {
      EXPECT_LT(after.render, after.content);
    }
    if (c.content && c.pixel) {
      EXPECT_LT(after.content, after.pixel);
    }
  }
}

TEST(Layer, SharedPartsClearAndReplaceWithoutTouchingCopies) {
  Layer layer = pixel_layer();
  VectorShapeContent shape;
  shape.density = 10;
  layer.set_vector_shape(shape);
  // Taken between the two calls, this copy holds the shape with density 10. The second
  // set_vector_shape must give the layer a new shape and not write into the one the copy sees.
  const Layer before = layer;
  shape.density = 20;
  layer.set_vector_shape(shape);
  EXPECT_EQ(before.vector_shape()->density, 10);
  EXPECT_EQ(layer.vector_shape()->density, 20);

  layer.set_vector_mask(LayerVectorMask{});
  layer.set_smart_filter_stack(SmartFilterStack{});
  // All three parts are present at this point, so each clear below has something to remove. On a
  // layer without them the clears would leave the content revision where it is.
  const Revisions held = revisions_of(layer);
  layer.clear_vector_shape();
  layer.clear_vector_mask();
  layer.clear_smart_filter_stack();
  EXPECT_FALSE(layer.vector_shape() || layer.vector_mask() || layer.smart_filter_stack());
  EXPECT_GT(layer.content_revision(), held.content);
  // Clearing the shape on the layer drops only its own hold on it, so the earlier copy still has
  // one.
  EXPECT_TRUE(before.vector_shape());
}

TEST(Layer, OpacitySettersRefuseValuesOutsideTheUnitRange) {
  // NaN is listed because it compares false with every number: a test written as below 0 or above
  // 1 would let it through, so the range check has to be one that NaN fails.
  const float refused[] = {1.5f, -0.01f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
  for (float value : refused) {
    SCOPED_TRACE(value);
    Layer layer = pixel_layer();
    const Revisions before = revisions_of(layer);
    try {
      layer.set_opacity(value);
      // FAIL returns from the whole test, so a setter that accepts a bad value also ends the loop
      // over the remaining values.
      FAIL();
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "Layer opacity must be in the inclusive range [0, 1]");
    }
    try {
      layer.set_fill_opacity(value);
      FAIL();
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "Layer fill opacity must be in the inclusive range [0, 1]");
    }
    // The check comes before any change: after both refusals the opacity is still 1 and no render
    // revision has been drawn.
    EXPECT_EQ(layer.opacity(), 1.0f);
    EXPECT_EQ(revisions_of(layer).render, before.render);
  }
}

TEST(Layer, SetMaskChecksFormatThenSize) {
  Layer layer = pixel_layer();
  // This mask is wrong in both ways, with a 3 by 3 colour buffer under bounds of 10 by 11. Getting
  // the grayscale message therefore shows that the format is checked before the size.
  LayerMask colour_mask = gray_mask({0, 0, 10, 11});
  colour_mask.pixels = PixelBuffer(3, 3, PixelFormat::rgba8());
  try {
    layer.set_mask(colour_mask);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Layer masks must use 8-bit grayscale pixels");
  }
  // Here the format is right and only the size is off: the buffer stays 10 by 10 while the bounds
  // are changed to 10 by 11.
  LayerMask wrong_size = gray_mask({0, 0, 10, 10});
  wrong_size.bounds.height = 11;
  try {
    layer.set_mask(wrong_size);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Layer mask bounds must match mask pixel dimensions");
  }
  EXPECT_FALSE(layer.mask());

  layer.set_mask(gray_mask({5, 6, 10, 10}));
  // Read after set_mask, which advances the revision itself, so that the growth checked below
  // comes from the translation.
  const std::uint64_t render = layer.render_revision();
  // The shift is added to the mask's origin and its size stays: 5 - 2 = 3 and 6 + 3 = 9.
  layer.translate_linked_mask(-2, 3);
  EXPECT_EQ(std::as_const(layer).mask()->bounds, (Rect{3, 9, 10, 10}));
  EXPECT_GT(layer.render_revision(), render);
}

// Setting pixels drops the old origin (5, 5) and takes the size of the new buffer, and it turns
// the group into a pixel layer. Adding a child afterwards turns it back into a group.
TEST(Layer, SetPixelsMovesToOriginAndMakesAPixelLayer) {
  Layer layer(3, "G", LayerKind::group);
  layer.set_bounds({5, 5, 10, 10});
  layer.set_pixels(PixelBuffer(4, 2, PixelFormat::rgba8()));
  EXPECT_EQ(layer.bounds(), (Rect{0, 0, 4, 2}));
  EXPECT_EQ(layer.kind(), LayerKind::pixel);
  layer.add_child(pixel_layer());
  EXPECT_EQ(layer.kind(), LayerKind::group);
}

TEST(Layer, RestrictedChannelsAreMaskedAndResetWhenUnsupported) {
  Layer layer = pixel_layer();
  // The value is masked before it is stored, so 9 becomes 1. Setting 1 next is then no change and
  // draws no revision.
  layer.set_restricted_channels(9);
  EXPECT_EQ(layer.restricted_channels(), 1);
  const Revisions stored = revisions_of(layer);
  layer.set_restricted_channels(1);
  EXPECT_EQ(revisions_of(layer).render, stored.render);

  // This resets the stored channels to 0, so setting 1 again counts as a new value. That call also
  // marks the restriction as supported again.
  layer.set_channel_restriction_unsupported();
  EXPECT_EQ(layer.restricted_channels(), 0);
  EXPECT_FALSE(layer.channel_restriction_supported());
  layer.set_restricted_channels(1);
  EXPECT_EQ(layer.restricted_channels(), 1);
  EXPECT_TRUE(layer.channel_restriction_supported());
  EXPECT_GT(layer.content_revision(), stored.content);
}

TEST(Layer, BlendIfKeepsPayloadsItCannotRead) {
  LayerBlendIf sliders;
  sliders.red_source = {10, 20, 200, 250};

  Layer layer = pixel_layer();
  // Four entries in 32 bytes make 8 bytes an entry, so the 40 bytes expected after the replacement
  // are five entries.
  const std::vector<std::uint8_t> four_entries(32, 0);
  layer.raw_psd_blending_ranges() = four_entries;
  EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::unsupported);
  // The second argument says whether a payload that cannot be read may be replaced. With false the
  // call returns false and keeps the bytes, so data from a file is not lost by accident.
  EXPECT_FALSE(layer.set_blend_if(sliders, false));
  EXPECT_EQ(layer.raw_psd_blending_ranges(), four_entries);

  EXPECT_TRUE(layer.set_blend_if(sliders, true));
  EXPECT_EQ(layer.raw_psd_blending_ranges().size(), 40u);
  EXPECT_EQ(layer.blend_if().red_source, sliders.red_source);
  EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::decoded);

  // Ranges read from a file that refer to other channels are not shown as RGB sliders.
  layer.set_blend_if_rgb_compatible(false);
  EXPECT_EQ(layer.blend_if_payload_status(), BlendIfPayloadStatus::unsupported);
  EXPECT_FALSE(layer.set_blend_if(LayerBlendIf{}, false));

  // Replacing with the identity removes the payload.
  EXPECT_TRUE(layer.set_blend_if(LayerBlendIf{}, true));
  EXPECT_TRUE(layer.raw_psd_blending_ranges().empty());
  // The replacement also brings back the compatible flag that was cleared above, as the old ranges
  // no longer exist.
  EXPECT_TRUE(layer.blend_if_rgb_compatible());
}

}  // namespace
}  // namespace kestro
