// Compound vector layers expanded into marked groups and folded back, and the groups that
// must stay groups.
#include "vector/compound_vector_groups.h"

#include <gtest/gtest.h>

#include "model/effects_reference_point.h"
#include "model/vector_layer.h"
#include "vector/path_builders.h"
#include "vector/vector_compound.h"

namespace kestro {
namespace {

using Kind = CompoundVectorGroupKind;

// Builds a compound vector layer from two coloured rectangles, expands it into a group of separate
// shape layers, and folds that group back. The first test follows one document through both steps,
// checking the group in between and then comparing the folded layer with the untouched original.
// The second damages a freshly expanded group in one way per case and expects folding to leave it
// a group. Expanding returns a new document, while folding edits the one it is given.
Layer shape_layer(std::uint64_t id, double x, RgbColor color) {
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(x, 2, x + 6, 8)});
  content.fill.color = color;
  Layer layer(id, "part", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(content);
  return layer;
}

// A document holding one compound layer of two parts (id 5) with the given fill opacity.
Document compound_document(float fill_opacity) {
  Document document(20, 12, PixelFormat::rgba8());
  Layer a = shape_layer(1, 1, {200, 0, 0});
  Layer b = shape_layer(2, 10, {0, 0, 200});
  // Only the second part gets an opacity and a reference point of its own, so parts that were
  // swapped or lost these values fail the checks on index 1 below.
  b.set_opacity(0.4f);
  set_layer_effects_reference_point(b, 3.0, 4.0);
  const Layer* parts[] = {&a, &b};
  Layer compound(5, "compound", PixelBuffer());
  compound.metadata()["kestro.vector.shape"] = "1";
  compound.set_vector_shape(combine_vector_appearances(parts));
  compound.set_opacity(0.8f);
  compound.set_fill_opacity(fill_opacity);
  compound.set_blend_mode(BlendMode::multiply);
  document.layers().push_back(std::move(compound));
  document.set_active_layer(5);
  return document;
}

TEST(CompoundVectorGroups, ExpandedIntoAMarkedGroup) {
  // At 1.0 the parts sit directly under the group; at 0.5 a nested group lies between them.
  for (const float fill_opacity : {1.0f, 0.5f}) {
    SCOPED_TRACE(fill_opacity);
    const Document original = compound_document(fill_opacity);
    const Document expanded = expand_compound_vectors(original, true);
    ASSERT_EQ(expanded.layers().size(), 1u);
    const Layer& group = expanded.layers()[0];
    EXPECT_EQ(group.id(), 5u);
    EXPECT_EQ(group.kind(), LayerKind::group);
    EXPECT_EQ(compound_vector_group_kind(group), Kind::compound);
    // The group keeps the layer's opacity of 0.8 but not its fill opacity: 0.5 reappears as the
    // opacity of the nested group.
    EXPECT_EQ(group.fill_opacity(), 1.0f);
    EXPECT_EQ(group.opacity(), 0.8f);
    EXPECT_FALSE(group.vector_shape());
    // The pointer steps down one level when there is a nested group, so the checks after it serve
    // both arrangements.
    const std::vector<Layer>* parts = &group.children();
    if (fill_opacity != 1.0f) {
      ASSERT_EQ(parts->size(), 1u);
      EXPECT_EQ(compound_vector_group_kind(parts->front()), Kind::nested_fill_opacity);
      EXPECT_EQ(parts->front().opacity(), 0.5f);
      parts = &parts->front().children();
    }
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[1].opacity(), 0.4f);
    EXPECT_EQ(layer_effects_reference_point((*parts)[1]), (std::pair<double, double>{3.0, 4.0}));
    for (const Layer& part : *parts) {
      EXPECT_TRUE(layer_vector_block_dirty(part));
      EXPECT_FALSE(part.pixels().empty());
      EXPECT_NE(part.id(), 0u);
    }
    EXPECT_TRUE(original.layers()[0].vector_shape());  // the original stays as it was

    Document folded = expanded;
    // Folding works in place, hence the copy of the const expanded document.
    collapse_compound_vector_groups(folded);
    ASSERT_EQ(folded.layers().size(), 1u);
    const Layer& layer = folded.layers()[0];
    EXPECT_EQ(layer.id(), 5u);
    EXPECT_EQ(layer.name(), "compound");
    // For the 0.5 pass this value has to be read back from the nested group, since the outer
    // group's own fill opacity was 1.
    EXPECT_EQ(layer.fill_opacity(), fill_opacity);
    EXPECT_EQ(layer.opacity(), 0.8f);
    EXPECT_EQ(layer.blend_mode(), BlendMode::multiply);
    EXPECT_TRUE(layer_is_compound_vector(layer));
    const VectorShapeContent& was = *original.layers()[0].vector_shape();
    const VectorShapeContent& now = *layer.vector_shape();
    EXPECT_EQ(now.path, was.path);
    // Stops the test before the loop could index past a shorter list.
    ASSERT_EQ(now.parts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(now.parts[i].fill == was.parts[i].fill);
      EXPECT_EQ(now.parts[i].opacity, was.parts[i].opacity);
      EXPECT_EQ(now.parts[i].reference_x, was.parts[i].reference_x);
    }
    EXPECT_EQ(folded.active_layer_id(), 5u);
    EXPECT_FALSE(layer.pixels().empty());
  }
}

TEST(CompoundVectorGroups, GroupsThatStayGroups) {
  struct Case {
    const char* name;
    // Changes the expanded group in place; the lambdas below capture nothing, so they convert to
    // this plain function pointer.
    void (*spoil)(Layer& group);
  };
  const Case cases[] = {
      {"a clipped member", [](Layer& g) { g.children()[0].set_clipped(true); }},
      {"a hidden member", [](Layer& g) { g.children()[0].set_visible(false); }},
      {"a multiplying member", [](Layer& g) { g.children()[0].set_blend_mode(BlendMode::multiply); }},
      {"a locked member", [](Layer& g) { g.children()[0].set_lock_flags(1); }},
      {"no members", [](Layer& g) { g.children().clear(); }},
      {"an ordinary group as only member",
       [](Layer& g) {
         Layer inner(40, "inner", LayerKind::group);
         // The members are moved out first and the emptied shells cleared, so that the inner group
         // ends up as the only child.
         for (Layer& c : g.children()) inner.add_child(std::move(c));
         g.children().clear();
         g.add_child(std::move(inner));
       }},
      {"a masked nested fill-opacity group",
       [](Layer& g) {
         Layer inner(40, "inner", LayerKind::group);
         // With this mark the inner group differs from the previous case, leaving the mask as the
         // reason to refuse.
         set_compound_vector_group_kind(inner, Kind::nested_fill_opacity);
         LayerMask mask;
         mask.bounds = Rect{0, 0, 1, 1};
         mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
         inner.set_mask(mask);
         for (Layer& c : g.children()) inner.add_child(std::move(c));
         g.children().clear();
         g.add_child(std::move(inner));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case expands a new document so that damage does not add up. Fill opacity 1.0 puts the
    // parts directly under the group, where the lambdas reach for them.
    Document document = expand_compound_vectors(compound_document(1.0f), false);
    c.spoil(document.layers()[0]);
    collapse_compound_vector_groups(document);
    EXPECT_EQ(document.layers()[0].kind(), LayerKind::group);
  }
  // A nested fill-opacity group on its own is never folded.
  Document lone(20, 12, PixelFormat::rgba8());
  Layer nested(7, "n", LayerKind::group);
  set_compound_vector_group_kind(nested, Kind::nested_fill_opacity);
  // The group has a member, so being empty cannot be why it stays.
  nested.add_child(shape_layer(8, 1, {1, 2, 3}));
  lone.layers().push_back(std::move(nested));
  collapse_compound_vector_groups(lone);
  EXPECT_EQ(lone.layers()[0].kind(), LayerKind::group);
}

}  // namespace
}  // namespace kestro
