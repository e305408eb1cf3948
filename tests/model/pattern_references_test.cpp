// Tests of collecting the pattern ids and resources that styles, vector shapes and layer
// subtrees use.
#include "model/pattern_references.h"

#include <gtest/gtest.h>

#include "model/layer_builders.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Checks which pattern ids a style, a layer and a layer subtree contribute, and how those ids
// resolve to resources in a store. The collectors append to the caller's vector and skip what it
// already holds, so the tests clear it between steps. The helper gives a layer two possible
// sources, a style overlay and a vector shape filled with a pattern.
Layer layer_using(std::uint64_t id, const std::string& overlay, const std::string& fill) {
  Layer layer = test::pixel_layer(id);
  LayerPatternOverlay pattern;
  pattern.pattern_id = overlay;
  layer.layer_style().pattern_overlays.push_back(pattern);
  VectorShapeContent shape;
  shape.fill.kind = VectorFillKind::pattern;
  shape.fill.pattern_id = fill;
  layer.set_vector_shape(shape);
  return layer;
}

TEST(PatternReferences, IdsInOrderOnce) {
  LayerStyle style;
  // The middle overlay keeps its default id and adds nothing to the result.
  style.pattern_overlays.resize(3);
  style.pattern_overlays[0].pattern_id = "a";
  style.pattern_overlays[2].pattern_id = "b";
  style.bevels.resize(2);
  style.bevels[0].texture.pattern_id = "c";
  style.bevels[1].texture.pattern_id = "a";
  // A stroke names its pattern only when it is filled with it.
  style.strokes.resize(2);
  style.strokes[0].pattern_fill = true;
  style.strokes[0].pattern.pattern_id = "d";
  style.strokes[1].pattern.pattern_id = "colour";
  // The list starts with "b", which keeps its place and is not added again by the third overlay.
  // Then "a" comes from the overlays, "c" from the bevels and "d" from the strokes; the second
  // bevel's "a" is a repeat.
  std::vector<std::string> ids{"b"};
  collect_referenced_pattern_ids(style, ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c", "d"}));

  Layer layer = layer_using(1, "x", "x");
  // This is a copy, so each later edit reaches the layer only through set_vector_shape.
  VectorShapeContent shape = *layer.vector_shape();
  shape.stroke.content.kind = VectorFillKind::pattern;
  shape.stroke.content.pattern_id = "stroke";
  VectorShapePart part;
  part.fill.kind = VectorFillKind::pattern;
  part.fill.pattern_id = "part";
  shape.parts.push_back(part);
  layer.set_vector_shape(shape);
  ids.clear();
  collect_referenced_pattern_ids(layer, ids);
  // "x" is both overlay and fill but appears once. The id in the part's own fill is not collected.
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "stroke"}));

  // A solid fill names no pattern, whatever its id says.
  shape.fill.kind = VectorFillKind::solid;
  shape.fill.pattern_id = "solid";
  shape.stroke.content.kind = VectorFillKind::gradient;
  layer.set_vector_shape(shape);
  // The overlay would still contribute "x" and hide whether the shape alone adds nothing.
  layer.layer_style().pattern_overlays.clear();
  ids.clear();
  collect_referenced_pattern_ids(layer, ids);
  EXPECT_TRUE(ids.empty());
}

TEST(PatternReferences, ResourcesOfASubtreeOnce) {
  PatternStore store;
  store.adopt({"a", "A", PixelBuffer(2, 2, PixelFormat::rgba8()), 0});
  store.adopt({"b", "B", PixelBuffer(2, 2, PixelFormat::rgba8()), 0});
  // "b" is used at two depths and "missing" has no resource in the store, so four uses give two
  // resources, in the order first met.
  const Layer group = test::group_layer(
      1, test::tree(layer_using(2, "b", "missing"), test::group_layer(3, test::tree(layer_using(4, "b", "a")))));
  std::vector<PatternResource> out;
  collect_referenced_pattern_resources(group, store, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, "b");
  EXPECT_EQ(out[1].id, "a");
}

}  // namespace
}  // namespace kestro
