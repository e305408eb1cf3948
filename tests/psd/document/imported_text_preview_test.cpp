// Tests of the imported-text preview test and the replacement raster.
#include "psd/document/imported_text_preview.h"

#include <gtest/gtest.h>

#include "psd/text/placeholder_text.h"

namespace kestro::psd {
namespace {

// Builds text records with a drop shadow and small rasters with a known number of visible and
// text-coloured pixels, then asks whether the stored raster should be regenerated. The answer
// needs both a strong enough shadow and too few pixels in the text colour. The default record has
// a strong enough shadow, so a case can vary one thing from it. The last test draws the
// replacement and checks its colour.
LayerRecord shadowed_text_record(float size = 40, float distance = 16) {
  LayerRecord record;
  record.text = "Hi";
  record.text_source_block = "TySh";
  record.text_color = RgbColor{200, 0, 0};
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.opacity = 0.75f;
  shadow.size = size;
  shadow.distance = distance;
  record.style.drop_shadows.push_back(shadow);
  return record;
}

// `visible` opaque pixels of which the first `matching` have the colour given, the rest grey;
// the buffer is 100 wide.
PixelBuffer pixels(int visible, int matching, RgbColor color = {200, 0, 0}, std::uint8_t alpha = 255) {
  // The buffer holds 1,000 pixels, so `visible` must not be larger than that.
  PixelBuffer buffer(100, 10, PixelFormat::rgba8());
  for (int i = 0; i < visible; ++i) {
    std::uint8_t* p = buffer.pixel(i % 100, i / 100);
    const RgbColor c = i < matching ? color : RgbColor{90, 90, 90};
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = alpha;
  }
  return buffer;
}

TEST(ImportedTextPreview, StrongEffectsAndFewMatchingPixelsRegenerate) {
  // The match limit is one in eight: 37 times 8 is 296, short of the 300 visible pixels, while 38
  // times 8 is 304. Colour has a limit per channel and a combined one: one more in blue fails
  // after 18, 18 and 8, and 19 in red fails alone although its total is smaller. In the faint case
  // `matching` is 0, so the pixels are grey, not black, and only their alpha matters.
  const struct {
    const char* name;
    LayerRecord record;
    PixelBuffer pixels;
    bool regenerate;
  } cases[] = {
      {"one in eight fails to match", shadowed_text_record(), pixels(300, 37), true},
      {"38 of 300 match", shadowed_text_record(), pixels(300, 38), false},
      {"too few visible pixels", shadowed_text_record(), pixels(255, 0), false},
      {"weak shadow", shadowed_text_record(40, 10), pixels(300, 0), false},
      {"big shadow", shadowed_text_record(64, 0), pixels(300, 0), true},
      {"faint pixels do not count", shadowed_text_record(), pixels(300, 0, {0, 0, 0}, 16), false},
      {"differences 18, 18 and 8 match", shadowed_text_record(), pixels(300, 300, {218, 18, 8}), false},
      {"differences 18, 18 and 9 do not", shadowed_text_record(), pixels(300, 300, {218, 18, 9}), true},
      {"difference 19 does not", shadowed_text_record(), pixels(300, 300, {219, 0, 0}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(should_regenerate_imported_text_preview(c.record, c.pixels), c.regenerate);
  }
}

TEST(ImportedTextPreview, RecordsThatAreNeverRegenerated) {
  // These pixels make the default record regenerate, so each record below is refused for the one
  // thing changed in it.
  const PixelBuffer grey = pixels(300, 0);
  LayerRecord disabled = shadowed_text_record();
  disabled.style.enabled = false;
  LayerRecord transparent_shadow = shadowed_text_record();
  transparent_shadow.style.drop_shadows[0].opacity = 0;
  LayerRecord warped = shadowed_text_record();
  warped.text_geometry.emplace();
  warped.text_geometry->warp = TextWarp{"warpArc", "Hrzn", 50};
  LayerRecord no_block = shadowed_text_record();
  no_block.text_source_block.reset();
  for (const LayerRecord* record : {&disabled, &transparent_shadow, &warped, &no_block}) {
    EXPECT_FALSE(should_regenerate_imported_text_preview(*record, grey));
  }
  EXPECT_FALSE(should_regenerate_imported_text_preview(shadowed_text_record(), PixelBuffer(3, 3, PixelFormat::rgba8())));

  // Written by this engine: its raster is what the document showed, whatever its colours.
  LayerRecord ours = shadowed_text_record();
  ours.text_engine_generated = true;
  ours.text_geometry.emplace();
  EXPECT_FALSE(should_regenerate_imported_text_preview(ours, pixels(300, 0)));
  EXPECT_FALSE(should_regenerate_imported_text_preview(ours, pixels(300, 300)));
}

TEST(ImportedTextPreview, ReplacementTakesThePrimaryRunColour) {
  LayerRecord record = shadowed_text_record();
  // The record's own text colour is red and the second run is blue, so pure green shows that the
  // first run decides.
  record.text_style_runs = "v1\n0\t1\t12\t0\t0\t#00ff00\tA\n1\t1\t12\t0\t0\t#0000ff\tA";
  const auto raster = render_regenerated_imported_text_pixels(record, 30, 30);
  ASSERT_TRUE(raster);
  const auto box = visible_pixel_local_bounds(*raster);
  ASSERT_TRUE(box);
  int inked = 0;
  for (int y = 0; y < raster->height(); ++y) {
    for (int x = 0; x < raster->width(); ++x) {
      const std::uint8_t* p = raster->pixel(x, y);
      // Partly transparent edge pixels must have the exact colour too, so coverage may change
      // alpha alone.
      if (p[3] == 0) continue;
      ++inked;
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[1], 255);
      EXPECT_EQ(p[2], 0);
    }
  }
  EXPECT_GT(inked, 0);
  EXPECT_FALSE(render_regenerated_imported_text_pixels(record, 0, 30));
  record.text = "";
  EXPECT_FALSE(render_regenerated_imported_text_pixels(record, 30, 30));
}

}  // namespace
}  // namespace kestro::psd
