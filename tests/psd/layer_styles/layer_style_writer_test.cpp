// Tests of writing 'lfx2' payloads: the golden bytes of the empty style, the item layout of
// each effect, and write -> read round trips over every kind of effect.
#include "psd/layer_styles/layer_style_writer.h"

#include <gtest/gtest.h>

#include <tuple>

#include "psd/codec/descriptor_reader.h"
#include "psd/layer_styles/layer_style_reader.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using namespace test;

// The style descriptor of a payload, read by the descriptor codec alone.
DescriptorObject descriptor_of(const std::vector<std::uint8_t>& payload) {
  BigEndianReader reader(payload);
  // Passes over two 32-bit words, the leading zero and the version 16, to reach the descriptor.
  reader.skip(8);
  DescriptorObject descriptor = read_descriptor(reader);
  // The descriptor has to use up the payload exactly, so trailing padding would fail here.
  EXPECT_EQ(reader.remaining(), 0U);
  return descriptor;
}

// Reads key_order, which keeps the items as they were stored, so a test can compare their order as
// well as their presence.
std::vector<std::string> keys_of(const DescriptorObject& descriptor) {
  std::vector<std::string> keys;
  for (const auto& entry : descriptor.key_order) {
    keys.push_back(entry.key);
  }
  return keys;
}

TEST(LayerStyleWriter, EmptyStyleGoldenBytes) {
  LayerStyle style;
  style.enabled = false;
  // The descriptor's name is empty and stored as a count of 1 with one zero UTF-16 unit. A length
  // of 0 announces a four-character id such as "null" or "Scl ", while 14 is the real length of
  // "masterFXSwitch". The bytes 40 59 followed by six zeros are the double 100.0, and the final 0
  // is the switch being off.
  const Bytes expected = concat({u32be(0), u32be(16), Bytes{0, 0, 0, 1, 0, 0},
                                 u32be(0), bytes_of("null"), u32be(2),
                                 u32be(0), bytes_of("Scl UntF#Prc"),
                                 Bytes{0x40, 0x59, 0, 0, 0, 0, 0, 0},
                                 u32be(14), bytes_of("masterFXSwitchbool"), Bytes{0}});
  EXPECT_EQ(photoshop_lfx2_layer_style_payload(style), expected);
}

TEST(LayerStyleWriter, ItemsInFixedOrderSingleOrList) {
  LayerStyle style;
  style.strokes.resize(1);
  style.bevels.resize(1);
  style.color_overlays.resize(1);
  style.satins.resize(1);
  style.drop_shadows.resize(2);
  style.pattern_overlays.resize(1);
  const DescriptorObject d = descriptor_of(photoshop_lfx2_layer_style_payload(style));
  // A kind with one record goes under its own key as an object, and the two shadows go under the
  // "Multi" key as a list. Kinds without records leave no key.
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"Scl ", "masterFXSwitch", "dropShadowMulti",
                                                  "ChFX", "ebbl", "SoFi", "patternFill",
                                                  "FrFX"}));
  const DescriptorValue& shadows = *descriptor_value(d, "dropShadowMulti");
  ASSERT_EQ(shadows.list.size(), 2U);
  EXPECT_EQ(shadows.list[0].object->class_id, "DrSh");
  EXPECT_FALSE(descriptor_bool(*shadows.list[0].object, "enab", true));  // disabled, written
  EXPECT_EQ(descriptor_object(d, "patternFill")->class_id, "patternFill");

  struct Case {
    const char* name;
    LayerStyle style;
    std::string key;
    std::size_t items;
  };
  // Each case counts the direct items of one effect descriptor, where a nested object counts as
  // one. A changed number means that the writer gained or lost an item.
  LayerStyle bevel_plain;
  bevel_plain.bevels.resize(1);
  LayerStyle bevel_full = bevel_plain;
  bevel_full.bevels[0].contour.enabled = true;
  bevel_full.bevels[0].texture.enabled = true;
  LayerStyle stroke_gradient;
  stroke_gradient.strokes.resize(1);
  stroke_gradient.strokes[0].gradient_fill = true;
  LayerStyle stroke_pattern;
  stroke_pattern.strokes.resize(1);
  stroke_pattern.strokes[0].pattern_fill = true;
  // An angle other than 0 adds one item, 15 against 14, so a pattern that is not turned is written
  // without an angle.
  LayerStyle stroke_turned_pattern = stroke_pattern;
  stroke_turned_pattern.strokes[0].pattern.angle = 45.0f;
  // One style serves four cases, since each of them looks up its own key in the payload.
  LayerStyle glows;
  glows.outer_glows.resize(1);
  glows.inner_glows.resize(1);
  glows.inner_shadows.resize(1);
  glows.gradient_fills.resize(1);
  // Enabling contour and texture adds nine items to the bevel, 22 against 31.
  const Case cases[] = {{"bevel", bevel_plain, "ebbl", 22},
                        {"bevel with contour and texture", bevel_full, "ebbl", 31},
                        {"gradient stroke", stroke_gradient, "FrFX", 19},
                        {"pattern stroke", stroke_pattern, "FrFX", 14},
                        {"turned pattern stroke", stroke_turned_pattern, "FrFX", 15},
                        {"outer glow", glows, "OrGl", 11},
                        {"inner glow", glows, "IrGl", 12},
                        {"inner shadow", glows, "IrSh", 11},
                        {"gradient overlay", glows, "GrFl", 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DescriptorObject written = descriptor_of(photoshop_lfx2_layer_style_payload(c.style));
    // The pointer is dereferenced on the next line, so a missing key has to end the test here.
    ASSERT_NE(descriptor_object(written, c.key), nullptr);
    EXPECT_EQ(descriptor_object(written, c.key)->key_order.size(), c.items);
  }
  // Copies the stroke, because descriptor_object points into the descriptor returned by
  // descriptor_of, and that temporary is gone at the end of this statement. The references taken
  // below are then into the copy.
  const DescriptorObject stroke =
      *descriptor_object(descriptor_of(photoshop_lfx2_layer_style_payload(stroke_gradient)), "FrFX");
  const DescriptorObject& grad = *descriptor_object(stroke, "Grad");
  EXPECT_EQ(grad.class_name, "Gradient");
  EXPECT_EQ(descriptor_value(grad, "Clrs")->list[0].object->key_order.front().key, "Clr ");
}

TEST(LayerStyleWriter, BlendNamesAndSatinContour) {
  LayerStyle style;
  style.color_overlays.resize(2);
  // The writer has no effect name for the value 40, nor for pass-through, which is a mode of
  // groups. Both are written as "normal", so the payload still carries a usable mode.
  style.color_overlays[0].blend_mode = static_cast<BlendMode>(40);
  style.color_overlays[1].blend_mode = BlendMode::passThrough;
  style.satins.resize(1);
  style.satins[0].contour_flag = true;
  const DescriptorObject d = descriptor_of(photoshop_lfx2_layer_style_payload(style));
  const DescriptorValue& overlays = *descriptor_value(d, "solidFillMulti");
  EXPECT_EQ(descriptor_value(*overlays.list[0].object, "Md  ")->value_id, "normal");
  EXPECT_EQ(descriptor_value(*overlays.list[1].object, "Md  ")->value_id, "normal");
  // The satin record keeps a flag and no contour points, so the writer names the linear default
  // contour even with the flag set.
  const DescriptorObject& contour = *descriptor_object(*descriptor_object(d, "ChFX"), "MpgS");
  EXPECT_EQ(descriptor_value(contour, "Nm  ")->text, "$$$/Contours/Defaults/Linear=Linear");
}

// Field-by-field views of the records, for equality in round trips.
auto fields(const LayerDropShadow& r) {
  // std::tie holds references, so a view is valid only as long as its record. Comparing two views
  // is exact, floats included: a value has to come back equal and not just close.
  return std::tie(r.enabled, r.blend_mode, r.color, r.opacity, r.angle, r.distance, r.spread,
                  r.size, r.layer_conceals, r.use_global_light);
}
auto fields(const LayerInnerShadow& r) {
  return std::tie(r.enabled, r.blend_mode, r.color, r.opacity, r.angle, r.distance, r.choke,
                  r.size, r.use_global_light);
}
auto fields(const LayerOuterGlow& r) {
  return std::tie(r.enabled, r.blend_mode, r.color, r.opacity, r.spread, r.size, r.technique,
                  r.range);
}
auto fields(const LayerInnerGlow& r) {
  return std::tie(r.enabled, r.blend_mode, r.color, r.opacity, r.choke, r.size, r.source,
                  r.technique, r.range);
}
auto fields(const LayerColorOverlay& r) {
  return std::tie(r.enabled, r.blend_mode, r.color, r.opacity);
}
auto fields(const LayerGradientFill& r) {
  return std::tie(r.enabled, r.blend_mode, r.opacity, r.gradient);
}
auto fields(const LayerPatternOverlay& r) {
  return std::tie(r.enabled, r.blend_mode, r.opacity, r.scale, r.pattern_name, r.pattern_id,
                  r.angle, r.link_with_layer, r.phase_x, r.phase_y);
}
auto fields(const LayerStroke& r) {
  // A reference into r and not a copy, since the returned tuple refers to members of p after this
  // function has ended.
  const LayerStrokePattern& p = r.pattern;
  return std::tie(r.enabled, r.blend_mode, r.color, r.opacity, r.size, r.position,
                  r.gradient_fill, r.gradient, r.pattern_fill, p.pattern_name, p.pattern_id,
                  p.scale, p.angle, p.link_with_layer, p.phase_x, p.phase_y, r.overprint);
}
auto fields(const LayerBevelEmboss& r) {
  // Bound by reference for the same reason as the stroke's pattern: the tuple outlives t but not
  // the record.
  const LayerBevelTexture& t = r.texture;
  return std::tie(r.enabled, r.highlight_mode, r.highlight_color, r.highlight_opacity,
                  r.shadow_mode, r.shadow_color, r.shadow_opacity, r.angle, r.altitude, r.depth,
                  r.size, r.direction_up, r.use_global_light, r.style, r.technique, r.soften,
                  r.gloss_contour, r.gloss_anti_alias, r.contour.enabled, r.contour.contour,
                  r.contour.anti_alias, r.contour.range, t.enabled, t.pattern_name,
                  t.pattern_id, t.scale, t.depth, t.invert, t.link_with_layer, t.phase_x,
                  t.phase_y);
}
// contour_flag is not in this view, so the round trips do not compare it.
auto fields(const LayerSatin& r) {
  return std::tie(r.enabled, r.blend_mode, r.color, r.opacity, r.angle, r.distance, r.size,
                  r.invert);
}

// Record selects the matching overload of fields. A fatal assertion leaves only this helper, so
// when the sizes differ the elements are not indexed, and the calling test goes on to the next
// kind of effect.
template <typename Record>
void expect_same(const std::vector<Record>& read, const std::vector<Record>& written) {
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(fields(read[i]) == fields(written[i])) << "record " << i;
  }
}

LayerStyleGradient stop_gradient() {
  LayerStyleGradient g;
  g.name = "Sunset";
  g.smoothness = 2048;
  // The locations are whole in units of 1/4096, 0.25 being 1024, so they come back exactly. A
  // location of 0.3 would be 1228.8 units. The middle stop is black, which is also what the reader
  // gives a foreground stop that has no colour.
  g.color_stops = {{0.0f, {10, 20, 30}, 0.5f, 0}, {0.25f, {0, 0, 0}, 0.25f, 1},
                   {1.0f, {200, 100, 50}, 0.75f, 0}};
  g.alpha_stops = {{0.0f, 1.0f, 0.5f}, {0.5f, 0.25f, 0.5f}, {1.0f, 0.5f, 0.3f}};
  g.style = 2;
  g.angle = -45.0f;
  g.scale = 1.5f;
  g.reverse = true;
  g.dither = true;
  g.interpolation = 1;
  g.align = false;
  g.offset_x = 12.5f;
  g.offset_y = -4.0f;
  return g;
}

// Fills the noise members and leaves the stops at their defaults. Roughness 3000 is below 4096 and
// the channel limits are below 100, so the reader's limits change nothing.
LayerStyleGradient noise_gradient() {
  LayerStyleGradient g;
  g.name = "Noise";
  g.type = 1;
  g.noise.seed = 123456789;
  g.noise.roughness = 3000;
  g.noise.transparency = true;
  g.noise.restrict_colors = false;
  g.noise.color_model = 1;
  g.noise.minimum = {5, 10, 15, 20};
  g.noise.maximum = {90, 80, 70, 60};
  g.style = 1;
  g.interpolation = 2;
  return g;
}

StyleContour cone() {
  StyleContour c;
  c.name = "Cone";
  // Only the middle point has its flag cleared, so a flag that is lost or set for all points shows
  // up.
  c.points = {{0.0f, 0.0f, true}, {127.0f, 255.0f, false}, {255.0f, 0.0f, true}};
  return c;
}

// Holds at least one record of each kind, some kinds with several so that the list form is used as
// well. The values have to stay within the reader's limits, or the clamped result would differ
// from what was written. Records are enabled, since the reader drops disabled ones; the second
// satin is the exception, because satins are kept either way.
LayerStyle every_effect() {
  LayerStyle s;
  s.drop_shadows = {{true, BlendMode::screen, {1, 2, 3}, 0.5f, 45.0f, 12.0f, 20.0f, 7.0f, false,
                     true, false, 0.0f}};
  s.inner_shadows = {{true, BlendMode::overlay, {4, 5, 6}, 0.25f, -30.0f, 3.0f, 40.0f, 9.0f, false},
                     {true, BlendMode::darken, {7, 8, 9}, 1.0f, 90.0f, 0.0f, 0.0f, 0.0f, true}};
  s.outer_glows = {{true, BlendMode::linearDodge, {10, 11, 12}, 0.6f, 30.0f, 15.0f, 1, 60.0f}};
  s.inner_glows = {{true, BlendMode::colorBurn, {13, 14, 15}, 0.4f, 10.0f, 8.0f, 0, 1, 35.0f}};
  s.color_overlays = {{true, BlendMode::hue, {16, 17, 18}, 0.8f}};
  s.gradient_fills = {{true, BlendMode::softLight, 0.7f, stop_gradient()},
                      {true, BlendMode::divide, 0.3f, noise_gradient()}};
  s.pattern_overlays = {{true, BlendMode::multiply, 0.9f, 2.0f, "Dots", "id-42", 33.0f, false,
                         5.0f, -6.0f}};
  LayerStroke colour_stroke;
  colour_stroke.enabled = true;
  colour_stroke.blend_mode = BlendMode::difference;
  colour_stroke.color = {19, 20, 21};
  colour_stroke.opacity = 0.55f;
  colour_stroke.size = 4.0f;
  colour_stroke.position = 1;
  colour_stroke.overprint = true;
  LayerStroke gradient_stroke;
  gradient_stroke.enabled = true;
  gradient_stroke.position = 2;
  gradient_stroke.gradient_fill = true;
  gradient_stroke.gradient = stop_gradient();
  // The stroke's stop form records every colour stop as the stop's own colour.
  gradient_stroke.gradient.color_stops[1].kind = 0;
  LayerStroke pattern_stroke;
  pattern_stroke.enabled = true;
  pattern_stroke.color = {0, 255, 255};
  pattern_stroke.size = 4.0f;
  pattern_stroke.pattern_fill = true;
  pattern_stroke.pattern = {"Water", "id-9", 0.5f, 0.0f, false, 3.0f, -2.0f};
  // Paired with the stroke above to cover both forms: at angle 0 the item is left out and has to
  // read back as 0, and at 30 it is stored.
  LayerStroke turned_pattern_stroke = pattern_stroke;
  turned_pattern_stroke.pattern.angle = 30.0f;
  turned_pattern_stroke.pattern.link_with_layer = true;
  s.strokes = {colour_stroke, gradient_stroke, pattern_stroke, turned_pattern_stroke};
  LayerBevelEmboss bevel;
  bevel.enabled = true;
  bevel.highlight_mode = BlendMode::colorDodge;
  bevel.highlight_color = {250, 240, 230};
  bevel.highlight_opacity = 0.5f;
  bevel.shadow_mode = BlendMode::linearBurn;
  bevel.shadow_color = {22, 23, 24};
  bevel.shadow_opacity = 0.35f;
  bevel.angle = 60.0f;
  bevel.altitude = 45.0f;
  bevel.depth = 2.5f;
  bevel.size = 20.0f;
  bevel.direction_up = false;
  bevel.use_global_light = true;
  bevel.style = 3;
  bevel.technique = 2;
  bevel.soften = 3.0f;
  bevel.gloss_contour = cone();
  bevel.gloss_anti_alias = true;
  bevel.contour = {true, cone(), true, 0.75f};
  bevel.texture = {true, "Canvas", "id-7", 1.25f, -3.0f, true, false, 2.0f, 8.0f};
  LayerBevelEmboss emboss = bevel;
  emboss.style = 4;
  // A bevel with contour and texture off is written without their details, so both have to be at
  // their defaults to compare equal after reading. Values left over from the copied bevel would be
  // lost.
  emboss.contour = LayerBevelContour{};
  emboss.texture = LayerBevelTexture{};
  s.bevels = {bevel, emboss};
  s.satins = {{true, BlendMode::vividLight, {25, 26, 27}, 0.45f, 77.0f, 20.0f, 30.0f, false, false},
              {false, BlendMode::normal, {0, 0, 0}, 0.5f, 19.0f, 11.0f, 14.0f, true, false}};
  return s;
}

TEST(LayerStyleWriter, WriteReadRoundTrips) {
  struct Case {
    const char* name;
    LayerStyle style;
  };
  LayerStyle disabled = every_effect();
  disabled.enabled = false;
  LayerStyle one_each;
  // Takes single records so that bevels, strokes and gradient fills, which are lists in
  // every_effect, also pass through their single keys. The chosen bevel is the one without contour
  // and texture, and the chosen gradient is the noise one.
  one_each.drop_shadows = {every_effect().drop_shadows[0]};
  one_each.bevels = {every_effect().bevels[1]};
  one_each.strokes = {every_effect().strokes[1]};
  one_each.gradient_fills = {every_effect().gradient_fills[1]};
  const Case cases[] = {{"empty", LayerStyle{}},
                        {"every effect", every_effect()},
                        {"master switch off", disabled},
                        {"one of a kind", one_each}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes payload = photoshop_lfx2_layer_style_payload(c.style);
    const LayerStyle back = parse_lfx2_layer_style(payload, {});
    // The switch is compared by itself, as no record carries it. In the case with the switch off,
    // the records still have to come back in full.
    EXPECT_EQ(back.enabled, c.style.enabled);
    expect_same(back.drop_shadows, c.style.drop_shadows);
    expect_same(back.inner_shadows, c.style.inner_shadows);
    expect_same(back.outer_glows, c.style.outer_glows);
    expect_same(back.inner_glows, c.style.inner_glows);
    expect_same(back.color_overlays, c.style.color_overlays);
    expect_same(back.gradient_fills, c.style.gradient_fills);
    expect_same(back.pattern_overlays, c.style.pattern_overlays);
    expect_same(back.strokes, c.style.strokes);
    expect_same(back.bevels, c.style.bevels);
    expect_same(back.satins, c.style.satins);
    // Writing what was read reproduces the bytes.
    EXPECT_EQ(photoshop_lfx2_layer_style_payload(back), payload);
  }
}

// Disabled records are written and, except satins, not read back.
TEST(LayerStyleWriter, DisabledRecordsAreWrittenButNotRead) {
  LayerStyle style;
  // Records made by resize start out disabled, so no flag has to be cleared here.
  style.drop_shadows.resize(1);
  style.satins.resize(1);
  const LayerStyle back = parse_lfx2_layer_style(photoshop_lfx2_layer_style_payload(style), {});
  EXPECT_TRUE(back.drop_shadows.empty());
  EXPECT_EQ(back.satins.size(), 1U);
}

}  // namespace
}  // namespace kestro::psd
