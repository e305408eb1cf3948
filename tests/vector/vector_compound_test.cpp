// Compound vector layers: group-kind markers, part contents, merging vector layers and
// carrying appearance edits into the parts.
#include "vector/vector_compound.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model/effects_reference_point.h"
#include "model/vector_layer.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

using Kind = CompoundVectorGroupKind;

// Sets only the key and the payload; the block's other fields keep their defaults.
UnknownPsdBlock block(const char* key, std::vector<std::uint8_t> payload) {
  UnknownPsdBlock b;
  b.key = key;
  b.payload = std::move(payload);
  return b;
}
// The cases below pin all eight bytes: changing the last one to 2, or adding a ninth, makes the
// group ordinary.
const std::vector<std::uint8_t> kMarker{'K', 'V', 'C', 'L', 0, 0, 0, 1};

TEST(VectorCompound, GroupKindFromMarkers) {
  struct Case {
    const char* name;
    LayerKind layer_kind;
    std::vector<UnknownPsdBlock> blocks;
    bool open_path_metadata;
    Kind expected;
  };
  // The kvfi and kvcl blocks carry the same payload, so the key alone decides between the two
  // kinds, and under lyid that payload means nothing. When both are present their order in the
  // list decides, while the metadata entry goes before any block.
  const Case cases[] = {
      {"kvcl marker", LayerKind::group, {block("kvcl", kMarker)}, false, Kind::compound},
      {"version 2 payload", LayerKind::group, {block("kvcl", {'K', 'V', 'C', 'L', 0, 0, 0, 2})}, false, Kind::ordinary},
      {"nine bytes", LayerKind::group, {block("kvcl", {'K', 'V', 'C', 'L', 0, 0, 0, 1, 0})}, false, Kind::ordinary},
      {"metadata wins", LayerKind::group, {block("kvcl", kMarker)}, true, Kind::open_path_strokes},
      {"first marker wins", LayerKind::group, {block("kvfi", kMarker), block("kvcl", kMarker)}, false, Kind::nested_fill_opacity},
      {"marker payload under another key", LayerKind::group, {block("lyid", kMarker)}, false, Kind::ordinary},
      {"pixel layer", LayerKind::pixel, {block("kvcl", kMarker)}, false, Kind::ordinary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer(1, "g", c.layer_kind);
    layer.unknown_psd_blocks() = c.blocks;
    // The value differs from the "1" that set_compound_vector_group_kind writes, so recognition
    // must not depend on that exact text.
    if (c.open_path_metadata) layer.metadata()["kestro.psd.openPathStrokes"] = "yes";
    EXPECT_EQ(compound_vector_group_kind(layer), c.expected);
  }
}

TEST(VectorCompound, SettingTheKindReplacesEveryMarker) {
  Layer layer(1, "g", LayerKind::group);
  // The kvcl payload here is too short to be recognized as a marker, yet the block must still go:
  // removal works by key, not by valid content. The lyid block is unrelated and has to survive.
  layer.unknown_psd_blocks() = {block("kvcl", {1, 2}), block("lyid", {0, 0, 0, 9}), block("kvfi", kMarker)};
  layer.metadata()["kestro.psd.openPathStrokes"] = "1";
  set_compound_vector_group_kind(layer, Kind::ordinary);
  ASSERT_EQ(layer.unknown_psd_blocks().size(), 1u);
  EXPECT_EQ(layer.metadata().count("kestro.psd.openPathStrokes"), 0u);
  set_compound_vector_group_kind(layer, Kind::compound);
  // Setting the same kind twice must not pile up markers. The two blocks counted next are the
  // surviving lyid and a single kvcl, which sits last.
  set_compound_vector_group_kind(layer, Kind::compound);
  ASSERT_EQ(layer.unknown_psd_blocks().size(), 2u);
  EXPECT_EQ(layer.unknown_psd_blocks().back().key, "kvcl");
  EXPECT_EQ(layer.unknown_psd_blocks().back().payload, kMarker);
  EXPECT_EQ(layer.unknown_psd_blocks().back().ordinal, -1);
  set_compound_vector_group_kind(layer, Kind::open_path_strokes);
  EXPECT_EQ(layer.metadata().at("kestro.psd.openPathStrokes"), "1");
  EXPECT_EQ(compound_vector_group_kind(layer), Kind::open_path_strokes);
}

// Makes one 5 by 5 square for each listed group, 10 apart in x and in the order given: {0, 1}
// gives squares from 0 to 5 and from 10 to 15. The order matters to the merging tests, which
// expect new group numbers to follow the path.
Layer vector_layer(std::initializer_list<std::int32_t> groups, RgbColor color) {
  VectorShapeContent content;
  double x = 0;
  for (const std::int32_t group : groups) {
    content.path.subpaths.push_back(test::rectangle(x, 0, x + 5, 5, group));
    x += 10;
  }
  content.fill.color = color;
  Layer layer(1, "v", PixelBuffer(4, 4, PixelFormat::rgba8()));
  layer.set_vector_shape(content);
  layer.metadata()["kestro.vector.shape"] = "1";
  return layer;
}

TEST(VectorCompound, MergingRenumbersGroupsAcrossLayers) {
  // Both layers use groups 0 and 1 on purpose. Without renumbering, the shapes of b would fall
  // into the groups of a; instead they continue after them as 2 and 3.
  Layer a = vector_layer({0, 1}, {1, 2, 3});
  Layer b = vector_layer({0, 1}, {4, 5, 6});
  b.set_opacity(0.5f);
  b.set_fill_opacity(0.8f);
  set_layer_effects_reference_point(b, 7.0, 9.0);
  const Layer* layers[] = {&a, &b};
  const VectorShapeContent merged = combine_vector_appearances(layers);
  ASSERT_EQ(merged.path.subpaths.size(), 4u);
  EXPECT_EQ(merged.path.subpaths[2].shape_group, 2);
  EXPECT_EQ(merged.path.subpaths[3].shape_group, 3);
  // Each input layer becomes one part, which takes over the layer's opacity, fill opacity and
  // effects reference point, so that b keeps its own look inside the merged shape. The merged
  // content's own fill is that of the first part.
  ASSERT_EQ(merged.parts.size(), 2u);
  EXPECT_EQ(merged.parts[0].shape_groups, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(merged.parts[1].shape_groups, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(merged.parts[1].opacity, 0.5f);
  EXPECT_EQ(merged.parts[1].fill_opacity, 0.8f);
  EXPECT_EQ(merged.parts[1].reference_x, 7.0);
  EXPECT_TRUE(merged.fill == merged.parts[0].fill);
  EXPECT_TRUE(layer_is_vector_shape(b));  // inputs unchanged

  // Groups 5 then 2: new numbers 0 and 1, listed by the layer's own order 2, 5.
  Layer c = vector_layer({5, 2}, {0, 0, 0});
  const Layer* one[] = {&c};
  EXPECT_EQ(combine_vector_appearances(one).parts[0].shape_groups, (std::vector<std::int32_t>{1, 0}));
}

TEST(VectorCompound, MergingRefusals) {
  Layer plain(1, "pixels", PixelBuffer(4, 4, PixelFormat::rgba8()));
  const Layer* not_vector[] = {&plain};
  // A null entry in the list must be refused with the same message as a pixel layer, not
  // dereferenced.
  const Layer* null[] = {nullptr};
  Layer compound = vector_layer({0}, {0, 0, 0});
  VectorShapeContent content = *compound.vector_shape();
  // This layer both holds a part already and has an opacity of 0.5, and the merge refuses it
  // instead of dropping that opacity boundary.
  content.parts.push_back(VectorShapePart{});
  compound.set_vector_shape(content);
  compound.set_opacity(0.5f);
  const Layer* with_parts[] = {&compound};
  // Turns the outcome into text, so a merge that wrongly succeeds shows up as "no error" in the
  // comparison. Only std::runtime_error is caught; any other exception fails the test by itself.
  const auto message = [](std::span<const Layer* const> layers) {
    try {
      combine_vector_appearances(layers);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(not_vector), "Expected an editable vector layer");
  EXPECT_EQ(message(null), "Expected an editable vector layer");
  EXPECT_EQ(message(with_parts), "Cannot remove a vector opacity boundary");
}

TEST(VectorCompound, LiveShapesFollowTheirGroups) {
  Layer layer = vector_layer({3}, {0, 0, 0});
  VectorShapeContent content = *layer.vector_shape();
  // The three entries differ in what ties them to the path. The first names group 3, which the
  // layer has; the orphan names group 8, which no subpath uses; the last names group 3 too but has
  // another kind and carries a raw descriptor.
  LiveShapeParams matched;
  matched.kind = 1;
  matched.origin_index = 3;
  LiveShapeParams orphan = matched;
  orphan.origin_index = 8;
  LiveShapeParams raw = matched;
  raw.kind = 5;
  raw.raw_descriptor = {1};
  content.origination = {matched, orphan, raw};
  layer.set_vector_shape(content);
  const Layer* one[] = {&layer};
  const VectorShapeContent merged = combine_vector_appearances(one);
  // Only one entry is kept, and its origin_index goes from 3 to 0 along with the group it
  // describes. Left at 3, it would point at a group the merged path does not have.
  ASSERT_EQ(merged.origination.size(), 1u);
  EXPECT_EQ(merged.origination[0].origin_index, 0);
}

TEST(VectorCompound, PartContent) {
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(0, 0, 5, 5, 0), test::rectangle(10, 0, 15, 5, 1)});
  content.density = 100;
  VectorShapePart part;
  part.shape_groups = {1};
  part.fill.color = {9, 9, 9};
  part.stroke.enabled = true;
  // Unlike merging, taking a part out keeps the group number, so the subpath is still in group 1.
  // The density comes from the whole content, the fill and stroke from the part.
  const VectorShapeContent one = vector_shape_part_content(content, part);
  ASSERT_EQ(one.path.subpaths.size(), 1u);
  EXPECT_EQ(one.path.subpaths[0].shape_group, 1);
  EXPECT_EQ(one.density, 100);
  EXPECT_EQ(one.fill.color.r, 9);

  // No subpath is in group 7, so the part has nothing to draw: the result loses its fill, and its
  // stroke is off although the part enables it.
  part.shape_groups = {7};
  const VectorShapeContent none = vector_shape_part_content(content, part);
  EXPECT_EQ(static_cast<int>(none.fill.kind), 0);
  EXPECT_FALSE(none.stroke.enabled);
  // With this flag the same lack of matching subpaths is expected, and the part keeps its solid
  // fill.
  part.source_path_empty = true;
  EXPECT_EQ(vector_shape_part_content(content, part).fill.kind, VectorFillKind::solid);
}

TEST(VectorCompound, AppearanceEditsReachTheParts) {
  VectorShapeContent content;
  VectorShapePart part;
  part.stroke.width = 3;
  part.stroke.content.color = {1, 2, 3};
  part.stroke.dash_pattern = {2, 2};
  content.parts = {part, part};
  // The copies must be taken before the edit below, because the update finds what changed by
  // comparing them with the current fill and stroke. Taken afterwards, they would show no
  // difference and the parts would keep width 3.
  const VectorFill previous_fill = content.fill;
  const VectorStroke previous_stroke = content.stroke;
  content.stroke.width = 9;
  update_vector_part_appearance(content, previous_fill, previous_stroke);
  // Only the width was edited, so only the width moves from 3 to 9 in both parts. Copying the
  // whole stroke would wipe out the color and the dashes that the parts hold for themselves.
  for (const VectorShapePart& p : content.parts) {
    EXPECT_EQ(p.stroke.width, 9);
    EXPECT_EQ(p.stroke.content.color.r, 1);
    EXPECT_EQ(p.stroke.dash_pattern, (std::vector<double>{2, 2}));
  }
}

}  // namespace
}  // namespace kestro
