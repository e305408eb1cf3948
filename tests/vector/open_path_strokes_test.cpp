// Stroked vector layers with open subpaths: which layers are split, the group made for
// them, and the layer rebuilt from it.
#include "vector/open_path_strokes.h"

#include <gtest/gtest.h>

#include "model/vector_layer.h"
#include "vector/compound_vector_groups.h"
#include "vector/path_builders.h"
#include "vector/vector_compound.h"

namespace kestro {
namespace {

using Kind = CompoundVectorGroupKind;

// One closed and one open subpath, stroked 2 pixels red, filled blue.
VectorShapeContent stroked_content() {
  VectorShapeContent content;
  // The order of the subpaths matters: the cases below take index 1 as the open one, and erasing
  // the first leaves only the open one. The two also differ in shape group, 0 for the rectangle
  // and 1 for the open line.
  content.path = test::path_of({test::rectangle(2, 2, 10, 10),
                                test::polygon({{12, 2}, {18, 8}, {12, 10}}, false, 1)});
  content.fill.color = {0, 0, 255};
  content.stroke.enabled = true;
  content.stroke.width = 2;
  content.stroke.content.color = {255, 0, 0};
  return content;
}

Document document_with(const VectorShapeContent& content, float fill_opacity = 1.0f) {
  Document document(24, 14, PixelFormat::rgba8());
  // The layer starts with an empty pixel buffer, so any pixels found in the split pieces were put
  // there by the expansion.
  Layer layer(document.allocate_layer_id(), "stroked", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(content);
  layer.set_fill_opacity(fill_opacity);
  document.layers().push_back(std::move(layer));
  return document;
}

TEST(OpenPathStrokes, WhichLayersAreSplit) {
  struct Case {
    const char* name;
    void (*change)(VectorShapeContent&);
    bool split;
  };
  // Each case changes one property of a layer that is split, so a false answer can be traced to
  // that property. The second and third cases show that neither an open subpath alone nor two
  // subpaths alone are enough.
  const Case cases[] = {
      {"open and closed", [](VectorShapeContent&) {}, true},
      {"one open subpath", [](VectorShapeContent& c) { c.path.subpaths.erase(c.path.subpaths.begin()); }, false},
      {"two closed", [](VectorShapeContent& c) { c.path.subpaths[1].closed = true; }, false},
      {"path disabled", [](VectorShapeContent& c) { c.disabled = true; }, false},
      {"inside stroke", [](VectorShapeContent& c) { c.stroke.alignment = 0; }, false},
      {"gradient stroke", [](VectorShapeContent& c) { c.stroke.content.kind = VectorFillKind::gradient; }, false},
      {"zero width", [](VectorShapeContent& c) { c.stroke.width = 0; }, false},
      {"stroke off", [](VectorShapeContent& c) { c.stroke.enabled = false; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorShapeContent content = stroked_content();
    c.change(content);
    EXPECT_EQ(document_has_open_path_strokes(document_with(content)), c.split);
  }
  Document locked = document_with(stroked_content());
  // The shape is the one the first case splits; only the lock entry makes the answer false.
  locked.layers()[0].metadata()["kestro.vector.lock"] = "unparsed";
  EXPECT_FALSE(document_has_open_path_strokes(locked));
}

// Expands a layer, walks down the resulting tree, then collapses a copy and compares it with the
// starting content. Fill opacity and stroke opacity each add a level of nesting only when they
// differ from 1.
TEST(OpenPathStrokes, SplitIntoAMarkedGroupAndRebuilt) {
  struct Case {
    const char* name;
    bool fill_enabled;
    double stroke_opacity;
    float fill_opacity;
  };
  const Case cases[] = {
      {"fill and plain stroke", true, 1.0, 1.0f},
      {"stroke only, half opaque", false, 0.5, 1.0f},
      {"fill opacity 0.3", true, 1.0, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorShapeContent content = stroked_content();
    content.stroke.fill_enabled = c.fill_enabled;
    content.stroke.opacity = c.stroke_opacity;
    const Document original = document_with(content, c.fill_opacity);
    const std::uint64_t id = original.layers()[0].id();
    const Document split = expand_open_path_strokes(original);
    const Layer& group = split.layers().at(0);
    EXPECT_EQ(group.id(), id);
    EXPECT_EQ(compound_vector_group_kind(group), Kind::open_path_strokes);
    EXPECT_EQ(group.fill_opacity(), 1.0f);
    // This pointer moves one level down when the fill opacity has a group of its own, so the
    // checks that follow serve both shapes of tree.
    const std::vector<Layer>* members = &group.children();
    if (c.fill_opacity != 1.0f) {
      ASSERT_EQ(members->size(), 1u);
      EXPECT_EQ(compound_vector_group_kind(members->front()), Kind::nested_fill_opacity);
      EXPECT_EQ(members->front().opacity(), c.fill_opacity);
      members = &members->front().children();
    }
    // Index of the first stroke entry: 1 after a fill child, 0 without one. It returns to 0 when
    // the strokes sit in their own opacity group, whose children are strokes alone.
    std::size_t strokes_at = 0;
    if (c.fill_enabled) {
      ASSERT_FALSE(members->empty());
      EXPECT_FALSE(members->front().vector_shape()->stroke.enabled);
      strokes_at = 1;
    }
    const std::vector<Layer>* strokes = members;
    if (c.stroke_opacity != 1.0) {
      ASSERT_EQ(members->size(), strokes_at + 1);
      EXPECT_EQ((*members)[strokes_at].opacity(), 0.5f);
      strokes = &(*members)[strokes_at].children();
      strokes_at = 0;
    }
    // One stroke child for each of the two subpaths: the plain case has 1 + 2 = 3 members, the
    // half opaque one 0 + 2 inside its group.
    ASSERT_EQ(strokes->size(), strokes_at + 2);
    for (std::size_t i = strokes_at; i < strokes->size(); ++i) {
      const VectorShapeContent& piece = *(*strokes)[i].vector_shape();
      EXPECT_EQ(piece.path.subpaths.size(), 1u);
      // The group already carries the 0.5, so a piece that kept it too would apply it twice.
      EXPECT_EQ(piece.stroke.opacity, 1.0);
      EXPECT_FALSE(piece.stroke.fill_enabled);
      EXPECT_FALSE((*strokes)[i].pixels().empty());
    }

    // Collapsing works in place, while the pointers above refer into the split document, hence the
    // copy.
    Document folded = split;
    collapse_compound_vector_groups(folded);
    const Layer& layer = folded.layers().at(0);
    ASSERT_TRUE(layer_is_vector_shape(layer));
    EXPECT_EQ(layer.id(), id);
    EXPECT_EQ(layer.fill_opacity(), c.fill_opacity);
    const VectorShapeContent& back = *layer.vector_shape();
    EXPECT_EQ(back.path.subpaths.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(back.path.subpaths[i].anchors, content.path.subpaths[i].anchors);
      EXPECT_EQ(back.path.subpaths[i].closed, content.path.subpaths[i].closed);
    }
    // The fill must come back even in the stroke-only case, where no fill child was there to hold
    // it.
    EXPECT_TRUE(back.fill == content.fill);
    EXPECT_TRUE(back.stroke == content.stroke);
  }
}

// With the default content the members are the fill child at 0 and the stroke children at 1 and 2.
// Each case makes them disagree, so no single layer describes them all and the group has to
// remain.
TEST(OpenPathStrokes, GroupsThatStayGroups) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<Layer>& members);
  };
  const Case cases[] = {
      {"stroke children with different dashes",
       [](std::vector<Layer>& m) {
         VectorShapeContent piece = *m[2].vector_shape();
         piece.stroke.dash_pattern = {2, 1};
         m[2].set_vector_shape(piece);
       }},
      {"second stroke child off the fill child's path",
       [](std::vector<Layer>& m) {
         VectorShapeContent piece = *m[2].vector_shape();
         // Only this stroke child moves, by one pixel; the fill child keeps the old anchor.
         piece.path.subpaths[0].anchors[0].x += 1;
         m[2].set_vector_shape(piece);
       }},
      {"fill child with a single subpath",
       [](std::vector<Layer>& m) {
         VectorShapeContent fill = *m[0].vector_shape();
         // Leaves one subpath in the fill child against two stroke children.
         fill.path.subpaths.pop_back();
         m[0].set_vector_shape(fill);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new split for each case keeps one case's damage out of the next.
    Document split = expand_open_path_strokes(document_with(stroked_content()));
    c.spoil(split.layers()[0].children());
    collapse_compound_vector_groups(split);
    EXPECT_EQ(split.layers()[0].kind(), LayerKind::group);
  }
}

}  // namespace
}  // namespace kestro
