// Tests of reading descriptor-based effects blocks: the frame, which records are kept and in
// what order, defaults, clamps and bounds, gradients and colour objects.
#include "psd/layer_styles/layer_style_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "color/icc_transforms.h"
#include "psd/corpus_cmyk_profile.h"
#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/layer_styles/style_gradient.h"
#include "psd/style_descriptor_builders.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using namespace test;

// Builds descriptor trees in memory, frames them as 'lfx2' payloads and checks the LayerStyle that
// the reader returns. The helper read takes that whole path with an empty colour converter, while
// the gradient and colour tests also call parse_layer_style_gradient and descriptor_rgb_color
// directly on a descriptor. A record without "enab" can be dropped by the reader, so effect
// supplies the flag unless a test sets its own. Expected values show what becomes of numbers out
// of range, values of the wrong type and absent keys.
LayerStyle read(const DescriptorObject& descriptor) {
  return parse_lfx2_layer_style(lfx2_payload(descriptor), CmykColorConverter{});
}

// Adds "enab" only if items lacks it, so a test can pass false and still use this helper. Tests
// that need the key to be absent call object instead.
DescriptorObject effect(std::string class_id,
                        std::initializer_list<std::pair<std::string, DescriptorValue>> items) {
  DescriptorObject out = object(std::move(class_id), items);
  if (descriptor_value(out, "enab") == nullptr) {
    out.set("enab", flag(true));
  }
  return out;
}

// Samples three effect lists and both switches. The damaged payloads below hold one drop shadow,
// so an empty drop_shadows is what tells a rejected payload from a parsed one.
void expect_default(const LayerStyle& style) {
  EXPECT_TRUE(style.enabled);
  EXPECT_TRUE(style.blend_clipped_layers);
  EXPECT_TRUE(style.drop_shadows.empty());
  EXPECT_TRUE(style.satins.empty());
  EXPECT_TRUE(style.strokes.empty());
}

TEST(LayerStyleReader, DamagedFramesGiveTheDefaultStyle) {
  const DescriptorObject one_shadow = object("null", {{"DrSh", obj(effect("DrSh", {}))}});
  Bytes good = lfx2_payload(one_shadow);
  // The intact payload has to yield its shadow first, or the empty results below would prove
  // nothing.
  ASSERT_EQ(parse_lfx2_layer_style(good, {}).drop_shadows.size(), 1U);

  Bytes version_15 = good;
  // Byte 7 is the low byte of the second big-endian 32-bit word, which holds 16, so this turns the
  // version into 15.
  version_15[7] = 15;
  expect_default(parse_lfx2_layer_style(version_15, {}));
  // Tries each proper prefix, from no bytes up to all but the last one. A cut anywhere must give
  // the default style and not a partly filled one, even when the shadow itself was already
  // complete.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    expect_default(parse_lfx2_layer_style(std::span(good).first(cut), {}));
  }
}

TEST(LayerStyleReader, KeepsEnabledRecordsInKeyThenListOrder) {
  const auto shadow = [](double distance, bool enabled) {
    return obj(effect("DrSh", {{"enab", flag(enabled)}, {"Dstn", unit(distance, "#Pxl")}}));
  };
  const LayerStyle style = read(object(
      "null",
      {{"masterFXSwitch", flag(false)},
       {"dropShadowMulti", lst({shadow(2, true), shadow(3, false), shadow(4, true)})},
       {"DrSh", shadow(1, true)},
       {"dropShadow", shadow(9, true)},
       {"IrSh", obj(effect("IrSh", {}))},
       {"innerShadow", obj(effect("IrSh", {}))},
       {"outerGlowMulti", lst({obj(effect("OrGl", {})), lng(7), obj(effect("OrGl", {}))})},
       {"IrGl", obj(object("IrGl", {}))},
       {"ChFX", obj(object("ChFX", {}))},
       {"GrFl", lng(1)}}));
  // The switch being off does not stop the reader from collecting the records below.
  EXPECT_FALSE(style.enabled);
  ASSERT_EQ(style.drop_shadows.size(), 3U);
  // The single "DrSh" comes before the list although it was added to the descriptor after it, so
  // the order follows the reader's keys and not the file. Distance 3 is gone because that record
  // is disabled, and 9 because "dropShadow" adds no record beside "DrSh".
  EXPECT_EQ(style.drop_shadows[0].distance, 1.0f);
  EXPECT_EQ(style.drop_shadows[1].distance, 2.0f);
  EXPECT_EQ(style.drop_shadows[2].distance, 4.0f);
  // Here both the short key and the long key "innerShadow" contribute a record.
  EXPECT_EQ(style.inner_shadows.size(), 2U);
  // The integer between the two glows is skipped and does not end the list.
  EXPECT_EQ(style.outer_glows.size(), 2U);
  EXPECT_TRUE(style.inner_glows.empty());  // no "enab"
  ASSERT_EQ(style.satins.size(), 1U);      // kept though disabled
  EXPECT_FALSE(style.satins[0].enabled);
  // The value under "GrFl" is an integer and not an object, so it makes no record.
  EXPECT_TRUE(style.gradient_fills.empty());
}

TEST(LayerStyleReader, OpacitiesAndDefaults) {
  // The records carry no values of their own, so what comes back is each effect's own default. The
  // defaults differ by kind: a drop shadow has opacity 0.75, a satin 0.5 and a stroke 1.
  const LayerStyle defaults = read(object(
      "null", {{"DrSh", obj(effect("DrSh", {}))},
               {"OrGl", obj(effect("OrGl", {}))},
               {"ChFX", obj(object("ChFX", {}))},
               {"ebbl", obj(effect("ebbl", {}))},
               {"SoFi", obj(effect("SoFi", {}))},
               {"FrFX", obj(effect("FrFX", {}))}}));
  EXPECT_FLOAT_EQ(defaults.drop_shadows[0].opacity, 0.75f);
  EXPECT_EQ(defaults.drop_shadows[0].blend_mode, BlendMode::multiply);
  EXPECT_EQ(defaults.outer_glows[0].color, (RgbColor{255, 255, 190}));
  EXPECT_FLOAT_EQ(defaults.satins[0].opacity, 0.5f);
  EXPECT_FLOAT_EQ(defaults.bevels[0].highlight_opacity, 0.75f);
  EXPECT_FLOAT_EQ(defaults.bevels[0].shadow_opacity, 0.75f);
  EXPECT_EQ(defaults.color_overlays[0].color, (RgbColor{255, 0, 0}));
  EXPECT_FLOAT_EQ(defaults.strokes[0].opacity, 1.0f);
  EXPECT_FLOAT_EQ(defaults.strokes[0].size, 3.0f);

  struct Case {
    DescriptorValue opacity;
    float expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Opacities are percentages limited to 0 to 100 and then divided by 100: 150 gives 1, -5 gives
  // 0, and a plain integer 40 is accepted and gives 0.4. Infinity and NaN both end at 1 here, so
  // neither reaches the style.
  const Case cases[] = {{unit(150), 1.0f},
                        {unit(-5), 0.0f},
                        {dbl(inf), 1.0f},
                        {dbl(std::nan("")), 1.0f},
                        {lng(40), 0.4f}};
  for (const Case& c : cases) {
    const LayerStyle style =
        read(object("null", {{"SoFi", obj(effect("SoFi", {{"Opct", c.opacity}}))}}));
    EXPECT_FLOAT_EQ(style.color_overlays[0].opacity, c.expected) << c.opacity.number;
  }
  EXPECT_FLOAT_EQ(percent_to_unit(50), 0.5f);
  // An integer stored where an enumeration is expected gives the fallback; the number is not
  // turned into text.
  EXPECT_EQ(descriptor_enum(object("x", {{"k", lng(3)}}), "k", "fallback"), "fallback");
  // A blend mode stored as text is the effect's default.
  const LayerStyle text_mode =
      read(object("null", {{"DrSh", obj(effect("DrSh", {{"Md  ", txt("Scrn")}}))}}));
  EXPECT_EQ(text_mode.drop_shadows[0].blend_mode, BlendMode::multiply);
}

// Sizes and distances are bounded on both sides so that a file cannot ask for huge blurs.
TEST(LayerStyleReader, ClampsAndBoundsNumbers) {
  const double nan = std::nan("");
  // Each value lies below its lower limit, is NaN or selects an enumerated choice. The exception
  // is "Ckmt" of the shadow, where 120 goes over the top limit of 100.
  const LayerStyle low = read(object(
      "null",
      {{"DrSh", obj(effect("DrSh", {{"Ckmt", dbl(120)}, {"Dstn", dbl(-3)}, {"blur", dbl(nan)}}))},
       {"OrGl", obj(effect("OrGl", {{"Inpr", dbl(0)}, {"GlwT", enm("PrBL")}}))},
       {"IrGl", obj(effect("IrGl", {{"glwS", enm("SrcC")}, {"Ckmt", dbl(-1)}}))},
       {"ebbl", obj(effect("ebbl", {{"blur", dbl(0)},
                                    {"srgR", dbl(0)},
                                    {"textureDepth", dbl(-2000)},
                                    {"bvlS", enm("strokeEmboss")},
                                    {"bvlD", enm("Out ")},
                                    {"Scl ", dbl(nan)}}))},
       {"FrFX", obj(effect("FrFX", {{"Sz  ", dbl(0.5)}, {"Styl", enm("CtrF")}}))}}));
  EXPECT_EQ(low.drop_shadows[0].spread, 100.0f);
  EXPECT_EQ(low.drop_shadows[0].distance, 0.0f);
  // A plain clamp by comparison can let NaN through, so the reader has to deal with it separately;
  // here it ends at 0.
  EXPECT_EQ(low.drop_shadows[0].size, 0.0f);
  EXPECT_EQ(low.outer_glows[0].range, 1.0f);
  EXPECT_EQ(low.outer_glows[0].technique, 1);
  EXPECT_EQ(low.inner_glows[0].source, 0);
  EXPECT_EQ(low.inner_glows[0].choke, 0.0f);
  const LayerBevelEmboss& bevel = low.bevels[0];
  EXPECT_EQ(bevel.size, 1.0f);
  // A stored 0 is raised to the floor of 1 percent, which is 0.01 as a fraction, so the depth does
  // not become zero.
  EXPECT_FLOAT_EQ(bevel.depth, 0.01f);
  // Texture depth keeps its sign, unlike the bevel's own depth: -2000 percent stops at -1000
  // percent, which is a factor of -10.
  EXPECT_FLOAT_EQ(bevel.texture.depth, -10.0f);
  // NaN ends at the smallest scale, 1 percent, and not at zero.
  EXPECT_FLOAT_EQ(bevel.texture.scale, 0.01f);
  EXPECT_EQ(bevel.style, 4);
  EXPECT_FALSE(bevel.direction_up);
  EXPECT_EQ(low.strokes[0].size, 1.0f);
  EXPECT_EQ(low.strokes[0].position, 2);

  // The same oversized number goes into the distance, blur, soften and size keys of seven effect
  // kinds, so a kind that misses the shared limits fails on its own line. The "blur" key feeds the
  // member called size.
  const double huge = 1e9;
  const LayerStyle high = read(object(
      "null",
      {{"DrSh", obj(effect("DrSh", {{"Dstn", dbl(huge)}, {"blur", dbl(huge)}}))},
       {"IrSh", obj(effect("IrSh", {{"Dstn", dbl(huge)}, {"blur", dbl(huge)}}))},
       {"OrGl", obj(effect("OrGl", {{"blur", dbl(huge)}}))},
       {"IrGl", obj(effect("IrGl", {{"blur", dbl(huge)}}))},
       {"ChFX", obj(effect("ChFX", {{"Dstn", dbl(huge)}, {"blur", dbl(huge)}}))},
       {"ebbl", obj(effect("ebbl", {{"blur", dbl(huge)}, {"Sftn", dbl(huge)}}))},
       {"FrFX", obj(effect("FrFX", {{"Sz  ", dbl(huge)}}))}}));
  EXPECT_EQ(high.drop_shadows[0].distance, kMaxEffectDistance);
  EXPECT_EQ(high.drop_shadows[0].size, kMaxEffectSize);
  EXPECT_EQ(high.inner_shadows[0].distance, kMaxEffectDistance);
  EXPECT_EQ(high.inner_shadows[0].size, kMaxEffectSize);
  EXPECT_EQ(high.outer_glows[0].size, kMaxEffectSize);
  EXPECT_EQ(high.inner_glows[0].size, kMaxEffectSize);
  EXPECT_EQ(high.satins[0].distance, kMaxEffectDistance);
  EXPECT_EQ(high.satins[0].size, kMaxEffectSize);
  EXPECT_EQ(high.bevels[0].size, kMaxEffectSize);
  EXPECT_EQ(high.bevels[0].soften, kMaxEffectSize);
  EXPECT_EQ(high.strokes[0].size, kMaxEffectSize);
}

TEST(LayerStyleReader, StrokePaintAndSatinContour) {
  const DescriptorObject grad = object("Grdn", {{"Nm  ", txt("Blue")}});
  const LayerStyle style = read(object(
      "null",
      {{"frameFXMulti",
        lst({obj(effect("FrFX", {{"PntT", enm("Ptrn")}, {"Clr ", rgb(1, 2, 3)}, {"Grad", obj(grad)}})),
             obj(effect("FrFX", {{"PntT", enm("GrFl")}, {"Grad", obj(grad)}}))})},
       {"chromeFXMulti",
        lst({obj(effect("ChFX", {{"MpgS", obj(object("ShpC", {}))}})),
             obj(effect("ChFX", {{"MpgS", obj(object("ShpC", {{"Crv ", lst({obj(object("CrPt", {})),
                      obj(object("CrPt", {{"Hrzn", dbl(255)}, {"Vrtc", dbl(255)}}))})}}))}})),
             obj(effect("ChFX", {{"AntA", flag(true)}}))})}}));
  ASSERT_EQ(style.strokes.size(), 2U);
  // The paint type decides what is read. This stroke stores a gradient named "Blue", but its type
  // is a pattern, so the gradient stays at its default name "Custom" while the colour is still
  // taken.
  EXPECT_FALSE(style.strokes[0].gradient_fill);
  EXPECT_EQ(style.strokes[0].color, (RgbColor{1, 2, 3}));
  EXPECT_EQ(style.strokes[0].gradient.name, "Custom");
  EXPECT_TRUE(style.strokes[1].gradient_fill);
  EXPECT_EQ(style.strokes[1].gradient.name, "Blue");
  // The contour is reduced to one flag, which is clear for the plain linear shape. An empty "CrPt"
  // counts as (0, 0), so together with (255, 255) the second satin has the straight line.
  ASSERT_EQ(style.satins.size(), 3U);
  EXPECT_TRUE(style.satins[0].contour_flag);   // a contour without points
  EXPECT_FALSE(style.satins[1].contour_flag);  // the linear contour
  EXPECT_TRUE(style.satins[2].contour_flag);   // anti-aliased, no contour
}

TEST(LayerStyleReader, GradientStopsNoiseAndPlacement) {
  // Leaves "Clr " out when no colour is given, which is how the foreground and background stops
  // below reach their fallback colours.
  const auto stop = [](double location, std::string type, std::optional<DescriptorValue> color) {
    DescriptorObject o = object("Clrt", {{"Lctn", lng(static_cast<int>(location))},
                                         {"Type", enm(std::move(type), "Clry")}});
    if (color) {
      o.set("Clr ", *color);
    }
    return obj(std::move(o));
  };
  const DescriptorObject grad = object(
      "Grdn", {{"Intr", dbl(5000)},
               {"Clrs", lst({stop(4096, "UsrS", rgb(9, 9, 9)), stop(0, "BckC", std::nullopt),
                             stop(2048, "FrgC", std::nullopt), stop(5000, "UsrS", rgb(1, 1, 1)),
                             stop(2048, "UsrS", rgb(7, 7, 7))})},
               {"Trns", lst({obj(object("TrnS", {{"Lctn", lng(4096)}, {"Opct", unit(30)}})),
                             obj(object("TrnS", {{"Lctn", lng(0)}, {"Mdpn", lng(25)}}))})}});
  // The outer object holds placement and interpolation, and the nested "Grad" holds the stops, so
  // both levels have to be read for one gradient.
  const LayerStyleGradient g = parse_layer_style_gradient(
      object("GrFl", {{"Grad", obj(grad)},
                      {"gs99", enm("linear")},
                      {"gradientsInterpolationMethod", enm("perceptual")},
                      {"Type", enm("Rflc")},
                      {"Scl ", dbl(0)},
                      {"Ofst", obj(object("Pnt ", {{"Hrzn", dbl(-10)}, {"Vrtc", dbl(5)}}))}}),
      {});
  EXPECT_EQ(g.smoothness, 4096);
  // Locations are divided by 4096 and the stops sorted: the stored order 4096, 0, 2048, 5000, 2048
  // comes out as 0, 0.5, 0.5, 1, 1.
  ASSERT_EQ(g.color_stops.size(), 5U);
  EXPECT_EQ(g.color_stops[0].color, (RgbColor{255, 255, 255}));  // background, no colour
  EXPECT_EQ(g.color_stops[0].kind, 2);
  EXPECT_EQ(g.color_stops[1].color, (RgbColor{0, 0, 0}));  // foreground, no colour
  EXPECT_FLOAT_EQ(g.color_stops[1].location, 0.5f);
  EXPECT_EQ(g.color_stops[2].color, (RgbColor{7, 7, 7}));  // equal locations keep order
  EXPECT_FLOAT_EQ(g.color_stops[3].location, 1.0f);
  EXPECT_EQ(g.color_stops[3].color, (RgbColor{9, 9, 9}));
  EXPECT_FLOAT_EQ(g.color_stops[4].location, 1.0f);  // 5000 clamps to 1
  ASSERT_EQ(g.alpha_stops.size(), 2U);
  // Alpha stops are sorted too. The one stored second lies at 0, so it comes first and brings its
  // midpoint of 25 percent.
  EXPECT_FLOAT_EQ(g.alpha_stops[0].midpoint, 0.25f);
  EXPECT_FLOAT_EQ(g.alpha_stops[1].opacity, 0.3f);
  // The two interpolation keys disagree here. "gs99" wins with linear, which is 2, over
  // perceptual, which is 1.
  EXPECT_EQ(g.interpolation, 2);
  EXPECT_EQ(g.style, 3);
  EXPECT_FLOAT_EQ(g.scale, 0.01f);
  EXPECT_EQ(g.offset_x, -10.0f);

  const LayerStyleGradient noise = parse_layer_style_gradient(
      object("GrFl", {{"Grad", obj(object("Grdn", {{"GrdF", enm("ClNs", "GrdF")},
                                                   {"ClrS", enm("LbCl", "ClrS")},
                                                   {"RndS", dbl(-5)},
                                                   {"Smth", dbl(9000)},
                                                   {"Mnm ", lst({lng(10), lng(200)})},
                                                   {"Mxm ", lst({dbl(5), dbl(5)})}}))},
                      {"gradientsInterpolationMethod", enm("Smoo")}}),
      {});
  EXPECT_EQ(noise.type, 1);
  EXPECT_EQ(noise.noise.color_model, 2);
  // The seed is unsigned, so a negative number becomes 0 and does not wrap to a huge value.
  EXPECT_EQ(noise.noise.seed, 0U);
  EXPECT_EQ(noise.noise.roughness, 4096);
  // Channel limits are percentages: 200 stops at 100, and the two channels without a list item
  // keep a minimum of 0.
  EXPECT_EQ(noise.noise.minimum, (std::array<std::uint16_t, 4>{10, 100, 0, 0}));
  // These lists take integers only. The doubles are ignored, so the maximum stays at its default
  // of 100 and does not become 5.
  EXPECT_EQ(noise.noise.maximum, (std::array<std::uint16_t, 4>{100, 100, 100, 100}));
  EXPECT_EQ(noise.interpolation, 1);

  // Without a "Grad" object there are no stops and the name is the default, yet the angle and
  // style of the outer object are still read.
  const LayerStyleGradient bare = parse_layer_style_gradient(
      object("GrFl", {{"Angl", dbl(30)}, {"Type", enm("shapeburst")}}), {});
  EXPECT_EQ(bare.name, "Custom");
  EXPECT_TRUE(bare.color_stops.empty());
  EXPECT_EQ(bare.angle, 30.0f);
  EXPECT_EQ(bare.style, 5);
  EXPECT_EQ(bare.interpolation, 0);

  // The codes Photoshop writes for perceptual and linear interpolation.
  for (const auto& [code, expected] : {std::pair{"Perc", 1}, std::pair{"Lnr ", 2}}) {
    const LayerStyleGradient coded = parse_layer_style_gradient(
        object("GrFl", {{"gs99", enm(code, "gradientInterpolationMethodType")}}), {});
    EXPECT_EQ(coded.interpolation, expected) << code;
  }
}

TEST(LayerStyleReader, ColourObjectsOfEveryModel) {
  struct Case {
    const char* name;
    DescriptorObject color;
    RgbColor expected;
  };
  // Worked values: 127.5 rounds up to 128. Gray counts as ink, so 25 gives 0.75 * 255 = 191.25,
  // stored as 191. A hue of -240 wraps to 120, which is green, and brightness 50 gives 127.5,
  // stored as 128. With saturation 0 the hue has no effect, and brightness 40 gives 102 in each
  // channel.
  const Case cases[] = {
      {"rgb clamped", object("RGBC", {{"Rd  ", dbl(300)}, {"Grn ", dbl(-4)}, {"Bl  ", dbl(127.5)}}),
       {255, 0, 128}},
      {"unknown class as rgb", object("XXXX", {{"Rd  ", dbl(3)}}), {3, 0, 0}},
      {"cmyk without ink", object("CMYC", {}), {255, 255, 255}},
      {"cmyk full black", object("CMYC", {{"Blck", dbl(100)}}), {0, 0, 0}},
      {"gray 25", object("Grsc", {{"Gry ", dbl(25)}}), {191, 191, 191}},
      {"gray 100", object("Grsc", {{"Gry ", dbl(100)}}), {0, 0, 0}},
      {"hsb red", object("HSBC", {{"H   ", unit(0, "#Ang")}, {"Strt", dbl(100)}, {"Brgh", dbl(100)}}),
       {255, 0, 0}},
      {"hsb wrapped hue", object("HSBC", {{"H   ", unit(-240, "#Ang")}, {"Strt", dbl(100)}, {"Brgh", dbl(50)}}),
       {0, 128, 0}},
      {"hsb gray", object("HSBC", {{"H   ", unit(77, "#Ang")}, {"Strt", dbl(0)}, {"Brgh", dbl(40)}}),
       {102, 102, 102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DescriptorObject holder = object("SoFi", {{"Clr ", obj(c.color)}});
    // The fallback (1, 2, 3) equals none of the expected colours, so a case that wrongly fell back
    // would fail.
    EXPECT_EQ(descriptor_rgb_color(holder, "Clr ", {}, RgbColor{1, 2, 3}), c.expected);
  }
  // Lab goes through Little CMS (D50 to sRGB), near the exact colours (the red's D50
  // coordinates are rounded to two decimals).
  struct LabCase {
    double l, a, b;
    RgbColor expected;
    int tolerance;
  };
  // Lightness 50 is a perceptual middle, which the sRGB curve puts at 119 and not at 128.
  const LabCase lab_cases[] = {{100, 0, 0, {255, 255, 255}, 2},
                               {0, 0, 0, {0, 0, 0}, 2},
                               {50, 0, 0, {119, 119, 119}, 2},
                               {54.29, 80.81, 69.89, {255, 0, 0}, 8}};
  for (const LabCase& c : lab_cases) {
    SCOPED_TRACE(c.l);
    const DescriptorObject holder = object(
        "SoFi", {{"Clr ", obj(object("LbCl", {{"Lmnc", dbl(c.l)}, {"A   ", dbl(c.a)}, {"B   ", dbl(c.b)}}))}});
    const RgbColor color = descriptor_rgb_color(holder, "Clr ", {}, RgbColor{});
    EXPECT_NEAR(color.r, c.expected.r, c.tolerance);
    EXPECT_NEAR(color.g, c.expected.g, c.tolerance);
    EXPECT_NEAR(color.b, c.expected.b, c.tolerance);
  }
  // A colour key that holds an integer hands back the caller's fallback unchanged.
  const DescriptorObject not_object = object("SoFi", {{"Clr ", lng(4)}});
  EXPECT_EQ(descriptor_rgb_color(not_object, "Clr ", {}, RgbColor{1, 2, 3}), (RgbColor{1, 2, 3}));
}

// Ink percentages become stored bytes (255 = no ink) for the file's CMYK profile; gray
// objects keep the formula.
TEST(LayerStyleReader, CmykColoursThroughTheFileProfile) {
  const auto transform = CmykToRgbTransform::from_icc_profile(corpus_cmyk_profile());
  // The transform is dereferenced below, so the test has to stop here if the profile gave none.
  ASSERT_TRUE(transform.has_value());
  const DescriptorObject style = object(
      "null", {{"SoFi", obj(object("SoFi", {{"enab", flag(true)},
                                            {"Clr ", obj(object("CMYC", {{"Cyn ", dbl(100)},
                                                                         {"Mgnt", dbl(50)},
                                                                         {"Ylw ", dbl(-3)},
                                                                         {"Blck", dbl(150)}}))}}))},
               {"DrSh", obj(object("DrSh", {{"enab", flag(true)},
                                            {"Clr ", obj(object("Grsc", {{"Gry ", dbl(25)}}))}}))}});
  const LayerStyle read = parse_lfx2_layer_style(lfx2_payload(style), CmykColorConverter{&*transform, nullptr});
  // Stored byte is 255 minus the ink share: cyan 100 gives 0, and magenta 50 gives 127.5, rounded
  // to 128. Yellow -3 is first raised to 0 and gives 255, and black 150 is lowered to 100 and
  // gives 0.
  EXPECT_EQ(read.color_overlays.at(0).color, transform->convert_single(0, 128, 255, 0));
  EXPECT_EQ(read.drop_shadows.at(0).color, (RgbColor{191, 191, 191}));
}

TEST(LayerStyleReader, BevelTexturePatternAndPhase) {
  const LayerStyle style = read(object(
      "null",
      {{"ebbl", obj(effect("ebbl", {{"useTexture", flag(true)},
                                    {"Ptrn", obj(object("Ptrn", {{"Nm  ", txt("Dots")}, {"Idnt", lng(4)}}))},
                                    {"phase", obj(object("Pnt ", {{"Hrzn", dbl(3)}, {"Vrtc", dbl(-2)}}))},
                                    {"useShape", flag(true)},
                                    {"Inpr", dbl(250)}}))},
       {"patternFill", obj(effect("patternFill", {{"Ptrn", obj(object("Ptrn", {{"Idnt", txt("id-1")}}))},
                                                  {"Algn", flag(false)},
                                                  {"Scl ", dbl(250)}}))}}));
  const LayerBevelTexture& texture = style.bevels[0].texture;
  EXPECT_TRUE(texture.enabled);
  EXPECT_EQ(texture.pattern_name, "Dots");
  EXPECT_EQ(texture.pattern_id, "");  // not text
  EXPECT_EQ(texture.phase_x, 3.0f);
  EXPECT_EQ(texture.phase_y, -2.0f);
  // The contour range stops at 100 percent, so 250 gives 1.
  EXPECT_EQ(style.bevels[0].contour.range, 1.0f);
  const LayerPatternOverlay& overlay = style.pattern_overlays[0];
  EXPECT_EQ(overlay.pattern_id, "id-1");
  EXPECT_FALSE(overlay.link_with_layer);
  // A pattern scale has no such limit at 100 percent: the same 250 gives 2.5.
  EXPECT_FLOAT_EQ(overlay.scale, 2.5f);
}

}  // namespace
}  // namespace kestro::psd
