// Tests of the gradient and contour descriptors of layer effects and of the effect
// blend-mode names.
#include <gtest/gtest.h>

#include "psd/codec/descriptor_reader.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/layer_style_blend_names.h"
#include "psd/style_descriptor_builders.h"

namespace kestro::psd {
namespace {

using namespace test;

// Each descriptor test writes through the code under test into a BigEndianWriter, reads the bytes
// back with read_descriptor and checks the resulting object, so writer and reader are exercised
// together. The check that nothing remains proves that the bytes form exactly one descriptor.
// Gradients are written in the layer-effect form and in the stroke form, with stops and as noise,
// while contours are also parsed back into points. The blend-name test needs no bytes and converts
// between modes and strings directly.
template <typename Write>
DescriptorObject gradient_written(Write write) {
  BigEndianWriter writer;
  write(writer);
  BigEndianReader reader(writer.bytes());
  DescriptorObject descriptor = read_descriptor(reader);
  EXPECT_EQ(reader.remaining(), 0U);
  return descriptor;
}

DescriptorObject gradient_descriptor(const LayerStyleGradient& g) {
  return gradient_written([&](BigEndianWriter& w) { write_layer_style_gradient_descriptor(w, g); });
}

// The key must be present, because descriptor_value returns nullptr for an absent key and the
// result is dereferenced unchecked.
std::int32_t long_of(const DescriptorObject& o, const char* key) {
  return descriptor_value(o, key)->integer;
}

TEST(StyleGradient, StopsAreDefaultedSortedAndScaled) {
  // A gradient without stops still gets two colour and two opacity stops, at least the colour ones
  // spanning 0 to 4096, and a cleared name is written as "Custom".
  LayerStyleGradient empty;
  empty.name.clear();
  const DescriptorObject d = gradient_descriptor(empty);
  EXPECT_EQ(d.class_name, "");
  EXPECT_EQ(d.class_id, "Grdn");
  EXPECT_EQ(descriptor_value(d, "Nm  ")->text, "Custom");
  EXPECT_EQ(descriptor_value(d, "GrdF")->value_id, "CstS");
  EXPECT_EQ(descriptor_number(d, "Intr", 0), 4096.0);
  const auto& colors = descriptor_value(d, "Clrs")->list;
  ASSERT_EQ(colors.size(), 2U);
  EXPECT_EQ(long_of(*colors[0].object, "Lctn"), 0);
  EXPECT_EQ(descriptor_number(*descriptor_object(*colors[1].object, "Clr "), "Rd  ", 0), 255.0);
  EXPECT_EQ(long_of(*colors[1].object, "Lctn"), 4096);
  EXPECT_EQ(long_of(*colors[1].object, "Mdpn"), 50);
  const auto& alphas = descriptor_value(d, "Trns")->list;
  ASSERT_EQ(alphas.size(), 2U);
  EXPECT_EQ(descriptor_number(*alphas[1].object, "Opct", 0), 100.0);

  LayerStyleGradient g;
  // Locations are clamped to 0..1 and scaled by 4096, so 1.2 gives 4096, -0.1 gives 0 and 0.75
  // gives 3072. The red values 1 to 6 tell the stops apart, and the last number selects the
  // written type: 0 for "UsrS", 1 for "FrgC", 2 for "BckC".
  g.color_stops = {{0.75f, {1, 0, 0}, 0.333f, 0}, {0.25f, {2, 0, 0}, 0.5f, 1},
                   {1.2f, {3, 0, 0}, 0.5f, 2}, {0.25f, {4, 0, 0}, 0.5f, 0},
                   {-0.1f, {5, 0, 0}, 0.5f, 0}, {0.5f, {6, 0, 0}, 0.5f, 0}};
  const DescriptorObject sorted = gradient_descriptor(g);
  const auto& stops = descriptor_value(sorted, "Clrs")->list;
  struct Expected {
    std::int32_t location;
    std::size_t items;
    const char* type;
  };
  // The two stops at 0.25 both land on 1024 and must keep their input order, "FrgC" before "UsrS",
  // so the sort has to be stable. Stops that are not "UsrS" carry one item fewer.
  const Expected expected[] = {{0, 4, "UsrS"},    {1024, 3, "FrgC"}, {1024, 4, "UsrS"},
                               {2048, 4, "UsrS"}, {3072, 4, "UsrS"}, {4096, 3, "BckC"}};
  ASSERT_EQ(stops.size(), 6U);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(long_of(*stops[i].object, "Lctn"), expected[i].location);
    EXPECT_EQ(stops[i].object->key_order.size(), expected[i].items);
    EXPECT_EQ(descriptor_value(*stops[i].object, "Type")->value_id, expected[i].type);
  }
  // Index 4 is the 0.75 stop, first in the input; its midpoint 0.333 becomes the whole percentage
  // 33.
  EXPECT_EQ(long_of(*stops[4].object, "Mdpn"), 33);

  // The stroke's form: class name "Gradient", every stop with its colour first and "UsrS".
  const DescriptorObject stroke =
      gradient_written([&](BigEndianWriter& w) { write_stroke_gradient_descriptor(w, g); });
  EXPECT_EQ(stroke.class_name, "Gradient");
  // This is the same 0.25 stop that was written as "FrgC" above. Its red value 2 shows that the
  // stroke form stores the stop's own colour and keeps the same order.
  const DescriptorObject& foreground = *descriptor_value(stroke, "Clrs")->list[1].object;
  EXPECT_EQ(foreground.key_order.front().key, "Clr ");
  EXPECT_EQ(descriptor_value(foreground, "Type")->value_id, "UsrS");
  EXPECT_EQ(descriptor_number(*descriptor_object(foreground, "Clr "), "Rd  ", 0), 2.0);
}

TEST(StyleGradient, NoiseFormWritesNoStops) {
  LayerStyleGradient g;
  // Type 1 selects the noise form, in which the colour stop set below must leave no trace.
  g.type = 1;
  g.color_stops = {{0.5f, {1, 2, 3}, 0.5f, 0}};
  // Maxima are limited to 100 and not rescaled: 250 is written as 100, while 50 stays 50.
  g.noise.maximum = {250, 100, 50, 0};
  g.noise.color_model = 2;
  for (const bool stroke : {false, true}) {
    SCOPED_TRACE(stroke);
    const DescriptorObject d = gradient_written([&](BigEndianWriter& w) {
      stroke ? write_stroke_gradient_descriptor(w, g) : write_layer_style_gradient_descriptor(w, g);
    });
    // The stroke writer's "Gradient" class name belongs to its stop form only; as noise, both
    // writers give an empty one.
    EXPECT_EQ(d.class_name, "");
    EXPECT_EQ(d.key_order.size(), 9U);
    EXPECT_EQ(descriptor_value(d, "Clrs"), nullptr);
    EXPECT_EQ(descriptor_value(d, "ClrS")->value_id, "LABC");
    EXPECT_EQ(descriptor_value(d, "Mxm ")->list[0].integer, 100);
    EXPECT_EQ(descriptor_value(d, "Mxm ")->list[2].integer, 50);
  }
}

TEST(StyleContours, WrittenLinearOrAsPoints) {
  struct Case {
    const char* name;
    StyleContour contour;
    std::string written_name;
    std::size_t points;
    // Items in the first written point: 2 for the plain linear form, 3 when each point also
    // carries its continuity flag.
    std::size_t point_items;
  };
  StyleContour unnamed;
  unnamed.name.clear();
  unnamed.points = {{0, 0, true}, {100, 50, false}, {255, 255, true}};
  StyleContour diagonal;
  diagonal.name = "Mine";
  // Running from (0, 0) to (255, 255) is enough to count as linear, even with both flags false,
  // and the name "Mine" then gives way to "Linear".
  diagonal.points = {{0, 0, false}, {255, 255, false}};
  StyleContour reversed;
  // The same two corners in the opposite order are not linear, so they are written as real points.
  // The name was never changed, which is why "Linear" is still expected.
  reversed.points = {{255, 255, true}, {0, 0, true}};
  const Case cases[] = {{"no points", StyleContour{}, "Linear", 2, 2},
                        {"the diagonal", diagonal, "Linear", 2, 2},
                        {"three points", unnamed, "Custom", 3, 3},
                        {"the diagonal reversed", reversed, "Linear", 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The contour writer emits a single item, not a whole descriptor, so a header announcing one
    // item is written first to give read_descriptor something complete to read.
    const DescriptorObject holder = gradient_written([&](BigEndianWriter& w) {
      write_descriptor_object_header(w, "", "null", 1);
      write_shape_contour_descriptor_item(w, "TrnS", c.contour);
    });
    const DescriptorObject& shape = *descriptor_object(holder, "TrnS");
    EXPECT_EQ(shape.class_id, "ShpC");
    EXPECT_EQ(descriptor_value(shape, "Nm  ")->text, c.written_name);
    const auto& points = descriptor_value(shape, "Crv ")->list;
    ASSERT_EQ(points.size(), c.points);
    EXPECT_EQ(points[0].object->key_order.size(), c.point_items);
    // A contour without points is written as two, so only the three-item form is expected to
    // return the points it was given.
    if (c.point_items == 3) {
      EXPECT_EQ(parse_shape_contour(shape).points, c.contour.points);
    }
  }
  EXPECT_TRUE(contour_is_linear(diagonal));
  EXPECT_FALSE(contour_is_linear(reversed));
}

TEST(StyleContours, ParsedWithDefaults) {
  const StyleContour bare = parse_shape_contour(object("ShpC", {}));
  EXPECT_EQ(bare.name, "Linear");
  EXPECT_TRUE(bare.points.empty());
  // The list entry that is no object is skipped, coordinates outside 0..255 are kept as they are,
  // and a missing coordinate reads as 0. The point's last field is the inverse of "Cnty": false
  // when the key is absent, true when it is present and false.
  const StyleContour mixed = parse_shape_contour(object(
      "ShpC", {{"Nm  ", txt("Ring")},
               {"Crv ", lst({obj(object("CrPt", {{"Hrzn", dbl(300)}})), lng(5),
                             obj(object("CrPt", {{"Vrtc", dbl(-2)}, {"Cnty", flag(false)}}))})}}));
  EXPECT_EQ(mixed.name, "Ring");
  ASSERT_EQ(mixed.points.size(), 2U);
  EXPECT_EQ(mixed.points[0], (StyleContourPoint{300.0f, 0.0f, false}));
  EXPECT_EQ(mixed.points[1], (StyleContourPoint{0.0f, -2.0f, true}));
}

TEST(LayerStyleBlendNames, EveryModeRoundTrips) {
  // passThrough must lie outside 1 to 27, since it is written as "normal" and could not
  // round-trip.
  for (int value = 1; value <= 27; ++value) {
    const auto mode = static_cast<BlendMode>(value);
    EXPECT_EQ(blend_mode_from_lfx2_enum(blend_mode_lfx2_string(mode)), mode) << value;
  }
  EXPECT_EQ(blend_mode_lfx2_string(BlendMode::passThrough), "normal");
  EXPECT_EQ(blend_mode_lfx2_string(static_cast<BlendMode>(40)), "normal");
  EXPECT_EQ(blend_mode_lfx2_string(BlendMode::subtract), "blendSubtraction");
  // Reading knows more names than writing produces: "passThrough" is understood here although the
  // mode is never written that way, and an unknown name falls back to normal.
  EXPECT_EQ(blend_mode_from_lfx2_enum("passThrough"), BlendMode::passThrough);
  EXPECT_EQ(blend_mode_from_lfx2_enum("Scrn"), BlendMode::screen);
  EXPECT_EQ(blend_mode_from_lfx2_enum("nothing"), BlendMode::normal);
}

}  // namespace
}  // namespace kestro::psd
