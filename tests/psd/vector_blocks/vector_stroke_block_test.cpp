// The stroke block of shape layers: units, enums, dashes, the paint, and kept blocks reused
// or written into.
#include "psd/vector_blocks/vector_stroke_block.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"
#include "psd/vector_blocks/detail/block_descriptors.h"

namespace kestro::psd::test {
namespace {

// A large-integer value built by hand. The width reader takes a long but not this kind, and gives
// 0 for it.
DescriptorValue comp_value(std::int64_t value) {
  DescriptorValue v;
  v.kind = kDescriptorLargeInteger;
  v.large_integer = value;
  return v;
}

// Items are set in the order given, so a test controls the key order of the payload. There is no
// version word in front (nullopt), and another class_id makes a block that the reader must refuse.
Bytes stroke_payload(const std::vector<std::pair<std::string, DescriptorValue>>& items,
                     const char* class_id = "strokeStyle") {
  DescriptorObject d = object_of_class(class_id);
  for (const auto& [key, value] : items) d.set(key, value);
  return descriptor_block_payload(d, std::nullopt);
}

TEST(VectorStrokeBlock, ReadsUnitsEnumsAndDashes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, DescriptorValue>> items;
    double width, dash_offset;
  };
  // Widths come out in pixels. Points scale by resolution / 72, so 2 pt at 144 is 4, while pixels
  // and units the reader does not convert keep their number. An absent width is 1, but one of an
  // unsupported kind is 0. The dash offset is stored as a length and read in multiples of the
  // width: 6 / 3 = 2. At width 0 it is 0, so nothing is divided by zero.
  const Case widths[] = {
      {"points at 144", {{"strokeStyleResolution", descriptor_double_value(144)}, {"strokeStyleLineWidth", descriptor_unit_value("#Pnt", 2)}}, 4, 0},
      {"pixels", {{"strokeStyleResolution", descriptor_double_value(144)}, {"strokeStyleLineWidth", descriptor_unit_value("#Pxl", 2)}}, 2, 0},
      {"other unit", {{"strokeStyleLineWidth", descriptor_unit_value("#Mlm", 2)}}, 2, 0},
      {"long", {{"strokeStyleLineWidth", descriptor_long_value(3)}}, 3, 0},
      {"comp", {{"strokeStyleLineWidth", comp_value(3)}}, 0, 0},
      {"absent", {}, 1, 0},
      {"dash offset", {{"strokeStyleLineWidth", descriptor_long_value(3)}, {"strokeStyleLineDashOffset", descriptor_unit_value("#Pnt", 6)}}, 3, 2},
      {"dash offset at width 0", {{"strokeStyleLineWidth", descriptor_long_value(0)}, {"strokeStyleLineDashOffset", descriptor_unit_value("#Pnt", 6)}}, 0, 0},
  };
  for (const Case& c : widths) {
    SCOPED_TRACE(c.name);
    const auto stroke = parse_vector_stroke_block(stroke_payload(c.items), {}, nullptr);
    ASSERT_TRUE(stroke);
    EXPECT_DOUBLE_EQ(stroke->width, c.width);
    EXPECT_DOUBLE_EQ(stroke->dash_offset, c.dash_offset);
  }

  // Values outside the known set fall back and do not fail the block. The cap name has a
  // lower-case s in "style", so it does not match and gives butt; the unknown alignment gives 1.
  // An opacity of 150 % is limited to 1.0, and the text entry among the dashes is dropped while
  // its neighbours stay.
  const auto odd = parse_vector_stroke_block(
      stroke_payload({{"strokeStyleLineCapType", descriptor_enum_value("strokeStyleLineCapType", "strokestyleRoundCap")},
                      {"strokeStyleLineAlignment", descriptor_enum_value("strokeStyleLineAlignment", "sideways")},
                      {"strokeStyleOpacity", descriptor_unit_value("#Prc", 150)},
                      {"strokeStyleLineDashSet", list_value({descriptor_unit_value("#Pnt", 4), descriptor_long_value(2), descriptor_text_value("x")})}}),
      {}, nullptr);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->cap, VectorStrokeCap::butt);
  EXPECT_EQ(odd->alignment, 1);
  EXPECT_EQ(odd->opacity, 1.0);
  EXPECT_EQ(odd->dash_pattern, (std::vector<double>{4, 2}));
  // The lower limit: -5 % reads as 0.0.
  const auto faint = parse_vector_stroke_block(stroke_payload({{"strokeStyleOpacity", descriptor_unit_value("#Prc", -5)}}), {}, nullptr);
  ASSERT_TRUE(faint);
  EXPECT_EQ(faint->opacity, 0.0);
}

TEST(VectorStrokeBlock, ThePaintDecidesWhetherTheBlockReads) {
  // A gradient paint with an empty list of colour stops. It is present but cannot be read as a
  // paint, and that makes the whole stroke block fail.
  DescriptorObject empty_gradient = object_of_class("gradientLayer");
  DescriptorObject grad = object_of_class("Grdn");
  grad.set("GrdF", descriptor_enum_value("GrdF", "CstS"));
  grad.set("Clrs", list_value({}));
  empty_gradient.set("Grad", descriptor_object_value(grad));
  DescriptorObject red = object_of_class("solidColorLayer");
  red.set("Clr ", descriptor_object_value(rgb_color_object({255, 0, 0})));
  // Starts as true so that the check after the failed read proves the parser itself cleared it.
  bool content_read = true;
  EXPECT_FALSE(parse_vector_stroke_block(
      stroke_payload({{"strokeStyleContent", descriptor_object_value(empty_gradient)}}), {}, &content_read));
  EXPECT_FALSE(content_read);
  EXPECT_FALSE(parse_vector_stroke_block(
      stroke_payload({{"strokeStyleContent", descriptor_object_value(object_of_class("otherLayer"))}}), {}, nullptr));
  // The class id has to match exactly; a longer one with the right beginning is refused.
  EXPECT_FALSE(parse_vector_stroke_block(stroke_payload({}, "strokeStyle2"), {}, nullptr));

  // A missing paint is not an error, unlike an unreadable one: the block reads with solid black,
  // and content_read stays false so that a caller can tell this default from a black that was
  // stored.
  const auto black = parse_vector_stroke_block(stroke_payload({}), {}, &content_read);
  ASSERT_TRUE(black);
  EXPECT_FALSE(content_read);
  EXPECT_EQ(black->content.kind, VectorFillKind::solid);
  EXPECT_EQ(black->content.color, (RgbColor{0, 0, 0}));
  const auto painted = parse_vector_stroke_block(
      stroke_payload({{"strokeStyleContent", descriptor_object_value(red)}}), {}, &content_read);
  ASSERT_TRUE(painted);
  // The flag was left false by the call before, so this shows that it is set again on success.
  EXPECT_TRUE(content_read);
  EXPECT_EQ(painted->content.color, (RgbColor{255, 0, 0}));
}

TEST(VectorStrokeBlock, WritesTheSixteenItemsAndKeepsWhatItDoesNotKnow) {
  VectorStroke stroke;
  stroke.width = 4;
  stroke.dash_offset = 0.5;
  stroke.resolution = 144;
  const auto fresh = read_block_descriptor(vector_stroke_block_payload(stroke, nullptr));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->class_id, "strokeStyle");
  EXPECT_EQ(fresh->class_name, "");
  ASSERT_EQ(fresh->key_order.size(), 16u);
  EXPECT_EQ(fresh->key_order.front().key, "strokeStyleVersion");
  // The offset goes back from multiples of the width to points: 0.5 * 4 = 2 pixels, and 2 * 72 /
  // 144 = 1.
  EXPECT_EQ(descriptor_number(*fresh, "strokeStyleLineDashOffset", 0), 1.0);
  // A resolution of 0 must not end up as a divisor. The result of 2.0 is what 72 would give, with
  // pixels and points equal.
  stroke.resolution = 0;
  EXPECT_EQ(descriptor_number(*read_block_descriptor(vector_stroke_block_payload(stroke, nullptr)),
                              "strokeStyleLineDashOffset", 0),
            2.0);

  // A kept block with an unknown item first and its width before the other items.
  const Bytes kept = stroke_payload({{"xtra", descriptor_long_value(1)},
                                     {"strokeStyleLineWidth", descriptor_unit_value("#Pxl", 3)},
                                     {"strokeEnabled", descriptor_bool_value(true)}});
  const UnknownPsdBlock block{"vstk", kept};
  const auto read = parse_vector_stroke_block(kept, {}, nullptr);
  ASSERT_TRUE(read);
  // A stroke that still equals what the kept block reads as returns the kept bytes exactly,
  // unknown item and key order included.
  EXPECT_EQ(vector_stroke_block_payload(*read, &block), kept);
  VectorStroke wider = *read;
  // A changed width is written into the kept descriptor at its old place: xtra stays first and the
  // width second. Comparing the parsed result with the whole stroke also shows that no other value
  // changed on the way.
  wider.width = 5;
  const Bytes written = vector_stroke_block_payload(wider, &block);
  const auto patched = read_block_descriptor(written);
  ASSERT_TRUE(patched);
  ASSERT_GE(patched->key_order.size(), 3u);
  EXPECT_EQ(patched->key_order[0].key, "xtra");
  EXPECT_EQ(patched->key_order[1].key, "strokeStyleLineWidth");
  EXPECT_TRUE(parse_vector_stroke_block(written, {}, nullptr) == wider);
}

// A kept stroke whose paint alone is written anew: every other item stays as it stands (the
// four-character blend-mode code among them), the gray paint becomes the colour given, and a
// paint that still reads as the colour given is kept as read.
TEST(VectorStrokeBlock, PaintWrittenAnewKeepsEveryOtherItem) {
  // A solid paint in the gray class, whose value is the percentage of black: 25 leaves 75 % light,
  // and 0.75 * 255 rounds to 191.
  const auto gray_paint = [](double black) {
    DescriptorObject color = object_of_class("Grsc");
    color.set("Gry ", descriptor_double_value(black));
    DescriptorObject paint = object_of_class("solidColorLayer");
    paint.set("Clr ", descriptor_object_value(color));
    return descriptor_object_value(paint);
  };
  // The order matters: the expected payload below replaces the entry at index 3, the paint, so an
  // item added before it would shift that index.
  const std::vector<std::pair<std::string, DescriptorValue>> items = {
      {"xtra", descriptor_long_value(1)},
      {"strokeStyleBlendMode", descriptor_enum_value("BlnM", "Nrml")},
      {"strokeStyleLineWidth", descriptor_unit_value("#Pxl", 3)},
      {"strokeStyleContent", gray_paint(25)},
      {"strokeStyleResolution", descriptor_double_value(72)},
  };
  const Bytes kept = stroke_payload(items);
  VectorFill red;
  red.color = RgbColor{200, 10, 20};
  const std::optional<Bytes> written = vector_stroke_block_with_paint(kept, red);
  ASSERT_TRUE(written);
  std::vector<std::pair<std::string, DescriptorValue>> expected = items;
  DescriptorObject rgb_paint = object_of_class("solidColorLayer");
  rgb_paint.set("Clr ", descriptor_object_value(rgb_color_object(red.color)));
  expected[3].second = descriptor_object_value(rgb_paint);
  // Comparing bytes, not parsed strokes, also covers what parsing would hide: the order of the
  // items, xtra, and the blend mode in its four-character form.
  EXPECT_EQ(*written, stroke_payload(expected));
  const auto read = parse_vector_stroke_block(*written, {}, nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->content.color, red.color);
  EXPECT_DOUBLE_EQ(read->width, 3);

  // Gray 25 % reads as 191 with the basic conversion: kept as read.
  VectorFill gray;
  gray.color = RgbColor{191, 191, 191};
  // The paint stays in its gray class here. Writing 191, 191, 191 as an RGB colour would read the
  // same but change the bytes.
  EXPECT_EQ(vector_stroke_block_with_paint(kept, gray), kept);
  // A block of another class gives no result at all, not an unchanged copy.
  EXPECT_FALSE(vector_stroke_block_with_paint(stroke_payload(items, "other"), red));
}

}  // namespace
}  // namespace kestro::psd::test
