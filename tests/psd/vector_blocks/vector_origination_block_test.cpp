// The origination block of shape layers: record kinds, the items read and written per kind,
// unchanged records written from the kept bytes, and coverage of a path's shape groups.
#include "psd/vector_blocks/vector_origination_block.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"
#include "psd/vector_blocks/detail/block_descriptors.h"

namespace kestro::psd::test {
namespace {

// The class id and the keys are four-character codes; the trailing space in the class id is part
// of it.
DescriptorObject point(double x, double y) {
  DescriptorObject p = object_of_class("Pnt ");
  p.set("Hrzn", descriptor_double_value(x));
  p.set("Vrtc", descriptor_double_value(y));
  return p;
}

// Without a type the keyOriginType item is left out altogether, which is a different input from a
// type of 0. The index is written in both cases.
DescriptorObject origination_record(std::optional<int> type, int index = 0) {
  DescriptorObject r = object_of_class("null");
  if (type) r.set("keyOriginType", descriptor_long_value(*type));
  r.set("keyOriginIndex", descriptor_long_value(index));
  return r;
}

// Wraps the records in the outer descriptor's keyDescriptorList. The prefix is the version word in
// front of the descriptor, and nullopt leaves it out. The records are taken by value because each
// one is moved into the list.
Bytes block_of(std::vector<DescriptorObject> records, std::optional<std::uint32_t> prefix = 1) {
  std::vector<DescriptorValue> list;
  for (DescriptorObject& r : records) list.push_back(descriptor_object_value(std::move(r)));
  DescriptorObject outer = object_of_class("null");
  outer.set("keyDescriptorList", list_value(std::move(list)));
  return descriptor_block_payload(outer, prefix);
}

// Lists the keys of record i in their stored order, so that tests can check the order of writing
// and not just presence. The payload must be readable and hold the list, as both lookups are
// dereferenced directly; an index past the end throws from at().
std::vector<std::string> record_keys(const Bytes& payload, std::size_t i) {
  std::vector<std::string> keys;
  const auto d = read_block_descriptor(payload);
  for (const auto& entry : descriptor_value(*d, "keyDescriptorList")->list.at(i).object->key_order) {
    keys.push_back(entry.key);
  }
  return keys;
}

TEST(VectorOriginationBlock, KindsAndTheirItems) {
  DescriptorObject rect = origination_record(1);
  DescriptorObject radii = object_of_class("radii");
  radii.set("topLeft", descriptor_unit_value("#Pxl", 3));
  // Radii on a plain rectangle are read (3 below) but not written again, which the round trip
  // further down relies on.
  rect.set("keyOriginRRectRadii", descriptor_object_value(radii));
  rect.set("keyOriginLineStart", descriptor_object_value(point(1, 2)));
  DescriptorObject line = origination_record(4, 1);
  line.set("keyOriginLineStart", descriptor_object_value(point(1, 2)));
  line.set("keyOriginLineEnd", descriptor_object_value(point(3, 4)));
  // One record per case of the type mapping: type 1 reads as kind 1, 4 as 3 and 5 as 4. Types 3, 0
  // and 6 and the record without a type all become kind 5.
  std::vector<DescriptorObject> records = {rect, line, origination_record(5, 2), origination_record(3), origination_record(0), origination_record(6), origination_record(std::nullopt)};
  const auto read = parse_vector_origination_block(block_of(records));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 7u);
  EXPECT_EQ((*read)[0].kind, 1);
  EXPECT_EQ((*read)[0].corner_radii[0], 3);
  EXPECT_EQ((*read)[0].line_start[0], 0);  // line items of a rectangle are ignored
  EXPECT_EQ((*read)[1].kind, 3);
  EXPECT_EQ((*read)[1].line_start, (std::array<double, 2>{1, 2}));
  EXPECT_EQ((*read)[1].line_end, (std::array<double, 2>{3, 4}));
  EXPECT_EQ((*read)[2].kind, 4);
  // Records of kind 5 keep their descriptor bytes, since the writer has to repeat them as they
  // were.
  for (std::size_t i = 3; i < 7; ++i) {
    EXPECT_EQ((*read)[i].kind, 5);
    EXPECT_FALSE((*read)[i].raw_descriptor.empty());
  }
  // Read without the block version word just as well.
  EXPECT_TRUE(parse_vector_origination_block(block_of(records, std::nullopt)) == read);

  // With no kept block to copy from, the rectangle, line and ellipse records are built from the
  // parsed items alone, in a fixed key order for each kind.
  const Bytes written = vector_origination_block_payload(*read, nullptr);
  EXPECT_EQ(record_keys(written, 0),
            (std::vector<std::string>{"keyOriginType", "keyOriginResolution", "keyOriginShapeBBox",
                                      "keyOriginBoxCorners", "Trnf", "keyOriginIndex"}));
  const std::vector<std::string> line_keys = record_keys(written, 1);
  // A line puts its end before its start, both directly behind Trnf, and its box corners come
  // second to last. In a rectangle the corners stand before Trnf.
  EXPECT_EQ(line_keys.at(3), "Trnf");
  EXPECT_EQ(line_keys.at(4), "keyOriginLineEnd");
  EXPECT_EQ(line_keys.at(5), "keyOriginLineStart");
  EXPECT_EQ(line_keys.at(line_keys.size() - 2), "keyOriginBoxCorners");
  EXPECT_EQ(record_keys(written, 2),
            (std::vector<std::string>{"keyOriginType", "keyOriginResolution", "keyOriginShapeBBox",
                                      "Trnf", "keyOriginIndex"}));
  // Raw records go back as they were read; the rectangle loses the radii it does not use.
  const auto again = parse_vector_origination_block(written);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), read->size());
  // The radii were 3 on the first read. This is the one expected difference, so the comparison
  // below starts at record 1.
  EXPECT_EQ((*again)[0].corner_radii[0], 0);
  for (std::size_t i = 1; i < read->size(); ++i) EXPECT_TRUE((*again)[i] == (*read)[i]) << i;

  LiveShapeParams empty_other;
  // Kind 5 with no raw descriptor leaves the writer nothing to repeat, so it has to generate a
  // record that still reads back as kind 5.
  empty_other.kind = 5;
  const auto generated = parse_vector_origination_block(vector_origination_block_payload({&empty_other, 1}, nullptr));
  ASSERT_TRUE(generated);
  EXPECT_EQ(generated->at(0).kind, 5);  // written as type 0
  // A version word followed by only four bytes of descriptor is a failed read, unlike the empty
  // list on the next line, which reads as a result with no records.
  EXPECT_FALSE(parse_vector_origination_block(Bytes{0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_TRUE(parse_vector_origination_block(block_of({}))->empty());
}

TEST(VectorOriginationBlock, UnchangedRecordsKeepTheKeptBytes) {
  DescriptorObject rect = origination_record(2);
  // An item the parsed parameters have no field for. Together with the four trailing zero bytes
  // below, it can survive only if the kept bytes themselves are written back.
  rect.set("xtra", descriptor_text_value("kept"));
  const Bytes kept = concat({block_of({rect, origination_record(5, 1)}), Bytes{0, 0, 0, 0}});
  const UnknownPsdBlock block{"vogk", kept};
  const auto read = parse_vector_origination_block(kept);
  ASSERT_TRUE(read);
  EXPECT_EQ(vector_origination_block_payload(*read, &block), kept);
  std::vector<LiveShapeParams> moved = *read;
  // One changed value is enough to stop the kept bytes from being reused whole. The new payload
  // must read back as the edited list, including the second record, which was not touched.
  moved[0].bounds[0] = 7;
  const Bytes written = vector_origination_block_payload(moved, &block);
  EXPECT_NE(written, kept);
  EXPECT_TRUE(parse_vector_origination_block(written) == moved);
}

TEST(VectorOriginationBlock, CoverageOfShapeGroups) {
  VectorPath path;
  path.subpaths.resize(2);
  // The second subpath goes into group 1, while the first keeps its default group. A shape covers
  // the group that its origin_index names, so the rectangle alone leaves group 1 uncovered.
  path.subpaths[1].shape_group = 1;
  LiveShapeParams rect;
  rect.kind = 1;
  LiveShapeParams ellipse;
  ellipse.kind = 4;
  ellipse.origin_index = 1;
  // Same origin index as the ellipse, but a shape of kind 0 does not count as covering its group.
  LiveShapeParams zero = ellipse;
  zero.kind = 0;
  EXPECT_FALSE(origination_covers_path_groups(path, std::vector{rect}));
  EXPECT_TRUE(origination_covers_path_groups(path, std::vector{rect, ellipse}));
  EXPECT_FALSE(origination_covers_path_groups(path, std::vector{rect, zero}));
  // A path without subpaths has no group to cover, so an empty shape list is enough for it; the
  // path with two groups fails with the same list.
  EXPECT_TRUE(origination_covers_path_groups(VectorPath{}, std::vector<LiveShapeParams>{}));
  EXPECT_FALSE(origination_covers_path_groups(path, std::vector<LiveShapeParams>{}));
}

}  // namespace
}  // namespace kestro::psd::test
