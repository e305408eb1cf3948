// Fill blocks of shape layers: what reads as a fill, the items written for each kind, and
// kept blocks reused or written into.
#include "psd/vector_blocks/vector_fill_block.h"

#include <gtest/gtest.h>

#include "psd/codec/descriptor_reader.h"
#include "psd/test_bytes.h"
#include "psd/vector_blocks/detail/block_descriptors.h"

namespace kestro::psd::test {
namespace {

// Builds the content of a solid fill holding one RGB colour. Keys are four characters long, so the
// trailing space in "Clr " belongs to the key, as it does in the other padded keys here.
DescriptorObject solid_content(RgbColor color) {
  DescriptorObject d = object_of_class("solidColorLayer");
  d.set("Clr ", descriptor_object_value(rgb_color_object(color)));
  return d;
}

// The form goes into "GrdF" and tells a custom gradient ("CstS") from a noise one ("ClNs").
// Without a stop, "Clrs" is still set, so the cases below meet an empty list and not an absent
// item.
DescriptorObject gradient_content(const char* form, bool with_stop) {
  DescriptorObject grad = object_of_class("Grdn");
  grad.set("Nm  ", descriptor_text_value("G"));
  grad.set("GrdF", descriptor_enum_value("GrdF", form));
  std::vector<DescriptorValue> stops;
  if (with_stop) {
    DescriptorObject stop = object_of_class("Clrt");
    stop.set("Clr ", descriptor_object_value(rgb_color_object({10, 20, 30})));
    stop.set("Type", descriptor_enum_value("Clry", "UsrS"));
    stop.set("Lctn", descriptor_long_value(0));
    stop.set("Mdpn", descriptor_long_value(50));
    stops.push_back(descriptor_object_value(stop));
  }
  grad.set("Clrs", list_value(stops));
  DescriptorObject d = object_of_class("gradientLayer");
  d.set("Grad", descriptor_object_value(grad));
  return d;
}

// The keys of the payload's descriptor in order.
std::vector<std::string> keys_of(const Bytes& payload) {
  std::vector<std::string> keys;
  // A payload that cannot be read gives an empty list, which then fails the comparison with the
  // expected items.
  const auto d = read_block_descriptor(payload);
  if (d) {
    for (const auto& entry : d->key_order) keys.push_back(entry.key);
  }
  return keys;
}

// Each case asks only whether the payload reads at all. The two cases that read in spite of an
// unusual form, the prefixed block and the gray colour, have their colours checked after the loop.
TEST(VectorFillBlock, ReadsOnlyWellFormedFills) {
  DescriptorObject gray = object_of_class("Grsc");
  gray.set("Gry ", descriptor_double_value(25));  // percent of ink
  DescriptorObject gray_solid = object_of_class("solidColorLayer");
  gray_solid.set("Clr ", descriptor_object_value(gray));
  struct Case {
    const char* name;
    std::string key;
    Bytes payload;
    bool reads;
  };
  // One good payload serves several cases: under a wrong key only the key can be the cause of
  // refusal, and under "PtFl" only the absent pattern.
  const Bytes solid = descriptor_block_payload(solid_content({1, 2, 3}), std::nullopt);
  const Case cases[] = {
      {"seven bytes", "SoCo", Bytes(solid.begin(), solid.begin() + 7), false},
      {"prefixed by another word", "SoCo", concat({u32be(0), solid}), true},
      {"three-character key", "SoC", solid, false},
      {"five-character key", "SoCoX", solid, false},
      {"unknown key", "vscg", solid, false},
      {"solid without a colour", "SoCo",
       descriptor_block_payload(object_of_class("solidColorLayer"), std::nullopt), false},
      {"pattern without a pattern", "PtFl", solid, false},
      {"custom gradient without stops", "GdFl",
       descriptor_block_payload(gradient_content("CstS", false), std::nullopt), false},
      {"noise gradient without stops", "GdFl",
       descriptor_block_payload(gradient_content("ClNs", false), std::nullopt), true},
      {"gray colour", "SoCo", descriptor_block_payload(gray_solid, std::nullopt), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_vector_fill_block(c.key, c.payload, {}).has_value(), c.reads);
  }
  // The four zero bytes ahead of the payload must be skipped and not taken as content, so the
  // colour has to come back exactly.
  const auto read = parse_vector_fill_block("SoCo", concat({u32be(0), solid}), {});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->color, (RgbColor{1, 2, 3}));
  const auto grey = parse_vector_fill_block("SoCo", descriptor_block_payload(gray_solid, std::nullopt), {});
  ASSERT_TRUE(grey);
  // Only the equality of the channels is checked, which holds for a neutral colour whatever level
  // the 25 percent of ink is converted to.
  EXPECT_EQ(grey->color.r, grey->color.g);
  EXPECT_EQ(grey->color.g, grey->color.b);
}

// The fills are written without a kept block (nullptr), so each item comes from the fill alone.
// The items are compared as ordered lists: a change in their order fails as surely as a missing
// item.
TEST(VectorFillBlock, WrittenItemsFollowTheFill) {
  VectorFill pattern;
  pattern.kind = VectorFillKind::pattern;
  pattern.pattern_id = "id";
  VectorFill scaled = pattern;
  scaled.pattern_scale = 1.5;
  VectorFill gradient;
  gradient.kind = VectorFillKind::gradient;
  // One default stop is needed because the gradient cases are read back below, and a custom
  // gradient without stops does not read.
  gradient.gradient.color_stops = {GradientColorStop{}};
  // The smallest scale or offset besides the defaults is kept: it may move the gradient's
  // ends across a pixel edge.
  VectorFill gradient_scaled = gradient;
  // A float near 1 has steps of about 0.00000012, so 1.00005 stays distinct from the default 1 and
  // must bring out the "Scl " item.
  gradient_scaled.gradient.scale = 1.00005f;
  VectorFill gradient_offset = gradient;
  // The negative value catches a writer that compares the offset with zero in one direction only.
  gradient_offset.gradient.offset_y = -0.00002f;
  VectorFill gradient_offset_x = gradient;
  // An offset on either axis alone must bring out the same "Ofst" item, so this case shares its
  // expected keys with the one before.
  gradient_offset_x.gradient.offset_x = 0.00002f;
  VectorFill none;
  // Kind 0 is reached by a cast. It is written like a solid fill, under "SoCo" with its colour,
  // unlike kind 7 at the end of this test, which writes no items.
  none.kind = static_cast<VectorFillKind>(0);
  const std::vector<std::string> gradient_keys = {
      "gradientsInterpolationMethod", "Angl", "Type", "noisePreSeed", "Grad"};
  std::vector<std::string> gradient_scaled_keys = gradient_keys;
  // Position 3 lies after "gradientsInterpolationMethod", "Angl" and "Type", so the optional item
  // is expected just before "noisePreSeed". No case has both a scale and an offset, so their order
  // relative to each other is not covered.
  gradient_scaled_keys.insert(gradient_scaled_keys.begin() + 3, "Scl ");
  std::vector<std::string> gradient_offset_keys = gradient_keys;
  gradient_offset_keys.insert(gradient_offset_keys.begin() + 3, "Ofst");
  struct Case {
    const char* name;
    VectorFill fill;
    const char* key;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"default pattern", pattern, "PtFl", {"Ptrn"}},
      {"scaled pattern", scaled, "PtFl", {"Scl ", "Ptrn"}},
      {"gradient at scale 1", gradient, "GdFl", gradient_keys},
      {"gradient at scale 1.00005", gradient_scaled, "GdFl", gradient_scaled_keys},
      {"gradient offset by -0.00002 %", gradient_offset, "GdFl", gradient_offset_keys},
      {"gradient offset across by 0.00002 %", gradient_offset_x, "GdFl", gradient_offset_keys},
      {"kind 0", none, "SoCo", {"Clr "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(vector_fill_block_key(c.fill.kind), c.key);
    const Bytes payload = vector_fill_block_payload(c.fill, nullptr);
    // The payload opens with the number 16 as a big-endian word, the bytes 0, 0, 0, 16, and its
    // whole length is a multiple of four.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), u32be(16));
    EXPECT_EQ(payload.size() % 4, 0u);
    EXPECT_EQ(keys_of(payload), c.items);
    if (c.fill.kind == VectorFillKind::gradient) {
      const std::optional<VectorFill> read = parse_vector_fill_block(c.key, payload, {});
      ASSERT_TRUE(read.has_value());
      // Exact equality is meant here: a tolerance would hide the loss of the tiny scale and
      // offsets these cases are about.
      EXPECT_EQ(read->gradient.scale, c.fill.gradient.scale);
      EXPECT_EQ(read->gradient.offset_x, c.fill.gradient.offset_x);
      EXPECT_EQ(read->gradient.offset_y, c.fill.gradient.offset_y);
    }
  }
  VectorFill other;
  // A kind with no item set of its own still gives a readable block: a descriptor of class "null"
  // with nothing in it.
  other.kind = static_cast<VectorFillKind>(7);
  const auto empty = read_block_descriptor(vector_fill_block_payload(other, nullptr));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->class_id, "null");
  EXPECT_TRUE(empty->key_order.empty());
}

TEST(VectorFillBlock, GradientStopsAndDefaultAlphaStops) {
  VectorFill fill;
  fill.kind = VectorFillKind::gradient;
  fill.gradient.color_stops = {GradientColorStop{}};
  // Locations are written on a scale of 0 to 4096 and midpoints in percent, so 0.5 becomes 2048
  // for the one and 50 for the other.
  fill.gradient.color_stops[0].location = 0.5f;
  fill.gradient.color_stops[0].midpoint = 0.5f;
  const auto d = read_block_descriptor(vector_fill_block_payload(fill, nullptr));
  ASSERT_TRUE(d);
  const DescriptorObject& grad = *descriptor_object(*d, "Grad");
  const DescriptorObject& stop = *descriptor_value(grad, "Clrs")->list.at(0).object;
  EXPECT_EQ(descriptor_number(stop, "Lctn", -1), 2048);
  EXPECT_EQ(descriptor_number(stop, "Mdpn", -1), 50);
  // The fill sets no alpha stops, yet two are written, at 0 and 4096, both fully opaque, so that
  // the transparency spans the whole gradient.
  const auto& alphas = descriptor_value(grad, "Trns")->list;
  ASSERT_EQ(alphas.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(descriptor_number(*alphas[i].object, "Opct", -1), 100);
    EXPECT_EQ(descriptor_number(*alphas[i].object, "Lctn", -1), i == 0 ? 0 : 4096);
    EXPECT_EQ(descriptor_number(*alphas[i].object, "Mdpn", -1), 50);
  }
}

TEST(VectorFillBlock, KeptBlocksAreReusedOrWrittenInto) {
  // A kept block with padding missing and an item this code does not know.
  DescriptorObject kept = solid_content({9, 8, 7});
  // The unusual class name shows later whether the kept descriptor was edited or a new one built
  // in its place.
  kept.class_id = "kept";
  kept.set("xtra", descriptor_long_value(5));
  Bytes bytes = descriptor_block_payload(kept, std::nullopt);
  bytes.push_back(0);  // extra padding survives reuse
  const UnknownPsdBlock block{"SoCo", bytes};
  const auto fill = parse_vector_fill_block("SoCo", bytes, {});
  ASSERT_TRUE(fill);
  // An unchanged fill returns the kept bytes whole, including the unknown item and the extra byte
  // at the end.
  EXPECT_EQ(vector_fill_block_payload(*fill, &block), bytes);

  // A changed colour rules out reuse. The kept descriptor is then written into: only "Clr " takes
  // a new value, while the class, the unknown item and the order of the items stay.
  VectorFill changed = *fill;
  changed.color = {1, 1, 1};
  const auto written = read_block_descriptor(vector_fill_block_payload(changed, &block));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->class_id, "kept");
  EXPECT_EQ(keys_of(vector_fill_block_payload(changed, &block)), (std::vector<std::string>{"Clr ", "xtra"}));
  EXPECT_EQ(parse_vector_fill_block("SoCo", vector_fill_block_payload(changed, &block), {})->color,
            (RgbColor{1, 1, 1}));
}

// A noise gradient keeps its settings, and a CMYK colour that did not change keeps its ink
// values, when the rest of the block is written anew.
TEST(VectorFillBlock, NoiseGradientsAndInkColoursSurviveRewriting) {
  DescriptorObject noise_content = gradient_content("ClNs", false);
  // This refers to the object inside noise_content, so the settings below land there. They must be
  // set before the payload is made from it.
  DescriptorObject& grad = *noise_content.values.at("Grad").object;
  grad.set("RndS", descriptor_long_value(1234));
  grad.set("Smth", descriptor_long_value(1024));
  const Bytes noise_bytes = descriptor_block_payload(noise_content, std::nullopt);
  const UnknownPsdBlock noise_block{"GdFl", noise_bytes};
  const auto noise = parse_vector_fill_block("GdFl", noise_bytes, {});
  ASSERT_TRUE(noise);
  EXPECT_EQ(vector_fill_block_payload(*noise, &noise_block), noise_bytes);
  // Turning the angle forces a rewrite while the noise settings stay as read, so the seed and
  // roughness checked below must pass through the writer.
  VectorFill turned = *noise;
  turned.gradient.angle = 30.0f;
  const auto again = parse_vector_fill_block("GdFl", vector_fill_block_payload(turned, &noise_block), {});
  ASSERT_TRUE(again);
  // Type 1 is what the "ClNs" form reads as.
  EXPECT_EQ(again->gradient.type, 1);
  EXPECT_EQ(again->gradient.noise.seed, 1234u);
  EXPECT_EQ(again->gradient.noise.roughness, 1024);
  EXPECT_FLOAT_EQ(again->gradient.angle, 30.0f);

  DescriptorObject ink = object_of_class("CMYC");
  for (const char* key : {"Cyn ", "Mgnt", "Ylw ", "Blck"}) ink.set(key, descriptor_double_value(40));
  DescriptorObject cmyk_content = object_of_class("solidColorLayer");
  cmyk_content.set("Clr ", descriptor_object_value(ink));
  cmyk_content.set("xtra", descriptor_long_value(1));
  const Bytes cmyk_bytes = descriptor_block_payload(cmyk_content, std::nullopt);
  const UnknownPsdBlock cmyk_block{"SoCo", cmyk_bytes};
  const auto cmyk = parse_vector_fill_block("SoCo", cmyk_bytes, {});
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(vector_fill_block_payload(*cmyk, &cmyk_block), cmyk_bytes);
  // Rewritten around the unchanged colour (a solid fill has nothing else to change, so a
  // fill of kind 0 stands in for a rewrite that keeps the colour).
  VectorFill kind0 = *cmyk;
  // The kind now differs from the one the kept block reads as, so the block is rewritten, but the
  // colour still equals the one read from it.
  kind0.kind = static_cast<VectorFillKind>(0);
  const auto rewritten = read_block_descriptor(vector_fill_block_payload(kind0, &cmyk_block));
  ASSERT_TRUE(rewritten);
  // The class shows that the ink object itself was kept. A colour rebuilt from the fill's RGB
  // value would have another class and lose the four ink values.
  EXPECT_EQ(descriptor_object(*rewritten, "Clr ")->class_id, "CMYC");
}

}  // namespace
}  // namespace kestro::psd::test
