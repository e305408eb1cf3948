// Tests of smart-object placements: transform text, the placement keys, rescaling and
// transforming.
#include "model/smart_object_placement.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "model/layer_builders.h"

namespace kestro {
namespace {

using namespace std::string_literals;

// Checks how a smart-object placement moves between its struct form and a layer's string metadata,
// and how it is rescaled and transformed. A layer is built with chosen keys and read into an
// optional placement, which is empty when a required key is missing or its transform is
// unreadable. Storing writes the same keys, so a store followed by a read must give an equal
// placement. The corners travel as one text of eight numbers, x and y of four corners in turn. The
// last two tests work on bare structs and need no layer.
Layer layer_with(const std::map<std::string, std::string>& keys) {
  Layer layer = test::pixel_layer(1);
  for (const auto& [key, value] : keys) layer.metadata()[key] = value;
  return layer;
}

TEST(SmartObjectPlacement, TransformTextRoundTripsAndNeedsEightNumbers) {
  // 0.1 has no exact binary form, so the text needs 17 significant digits to read back as the same
  // double. The sign of -0.0 is pinned by the text comparison, because -0.0 and 0.0 compare equal
  // as doubles.
  const SmartObjectCorners corners{0.1, -2.5, 1e300, 4, 5, 6, 7, -0.0};
  const std::string text = serialize_smart_object_transform(corners);
  EXPECT_EQ(text, "0.10000000000000001 -2.5 1.0000000000000001e+300 4 5 6 7 -0");
  EXPECT_EQ(parse_smart_object_transform(text), corners);

  // The NUL row needs its s suffix. A plain literal would end after "4", while this string holds
  // eight numbers and must still fail because reading stops at the NUL.
  const struct {
    const char* name;
    std::string text;
    bool parses;
  } cases[] = {
      {"whitespace and trailing words", " 1\t2\n3 4 5 6 7 8 rest", true},
      {"seven numbers", "1 2 3 4 5 6 7", false},
      {"cut by a NUL byte", "1 2 3 4\0 5 6 7 8"s, false},
      {"a word inside", "1 2 3 x 5 6 7 8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_smart_object_transform(c.text).has_value(), c.parses);
  }
}

TEST(SmartObjectPlacement, ReadingTakesDefaultsForAbsentOrOddKeys) {
  const std::string transform = "0 0 10 0 10 5 0 5";
  const struct {
    const char* name;
    std::map<std::string, std::string> keys;
    bool placed;
    double width, height, resolution;
    // An absent key and an unreadable one can differ. An absent type gives 2 but "three" gives 0,
    // while the resolution is 72 in both cases. A number too large for int stops at 2147483647,
    // and a lone "640" sets the width and leaves the height 0. A short non-affine text is dropped
    // without refusing the placement.
    int type, anti_alias;
    bool non_affine;
  } cases[] = {
      {"only the required keys",
       {{"kestro.smart_object", ""}, {"kestro.smart_object.transform", transform}},
       true, 0, 0, 72, 2, 16, false},
      {"no transform", {{"kestro.smart_object", "id"}}, false, 0, 0, 0, 0, 0, false},
      {"not a smart object", {{"kestro.smart_object.transform", transform}}, false, 0, 0, 0, 0, 0,
       false},
      {"seven-number transform",
       {{"kestro.smart_object", "id"}, {"kestro.smart_object.transform", "0 0 10 0 10 5 0"}},
       false, 0, 0, 0, 0, 0, false},
      {"odd values",
       {{"kestro.smart_object", "id"},
        {"kestro.smart_object.transform", transform},
        {"kestro.smart_object.size", "640"},
        {"kestro.smart_object.resolution", "dpi"},
        {"kestro.smart_object.type", "three"},
        {"kestro.smart_object.anti_alias", " 99999999999"},
        {"kestro.smart_object.non_affine_transform", "1 2"}},
       true, 640, 0, 72, 0, 2147483647, false},
      {"full",
       {{"kestro.smart_object", "id"},
        {"kestro.smart_object.transform", transform},
        {"kestro.smart_object.size", "10 5"},
        {"kestro.smart_object.resolution", "300"},
        {"kestro.smart_object.type", "1"},
        {"kestro.smart_object.anti_alias", "0"},
        {"kestro.smart_object.non_affine_transform", transform}},
       true, 10, 5, 300, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SmartObjectPlacement> placement =
        smart_object_placement_from_layer(layer_with(c.keys));
    ASSERT_EQ(placement.has_value(), c.placed);
    // Rows without a placement end here, so the zeros in their remaining columns are filler and
    // are not compared.
    if (!placement) continue;
    EXPECT_EQ(placement->source_uuid, c.keys.at("kestro.smart_object"));
    EXPECT_EQ(placement->transform, (SmartObjectCorners{0, 0, 10, 0, 10, 5, 0, 5}));
    EXPECT_EQ(placement->width, c.width);
    EXPECT_EQ(placement->height, c.height);
    EXPECT_EQ(placement->resolution, c.resolution);
    EXPECT_EQ(placement->type, c.type);
    EXPECT_EQ(placement->anti_alias, c.anti_alias);
    EXPECT_EQ(placement->non_affine_transform.has_value(), c.non_affine);
  }
}

TEST(SmartObjectPlacement, StoringWritesTheKeysAndReadsBack) {
  // The layer starts with a stale non-affine key, which storing must erase because the new
  // placement has no such corners, and with a key that storing does not own and must leave alone.
  Layer layer = layer_with({{"kestro.smart_object.non_affine_transform", "1 2 3 4 5 6 7 8"},
                            {"kestro.smart_object.placed", "kept"}});
  SmartObjectPlacement placement;
  placement.source_uuid = "src";
  placement.transform = {0, 0, 0.5, 0, 0.5, 2, 0, 2};
  placement.width = 0.5;
  placement.height = 2;
  placement.type = -3;
  // Taken after the layer's keys are set up, so that only the store can account for the rise
  // checked below.
  const std::uint64_t content = layer.content_revision();
  store_smart_object_placement(layer, placement);
  EXPECT_GT(layer.content_revision(), content);

  const LayerMetadata& keys = std::as_const(layer).metadata();
  EXPECT_EQ(keys.at("kestro.smart_object"), "src");
  EXPECT_EQ(keys.at("kestro.smart_object.transform"), "0 0 0.5 0 0.5 2 0 2");
  EXPECT_EQ(keys.count("kestro.smart_object.non_affine_transform"), 0u);
  EXPECT_EQ(keys.at("kestro.smart_object.size"), "0.5 2");
  // Neither the resolution nor the anti-alias value is set above, so 72 and 16 are the struct's
  // defaults. They match what reading supplies for absent keys.
  EXPECT_EQ(keys.at("kestro.smart_object.resolution"), "72");
  EXPECT_EQ(keys.at("kestro.smart_object.type"), "-3");
  EXPECT_EQ(keys.at("kestro.smart_object.anti_alias"), "16");
  EXPECT_EQ(keys.at("kestro.smart_object.placed"), "kept");
  EXPECT_EQ(smart_object_placement_from_layer(layer), placement);

  // The first store erased this key, so this one shows that it is written again once the corners
  // exist.
  placement.non_affine_transform = SmartObjectCorners{1, 1, 2, 1, 2, 2, 1, 2};
  store_smart_object_placement(layer, placement);
  EXPECT_EQ(smart_object_placement_from_layer(layer), placement);
}

TEST(SmartObjectPlacement, RescalingKeepsTheCentre) {
  SmartObjectPlacement placement;
  placement.transform = {30, 40, 230, 40, 230, 140, 30, 140};
  placement.width = 200;
  placement.height = 100;
  // All-zero corners would move if they were scaled about the centre (130, 90): doubling would
  // take 0, 0 to -130, -90. Finding them unchanged shows that rescaling leaves this set alone.
  placement.non_affine_transform = SmartObjectCorners{};
  // Twice the size at the same resolution doubles the placed box from 200 x 100 to 400 x 200. The
  // centre stays at (130, 90), so x runs from 130 - 200 = -70 to 330 and y from 90 - 100 = -10 to
  // 190.
  const SmartObjectPlacement doubled = rescaled_smart_object_placement(placement, 400, 200, 72);
  EXPECT_EQ(doubled.transform, (SmartObjectCorners{-70, -10, 330, -10, 330, 190, -70, 190}));
  EXPECT_EQ(doubled.width, 400);
  EXPECT_EQ(doubled.height, 200);
  EXPECT_EQ(doubled.non_affine_transform, placement.non_affine_transform);

  // Twice the pixels at twice the resolution cancel out: 400 / 200 * 72 / 144 = 1, so the corners
  // stay where they are.
  const SmartObjectPlacement finer = rescaled_smart_object_placement(placement, 400, 200, 144);
  EXPECT_EQ(finer.transform, placement.transform);
  EXPECT_EQ(finer.resolution, 144);
  // A resolution that is not positive counts as 72.
  EXPECT_EQ(rescaled_smart_object_placement(placement, 400, 200, 0).resolution, 72);
}

TEST(SmartObjectPlacement, TransformMapsBothCornerSets) {
  SmartObjectPlacement placement;
  placement.transform = {0, 0, 1, 0, 1, 1, 0, 1};
  placement.non_affine_transform = placement.transform;
  placement.width = 1;
  // The matrix gives x' = 2x + 10 and y' = 3y + 20, so corner (1, 1) lands on (12, 23). The width
  // describes the content rather than its placed box and stays 1.
  const SmartObjectPlacement moved =
      transformed_smart_object_placement(placement, {2, 0, 0, 3, 10, 20});
  EXPECT_EQ(moved.transform, (SmartObjectCorners{10, 20, 12, 20, 12, 23, 10, 23}));
  EXPECT_EQ(moved.non_affine_transform, moved.transform);
  EXPECT_EQ(moved.width, 1);
}

}  // namespace
}  // namespace kestro
