// Tests of vector shape content operations: dropping live-shape records, moving a shape and
// carrying compound parts' appearance through a transform.
#include "model/vector_shape_content.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Checks three in-place edits of a VectorShapeContent: dropping live-shape records by group,
// translating the shape, and transforming the reference points and strokes of compound parts. The
// two builders fill records and parts with small known values, so a test can tell a changed field
// from one left alone. The group passed here becomes origin_index, the field by which records are
// chosen for dropping.
LiveShapeParams rectangle_record(std::int32_t group) {
  LiveShapeParams shape;
  shape.kind = 2;
  shape.origin_index = group;
  shape.bounds = {1, 2, 11, 22};
  shape.corner_radii = {3, 3, 3, 3};
  shape.box_corners = {1, 2, 11, 2, 11, 22, 1, 22};
  shape.transform = {2, 0, 0, 2, 5, 6};
  shape.line_start = {0, 1};
  shape.line_end = {7, 8};
  return shape;
}

VectorShapePart part(double x, double y, double width) {
  VectorShapePart p;
  p.reference_x = x;
  p.reference_y = y;
  p.stroke.width = width;
  return p;
}

TEST(VectorShapeContent, DropLiveShapeOriginationByGroup) {
  VectorShapeContent content;
  content.origination = {rectangle_record(0), rectangle_record(1), rectangle_record(2),
                         rectangle_record(1)};
  // The list holds group numbers, not positions: both records of group 1 go, and group 5, which no
  // record has, is ignored.
  drop_live_shape_origination(content, {1, 5});
  ASSERT_EQ(content.origination.size(), 2u);
  EXPECT_EQ(content.origination[0].origin_index, 0);
  EXPECT_EQ(content.origination[1].origin_index, 2);
}

TEST(VectorShapeContent, TranslateMovesPathPartsAndLiveShapePositions) {
  VectorShapeContent content;
  content.path.subpaths = {PathSubpath{{{1, 1, 0, 0, 2, 2, false}}, true, 1, 0}};
  content.origination = {rectangle_record(0)};
  content.parts = {part(4, 4, 3)};
  translate_vector_shape_content(content, 5, -3);

  // All three coordinate pairs of an anchor move by (5, -3), so the handles keep their distance
  // from the point.
  EXPECT_EQ(content.path.subpaths[0].anchors[0], (PathAnchor{6, -2, 5, -3, 7, -1, false}));
  EXPECT_EQ(content.parts[0].reference_x, 9);
  EXPECT_EQ(content.parts[0].reference_y, 1);
  EXPECT_EQ(content.parts[0].stroke.width, 3);
  const LiveShapeParams& shape = content.origination[0];
  EXPECT_EQ(shape.bounds, (std::array<double, 4>{6, -1, 16, 19}));
  EXPECT_EQ(shape.box_corners, (std::array<double, 8>{6, -1, 16, -1, 16, 19, 6, 19}));
  // Only the last two entries, the translation, change: 5 + 5 = 10 and 6 - 3 = 3. The scale of 2
  // stays.
  EXPECT_EQ(shape.transform, (std::array<double, 6>{2, 0, 0, 2, 10, 3}));
  EXPECT_EQ(shape.line_start, (std::array<double, 2>{5, -2}));
  EXPECT_EQ(shape.line_end, (std::array<double, 2>{12, 5}));
  // Radii are lengths rather than positions, so a move must not touch them.
  EXPECT_EQ(shape.corner_radii, (std::array<double, 4>{3, 3, 3, 3}));
}

TEST(VectorShapeContent, PartAppearanceFollowsTheTransform) {
  VectorShapeContent content;
  content.parts = {part(1, 2, 4), part(0, 0, 1)};
  content.stroke.width = 9;
  // Stroke width follows the separate scale argument, not the matrix: 4 * 0.5 = 2, although the
  // matrix scales by 2 and 3.
  transform_vector_part_appearance(content, {2, 0, 1, 3, 10, 20}, 0.5);
  EXPECT_EQ(content.parts[0].reference_x, 14);  // 2 * 1 + 1 * 2 + 10
  EXPECT_EQ(content.parts[0].reference_y, 26);  // 3 * 2 + 20
  EXPECT_EQ(content.parts[0].stroke.width, 2);
  EXPECT_EQ(content.parts[1].reference_x, 10);
  EXPECT_EQ(content.stroke.width, 9);  // only the parts change

  // A scale of zero or below leaves the width at 2 from the call above; plain multiplication would
  // give 0 or -4.
  for (const double scale : {0.0, -2.0}) {
    transform_vector_part_appearance(content, {1, 0, 0, 1, 0, 0}, scale);
    EXPECT_EQ(content.parts[0].stroke.width, 2);
  }
}

}  // namespace
}  // namespace kestro
