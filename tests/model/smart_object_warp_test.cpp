// Tests of the smart-object warp text form and of scaling a warp.
#include "model/smart_object_warp.h"

#include <gtest/gtest.h>

#include <string>

#include "model/layer_builders.h"

namespace kestro {
namespace {

using namespace std::string_literals;

// Checks the one-line text form of a smart-object warp, its lookup in layer metadata and its
// scaling. The text holds a style word, an orientation word, ten numbers of which the last counts
// the mesh points, then the points and an optional "generated". The warp built here has awkward
// numbers and two mesh points; the round-trip test compares it with fixed text, and the last test
// stores it on a layer and scales it. Parsing gives an empty optional when a part is missing or
// implausible, and a layer with such text counts as having no warp.
SmartObjectWarp custom_warp() {
  SmartObjectWarp warp;
  warp.style = "warpCustom";
  warp.orientation = "Vrtc";
  warp.value = 0.1;
  warp.perspective = -12.5;
  warp.bounds_bottom = 100;
  warp.bounds_right = 1e-300;
  warp.u_order = 2;
  warp.v_order = 1;
  warp.mesh_x = {0, 0.1};
  warp.mesh_y = {-3, 7};
  warp.generated = true;
  return warp;
}

TEST(SmartObjectWarp, TextRoundTrips) {
  const SmartObjectWarp warp = custom_warp();
  const std::string text = serialize_smart_object_warp(warp);
  // The mesh is written as x y pairs although the struct keeps two separate lists. The count 2
  // stands for points, so four numbers follow it.
  EXPECT_EQ(text,
            "warpCustom Vrtc 0.10000000000000001 -12.5 0 0 0 100 1e-300 2 1 2 "
            "0 -3 0.10000000000000001 7 generated");
  EXPECT_EQ(parse_smart_object_warp(text), warp);
  EXPECT_EQ(parse_smart_object_warp(serialize_smart_object_warp(SmartObjectWarp{})),
            SmartObjectWarp{});

  // Words are separated by spaces and nothing is escaped, so "warp Arc" would be read as style
  // "warp" and orientation "Arc". A style with a space cannot survive the round trip.
  SmartObjectWarp spaced = warp;
  spaced.style = "warp Arc";
  EXPECT_NE(parse_smart_object_warp(serialize_smart_object_warp(spaced)), spaced);
}

TEST(SmartObjectWarp, ParsingRefusesMissingOrImplausibleParts) {
  // These are the nine numbers before the point count; most rows add the count and its points
  // themselves.
  const std::string numbers = " 0 0 0 0 0 0 0 4 4";
  const struct {
    const char* name;
    std::string text;
    bool parses;
    // Only spaces end a word. In the row with a tab after "Hrzn", the orientation swallows the
    // first number, which leaves nine where ten are needed.
    bool generated;
  } cases[] = {
      {"no points", "warpArc Hrzn" + numbers + " 0", true, false},
      {"leading spaces, tabs before numbers", "  warpArc  Hrzn \t0 0 0 0 0 0 0 4 4 0", true, false},
      {"a tab inside a token", "warpArc Hrzn\t0 0 0 0 0 0 0 4 4 0", false, false},
      {"a trailing word", "warpArc Hrzn" + numbers + " 0 extra", true, false},
      {"a word that only begins with generated", "warpArc Hrzn" + numbers + " 0 generatedX", true,
       false},
      {"generated", "warpArc Hrzn" + numbers + " 0 generated", true, true},
      {"no orientation", "warpArc", false, false},
      {"nine numbers", "warpArc Hrzn" + numbers, false, false},
      {"a point short", "warpArc Hrzn" + numbers + " 1 5", false, false},
      {"cut by a NUL byte", "warpArc Hrzn" + numbers + " 1 5\0 6"s, false, false},
      {"a negative count", "warpArc Hrzn" + numbers + " -1", false, false},
      {"a count of 10^15", "warpArc Hrzn" + numbers + " 1e15 1 2", false, false},
      {"an infinite count", "warpArc Hrzn" + numbers + " inf", false, false},
      {"a count that is not a number", "warpArc Hrzn" + numbers + " nan", false, false},
      {"an order beyond 32 bits", "warpArc Hrzn 0 0 0 0 0 0 0 4e10 4 0", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SmartObjectWarp> warp = parse_smart_object_warp(c.text);
    ASSERT_EQ(warp.has_value(), c.parses);
    if (warp) {
      EXPECT_EQ(warp->generated, c.generated);
    }
  }
  // Orders and counts are truncated toward zero.
  const std::optional<SmartObjectWarp> truncated =
      parse_smart_object_warp("s o 0 0 0 0 0 0 0 3.9 -2.5 1.7 4 5");
  // The count 1.7 becomes 1, so the pair 4 5 is enough. Rounding it to 2 would ask for four
  // numbers and refuse the text.
  ASSERT_TRUE(truncated);
  EXPECT_EQ(truncated->u_order, 3);
  EXPECT_EQ(truncated->v_order, -2);
  EXPECT_EQ(truncated->mesh_x, std::vector<double>{4});
}

TEST(SmartObjectWarp, FromLayerAndScaling) {
  Layer layer = test::pixel_layer(1);
  EXPECT_FALSE(smart_object_warp_from_layer(layer));
  layer.metadata()["kestro.smart_object.warp"] = "broken";
  EXPECT_FALSE(smart_object_warp_from_layer(layer));
  layer.metadata()["kestro.smart_object.warp"] = serialize_smart_object_warp(custom_warp());
  EXPECT_EQ(smart_object_warp_from_layer(layer), custom_warp());

  SmartObjectWarp warp = custom_warp();
  // Top and left are zero in the shared warp and would look right under any factor, so they get
  // other values here.
  warp.bounds_top = 1;
  warp.bounds_left = 2;
  // The factors are 2 across and 10 down: left goes from 2 to 4, top from 1 to 10, and mesh y from
  // -3 to -30.
  const SmartObjectWarp scaled = scaled_smart_object_warp(warp, 2, 10);
  EXPECT_EQ(scaled.bounds_left, 4);
  EXPECT_EQ(scaled.bounds_right, 2e-300);
  EXPECT_EQ(scaled.bounds_top, 10);
  EXPECT_EQ(scaled.bounds_bottom, 1000);
  EXPECT_EQ(scaled.mesh_x, (std::vector<double>{0, 0.2}));
  EXPECT_EQ(scaled.mesh_y, (std::vector<double>{-30, 70}));
  EXPECT_EQ(scaled.value, warp.value);
}

}  // namespace
}  // namespace kestro
