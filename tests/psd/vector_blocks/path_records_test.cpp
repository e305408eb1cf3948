// Path records: reading runs of 26-byte records (operations carried within a shape group,
// counts, fill-rule values, clipboard records, every kind of malformed run) and writing them.
#include "psd/vector_blocks/path_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "psd/test_bytes.h"

namespace kestro::psd::test {
namespace {

// Records in a 1000 x 1000 document: coordinates are thousandths of 2^24.
constexpr int kExtent = 1000;

Bytes record(std::uint16_t selector, Bytes body) {
  Bytes out = concat({u16be(selector), body});
  out.resize(26, 0);
  return out;
}
Bytes length_record(std::uint16_t selector, std::uint16_t knots, std::int16_t operation,
                    std::int32_t group, bool starts_shape = true) {
  return record(selector, concat({u16be(knots), u16be(std::uint16_t(operation)),
                                  u16be(starts_shape ? 1 : 0), u32be(0), u32be(std::uint32_t(group))}));
}
// A knot whose three points all sit at (x, y) document pixels.
Bytes knot(std::uint16_t selector, double x, double y) {
  Bytes body;
  for (int i = 0; i < 3; ++i) {
    body = concat({body, u32be(std::uint32_t(path_coordinate_to_fixed(y, kExtent))),
                   u32be(std::uint32_t(path_coordinate_to_fixed(x, kExtent)))});
  }
  return record(selector, body);
}

std::optional<VectorPath> read(const Bytes& bytes) {
  return read_path_records(bytes, 0, kExtent, kExtent);
}

TEST(PathRecords, ReadsSubpathsKnotsAndValues) {
  const Bytes run = concat({record(6, u16be(7)), record(7, {}), length_record(0, 2, 1, 4),
                            knot(1, 10, 20), knot(2, 30, 40), length_record(3, 1, 2, 5),
                            knot(5, 50, 60), record(8, u16be(9)), record(6, u16be(1)), Bytes(25, 0xFF)});
  const std::optional<VectorPath> path = read(run);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->subpaths.size(), 2u);
  EXPECT_EQ(path->fill_rule, 1);  // the second fill-rule record wins
  EXPECT_EQ(path->initial_fill_rule, 9);
  const PathSubpath& closed = path->subpaths[0];
  EXPECT_TRUE(closed.closed);
  EXPECT_EQ(closed.operation, 1);
  EXPECT_EQ(closed.shape_group, 4);
  ASSERT_EQ(closed.anchors.size(), 2u);
  EXPECT_TRUE(closed.anchors[0].linked);
  EXPECT_FALSE(closed.anchors[1].linked);
  EXPECT_NEAR(closed.anchors[1].x, 30, 1e-4);
  EXPECT_NEAR(closed.anchors[1].in_y, 40, 1e-4);
  EXPECT_FALSE(path->subpaths[1].closed);
  EXPECT_EQ(path->subpaths[1].operation, 2);
}

// Operation -1 takes the previous subpath's operation within one shape group, else 0.
TEST(PathRecords, CarriedOperations) {
  struct Case {
    const char* name;
    Bytes run;
    std::uint8_t last_operation;
  };
  const Case cases[] = {
      {"first subpath", length_record(0, 0, -1, 1), 0},
      {"after another group", concat({length_record(0, 0, 3, 1), length_record(0, 0, -1, 2)}), 0},
      {"within the group", concat({length_record(0, 0, 3, 2), length_record(0, 0, -1, 2, false)}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<VectorPath> path = read(c.run);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->subpaths.back().operation, c.last_operation);
  }
}

// Older files number every subpath 0 and mark each as starting a shape, with its own
// operation; each such subpath is a shape of its own. Subpaths that continue a shape keep
// its number.
TEST(PathRecords, SubpathsStartingAShapeUnderTheSameNumber) {
  const Bytes run = concat({length_record(0, 0, 1, 0), length_record(0, 0, 2, 0),
                            length_record(0, 0, -1, 0, false), length_record(0, 0, 1, 5),
                            length_record(0, 0, -1, 5, false)});
  const std::optional<VectorPath> path = read(run);
  ASSERT_TRUE(path);
  std::vector<std::int32_t> groups;
  std::vector<int> operations;
  for (const PathSubpath& s : path->subpaths) {
    groups.push_back(s.shape_group);
    operations.push_back(s.operation);
  }
  EXPECT_EQ(groups, (std::vector<std::int32_t>{0, 6, 6, 5, 5}));
  EXPECT_EQ(operations, (std::vector<int>{1, 2, 2, 1, 1}));
}

TEST(PathRecords, MalformedRunsReadAsNothing) {
  struct Case {
    const char* name;
    Bytes run;
  };
  const Case cases[] = {
      {"selector above 8", record(9, {})},
      {"knot before any subpath", knot(1, 0, 0)},
      {"knot beyond the count", concat({length_record(0, 1, 1, 0), knot(1, 0, 0), knot(1, 0, 0)})},
      {"next subpath while short", concat({length_record(0, 2, 1, 0), knot(1, 0, 0), length_record(0, 0, 1, 0)})},
      {"end while short", concat({length_record(0, 2, 1, 0), knot(1, 0, 0)})},
      {"operation 4", length_record(0, 0, 4, 0)},
      {"operation -2", length_record(0, 0, -2, 0)},
      {"announced counts the data cannot hold", length_record(0, 65535, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(read(c.run));
  }
  // A subpath announcing no knots is complete at once.
  const std::optional<VectorPath> empty = read(concat({length_record(0, 0, 1, 0), length_record(3, 1, 1, 0), knot(4, 1, 1)}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->subpaths.size(), 2u);
  EXPECT_TRUE(empty->subpaths[0].anchors.empty());
}

TEST(PathRecords, TruncationAtEveryOffsetNeverReadsPastTheEnd) {
  const Bytes run = concat({record(6, {}), length_record(0, 2, 1, 0), knot(1, 1, 2), knot(2, 3, 4)});
  for (std::size_t n = 0; n <= run.size(); ++n) {
    const Bytes cut(run.begin(), run.begin() + std::ptrdiff_t(n));
    const std::optional<VectorPath> path = read(cut);
    // Whole records up to the cut are read; a subpath cut short is no path at all.
    EXPECT_EQ(path.has_value(), n < 52 || n >= run.size()) << n;
  }
}

TEST(PathRecords, WritesWhatItReads) {
  VectorPath path;
  path.fill_rule = 1;
  path.initial_fill_rule = 2;
  PathSubpath a;
  a.anchors = {{10.5, 20.25, 9, 20, 12, 21, true}, {30, 40, 30, 40, 30, 40, false}};
  a.operation = 2;
  a.shape_group = 7;
  PathSubpath b = a;
  b.closed = false;
  PathSubpath c = a;
  c.shape_group = -3;
  c.operation = 0;
  path.subpaths = {a, b, c};
  Bytes bytes;
  append_path_records(bytes, path, kExtent, kExtent);
  ASSERT_EQ(bytes.size(), 26u * (2 + 3 * 3));
  // b shares a's group: operation -1 and the first-in-group field 0.
  const std::size_t b_record = 26 * 5;
  EXPECT_EQ(Bytes(bytes.begin() + b_record, bytes.begin() + b_record + 8),
            concat({u16be(3), u16be(2), u16be(0xFFFF), u16be(0)}));
  const std::optional<VectorPath> back = read(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->subpaths.size(), 3u);
  EXPECT_EQ(back->fill_rule, 1);
  EXPECT_EQ(back->subpaths[1].operation, 2);
  EXPECT_EQ(back->subpaths[2].shape_group, -3);
  EXPECT_EQ(back->subpaths[2].operation, 0);
  for (std::size_t s = 0; s < 3; ++s) {
    for (std::size_t k = 0; k < 2; ++k) {
      const PathAnchor& want = path.subpaths[s].anchors[k];
      const PathAnchor& got = back->subpaths[s].anchors[k];
      EXPECT_NEAR(got.x, want.x, 1e-4);
      EXPECT_NEAR(got.out_y, want.out_y, 1e-4);
      EXPECT_EQ(got.linked, want.linked);
    }
  }
}

// Points a file was written from on a grid of 1/256 pixel read back as exactly those points:
// 12 + 3/256 in a 1000-pixel extent is stored as 201523, whose own value is 12.0117068;
// 200 + 255/256 as 3372155 (200.9961009). A point on a grid of 1/512 pixel reads back as
// its stored value's own (12 + 1/512: 201359, 12.0019317).
TEST(PathRecords, PointsOnTheFinestGridReadBackExactly) {
  VectorPath path;
  PathSubpath s;
  s.anchors = {{12 + 3.0 / 256, 200 + 255.0 / 256, -(12 + 3.0 / 256), 0.5 + 1.0 / 256, 12 + 1.0 / 512, 7.0, true}};
  path.subpaths = {s};
  Bytes bytes;
  append_path_records(bytes, path, kExtent, kExtent);
  const std::optional<VectorPath> back = read(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->subpaths.size(), 1u);
  ASSERT_EQ(back->subpaths[0].anchors.size(), 1u);
  const PathAnchor& got = back->subpaths[0].anchors[0];
  EXPECT_EQ(got.x, 12 + 3.0 / 256);
  EXPECT_EQ(got.y, 200 + 255.0 / 256);
  EXPECT_EQ(got.in_x, -(12 + 3.0 / 256));
  EXPECT_EQ(got.in_y, 0.5 + 1.0 / 256);
  EXPECT_EQ(got.out_x, kExtent * (201359 * 0x1p-24));
  EXPECT_EQ(got.out_y, 7.0);
}

TEST(PathRecords, CoordinatesOutsideTheFixedRange) {
  VectorPath path;
  PathSubpath s;
  s.anchors = {{200.0 * 10, std::nan(""), 0, 0, 0, 0, false}};
  path.subpaths = {s};
  Bytes wide;
  append_path_records(wide, path, 10, 10);
  EXPECT_EQ(Bytes(wide.begin() + 78 + 14, wide.begin() + 78 + 18), u32be(0x7FFFFFFF));  // x
  EXPECT_EQ(Bytes(wide.begin() + 78 + 10, wide.begin() + 78 + 14), u32be(0));           // NaN y
  Bytes flat;
  s.anchors = {{5, 5, 5, 5, 5, 5, false}};
  path.subpaths = {s};
  append_path_records(flat, path, 0, 10);
  EXPECT_EQ(Bytes(flat.begin() + 78 + 14, flat.begin() + 78 + 18), u32be(0));  // width below 1
}

TEST(PathRecords, ResourceRecords) {
  EXPECT_FALSE(parse_path_resource_records(Bytes(25, 0), kExtent, kExtent));
  const std::optional<VectorPath> path =
      parse_path_resource_records(concat({length_record(0, 1, 1, 0), knot(1, 5, 6)}), kExtent, kExtent);
  ASSERT_TRUE(path);
  EXPECT_NEAR(path->subpaths[0].anchors[0].y, 6, 1e-4);
}

}  // namespace
}  // namespace kestro::psd::test
