// The vector origination block: live-shape records read from and written to "vogk"
// payloads, and whether they describe every shape group of a path.
#include "psd/vector_blocks/vector_origination_block.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/vector_blocks/detail/block_descriptors.h"

namespace kestro::psd {

namespace {

// Turns the "vogk" payload into LiveShapeParams records and back, and checks whether such records
// account for a path's shape groups. Reading opens the block's descriptor, walks its list and has
// record_of fill one record per object. Writing returns the kept block when it still reads back to
// the same records, and otherwise builds a new list. The two directions share one kind numbering,
// where a type without a kind of its own becomes kOther and travels as the bytes of its whole
// descriptor. Those bytes must still read as a descriptor for the record to be written or counted
// as covering a group.
constexpr std::uint8_t kOther = 5;

// Truncated toward zero into the int32 range; NaN gives 0.
std::int32_t truncated(double value) {
  // NaN is the one value unequal to itself. It has to be caught here because std::clamp would pass
  // it through, and converting it to an integer is undefined.
  if (!(value == value)) return 0;
  // Clamping comes before the cast since converting an out-of-range double is undefined: 3e9 gives
  // 2147483647, and -2.7 gives -2.
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// Stored types 1, 2, 4 and 5 become kinds 1 to 4, so from 4 on the numbers differ by one. Type 3
// has no kind here and falls to kOther with the rest. Keep this in step with type_of_kind.
std::uint8_t kind_of_type(std::int32_t type) {
  switch (type) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    default:
      return kOther;
  }
}

// The inverse of kind_of_type for kinds 1 to 4. Other kinds give 0, which reads back as kOther.
std::int32_t type_of_kind(std::uint8_t kind) {
  switch (kind) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 5;
    default:
      return 0;
  }
}

// A missing point object leaves the caller's value untouched, while a point that lacks one
// coordinate gets 0 for it.
void read_point(const DescriptorObject& record, std::string_view key, std::array<double, 2>& point) {
  if (const DescriptorObject* object = descriptor_object(record, key)) {
    point[0] = descriptor_number(*object, "Hrzn", 0.0);
    point[1] = descriptor_number(*object, "Vrtc", 0.0);
  }
}

std::optional<std::vector<std::uint8_t>> descriptor_bytes(const DescriptorObject& object) {
  BigEndianWriter out;
  try {
    write_descriptor(out, object);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so it must be caught first; otherwise running out
    // of memory would look like a descriptor that cannot be written.
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::move(out.bytes());
}

// The counterpart of descriptor_bytes: bytes that do not read give nothing, and only allocation
// failure escapes as an exception.
std::optional<DescriptorObject> descriptor_of_bytes(std::span<const std::uint8_t> bytes) {
  try {
    BigEndianReader in(bytes);
    return read_descriptor(in);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

LiveShapeParams record_of(const DescriptorObject& item) {
  LiveShapeParams record;
  // An item without a type takes -1, which matches no known type and so ends as kOther instead of
  // passing for a known shape.
  record.kind = kind_of_type(truncated(descriptor_number(item, "keyOriginType", -1.0)));
  record.resolution = descriptor_number(item, "keyOriginResolution", 72.0);
  record.origin_index = truncated(descriptor_number(item, "keyOriginIndex", 0.0));
  // Each nested object is optional. When one is absent the record keeps its default for that
  // field, and when one is present but incomplete the missing numbers take the fallbacks given
  // here. The order in bounds is left, top, right, bottom.
  if (const DescriptorObject* box = descriptor_object(item, "keyOriginShapeBBox")) {
    record.bounds = {descriptor_number(*box, "Left", 0.0), descriptor_number(*box, "Top ", 0.0),
                     descriptor_number(*box, "Rght", 0.0), descriptor_number(*box, "Btom", 0.0)};
  }
  if (const DescriptorObject* radii = descriptor_object(item, "keyOriginRRectRadii")) {
    // Clockwise from the top left; generated_record picks the radii by these positions.
    record.corner_radii = {
        descriptor_number(*radii, "topLeft", 0.0), descriptor_number(*radii, "topRight", 0.0),
        descriptor_number(*radii, "bottomRight", 0.0), descriptor_number(*radii, "bottomLeft", 0.0)};
  }
  if (const DescriptorObject* corners = descriptor_object(item, "keyOriginBoxCorners")) {
    static constexpr std::string_view kCorners[] = {"rectangleCornerA", "rectangleCornerB",
                                                    "rectangleCornerC", "rectangleCornerD"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (const DescriptorObject* corner = descriptor_object(*corners, kCorners[i])) {
        // Corners are stored flat as x, y pairs, so corner C (i = 2) fills elements 4 and 5.
        record.box_corners[2 * i] = descriptor_number(*corner, "Hrzn", 0.0);
        record.box_corners[2 * i + 1] = descriptor_number(*corner, "Vrtc", 0.0);
      }
    }
  }
  if (const DescriptorObject* transform = descriptor_object(item, "Trnf")) {
    record.transform = {descriptor_number(*transform, "xx", 1.0), descriptor_number(*transform, "xy", 0.0),
                        descriptor_number(*transform, "yx", 0.0), descriptor_number(*transform, "yy", 1.0),
                        descriptor_number(*transform, "tx", 0.0), descriptor_number(*transform, "ty", 0.0)};
  }
  // The line items are read for kind 3 alone; in records of other kinds these fields stay at their
  // defaults.
  if (record.kind == 3) {
    read_point(item, "keyOriginLineStart", record.line_start);
    read_point(item, "keyOriginLineEnd", record.line_end);
    record.line_weight = descriptor_number(item, "keyOriginLineWeight", 1.0);
    record.arrow_at_start = descriptor_bool(item, "keyOriginLineArrowSt", false);
    record.arrow_at_end = descriptor_bool(item, "keyOriginLineArrowEnd", false);
    record.arrow_width = descriptor_number(item, "keyOriginLineArrWdth", 0.0);
    record.arrow_length = descriptor_number(item, "keyOriginLineArrLngth", 0.0);
    record.arrow_concavity = truncated(descriptor_number(item, "keyOriginLineArrConc", 0.0));
    record.arrow_width_in_pixels = descriptor_bool(item, "keyOriginLineWidthArrowUnitPixels", true);
    record.arrow_length_in_pixels =
        descriptor_bool(item, "keyOriginLineLengthArrowUnitPixels", true);
  }
  // The fields cannot rebuild a type that is not known here, so the whole item is kept as bytes.
  // The writer uses those bytes and not the fields, so a change to a field of such a record does
  // not reach the payload.
  if (record.kind == kOther) {
    // A descriptor that was read always writes again, so the bytes are there.
    record.raw_descriptor = descriptor_bytes(item).value_or(std::vector<std::uint8_t>{});
  }
  return record;
}

// The keys follow the order in which record_of fills the array: xx, xy, yx, yy, tx, ty.
DescriptorObject transform_object(const std::array<double, 6>& m) {
  DescriptorObject object = object_of_class("Trnf");
  object.class_name = "Transform";
  static constexpr const char* kKeys[] = {"xx", "xy", "yx", "yy", "tx", "ty"};
  for (std::size_t i = 0; i < 6; ++i) object.set(kKeys[i], descriptor_double_value(m[i]));
  return object;
}

DescriptorObject point_object(double x, double y) {
  DescriptorObject object = object_of_class("Pnt ");
  object.set("Hrzn", descriptor_double_value(x));
  object.set("Vrtc", descriptor_double_value(y));
  return object;
}

DescriptorObject box_corners_object(const std::array<double, 8>& corners) {
  DescriptorObject object = object_of_class("null");
  static constexpr const char* kKeys[] = {"rectangleCornerA", "rectangleCornerB",
                                          "rectangleCornerC", "rectangleCornerD"};
  for (std::size_t i = 0; i < 4; ++i) {
    object.set(kKeys[i], descriptor_object_value(point_object(corners[2 * i], corners[2 * i + 1])));
  }
  return object;
}

// Shared by the bounding box and the corner radii. Items are set in the order the caller lists
// them, after the version item, and each value is tagged as pixels.
DescriptorObject quad_object(const char* class_id, std::initializer_list<std::pair<const char*, double>> items) {
  DescriptorObject object = object_of_class(class_id);
  object.set("unitValueQuadVersion", descriptor_long_value(1));
  for (const auto& [key, value] : items) object.set(key, descriptor_unit_value("#Pxl", value));
  return object;
}

// One record object; the item order follows the record's kind.
DescriptorObject generated_record(const LiveShapeParams& record) {
  DescriptorObject object = object_of_class("null");
  object.set("keyOriginType", descriptor_long_value(type_of_kind(record.kind)));
  object.set("keyOriginResolution", descriptor_double_value(record.resolution));
  if (record.kind == 2) {
    const auto& r = record.corner_radii;
    // Written in a different order from the array's, hence the indices 1, 0, 3, 2; each key must
    // stay paired with the position record_of reads it into.
    object.set("keyOriginRRectRadii",
               descriptor_object_value(quad_object("radii", {{"topRight", r[1]}, {"topLeft", r[0]},
                                                  {"bottomLeft", r[3]}, {"bottomRight", r[2]}})));
  }
  const auto& b = record.bounds;
  // The same reordering for the box: bounds {10, 20, 110, 70} is written as top 20, left 10,
  // bottom 70, right 110.
  object.set("keyOriginShapeBBox",
             descriptor_object_value(quad_object("unitRect", {{"Top ", b[1]}, {"Left", b[0]},
                                                   {"Btom", b[3]}, {"Rght", b[2]}})));
  if (record.kind == 3) {
    object.set("Trnf", descriptor_object_value(transform_object(record.transform)));
    object.set("keyOriginLineEnd", descriptor_object_value(point_object(record.line_end[0], record.line_end[1])));
    object.set("keyOriginLineStart",
               descriptor_object_value(point_object(record.line_start[0], record.line_start[1])));
    object.set("keyOriginLineWeight", descriptor_double_value(record.line_weight));
    object.set("keyOriginLineArrowSt", descriptor_bool_value(record.arrow_at_start));
    object.set("keyOriginLineArrowEnd", descriptor_bool_value(record.arrow_at_end));
    object.set("keyOriginLineArrWdth", descriptor_double_value(record.arrow_width));
    object.set("keyOriginLineArrLngth", descriptor_double_value(record.arrow_length));
    object.set("keyOriginLineArrConc", descriptor_long_value(record.arrow_concavity));
    object.set("keyOriginLineWidthArrowUnitPixels", descriptor_bool_value(record.arrow_width_in_pixels));
    object.set("keyOriginLineLengthArrowUnitPixels", descriptor_bool_value(record.arrow_length_in_pixels));
    object.set("keyOriginBoxCorners", descriptor_object_value(box_corners_object(record.box_corners)));
  } else if (record.kind == 4) {
    object.set("Trnf", descriptor_object_value(transform_object(record.transform)));
  } else {
    // Here the box corners come before the transform, whereas a line has its transform first and
    // its corners last.
    object.set("keyOriginBoxCorners", descriptor_object_value(box_corners_object(record.box_corners)));
    object.set("Trnf", descriptor_object_value(transform_object(record.transform)));
  }
  object.set("keyOriginIndex", descriptor_long_value(record.origin_index));
  return object;
}

// Kinds 1 to 4 can be generated from their fields. A kOther record counts only if its bytes still
// read, because the writer drops one whose bytes do not. A kind outside 1 to 5 never covers
// anything.
bool covers(const LiveShapeParams& record) {
  if (record.kind >= 1 && record.kind <= 4) return true;
  return record.kind == kOther && !record.raw_descriptor.empty() &&
         descriptor_of_bytes(record.raw_descriptor).has_value();
}

}  // namespace

// Payload: u32 1 (block version), u32 16, a descriptor (class "null") whose
// "keyDescriptorList" holds one object per record; zero bytes to a multiple of 4.
std::optional<std::vector<LiveShapeParams>> parse_vector_origination_block(
    std::span<const std::uint8_t> payload) {
  const std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
  if (!descriptor) return std::nullopt;
  const DescriptorValue* list = descriptor_value(*descriptor, "keyDescriptorList");
  // A missing list gives nothing, but a list that is present and empty gives an empty vector, so
  // callers can tell the two apart.
  if (list == nullptr || list->kind != kDescriptorList) return std::nullopt;
  std::vector<LiveShapeParams> records;
  for (const DescriptorValue& item : list->list) {
    // Entries that are not objects are skipped without failing the block, so a record's position
    // may differ from its place in the stored list.
    if (item.kind != kDescriptorObject || !item.object) continue;
    records.push_back(record_of(*item.object));
  }
  return records;
}

std::vector<std::uint8_t> vector_origination_block_payload(std::span<const LiveShapeParams> records,
                                                           const UnknownPsdBlock* template_block) {
  if (template_block != nullptr) {
    const std::optional<std::vector<LiveShapeParams>> read =
        parse_vector_origination_block(template_block->payload);
    // The four-iterator form also compares lengths, so an added or removed record counts as a
    // change. Returning the stored bytes keeps items that no record field holds.
    if (read && std::equal(read->begin(), read->end(), records.begin(), records.end())) {
      return template_block->payload;
    }
  }
  std::vector<DescriptorValue> items;
  for (const LiveShapeParams& record : records) {
    if (record.kind == kOther && !record.raw_descriptor.empty()) {
      if (std::optional<DescriptorObject> kept = descriptor_of_bytes(record.raw_descriptor)) {
        items.push_back(descriptor_object_value(std::move(*kept)));
      }
      // Reached even when the bytes did not read: such a record is left out, not replaced by one
      // generated from its fields. A kOther record with no bytes at all does go on to
      // generated_record, with type 0.
      continue;
    }
    items.push_back(descriptor_object_value(generated_record(record)));
  }
  DescriptorObject outer = object_of_class("null");
  outer.set("keyDescriptorList", list_value(std::move(items)));
  return descriptor_block_payload(outer, 1u);
}

bool origination_covers_path_groups(const VectorPath& path,
                                    std::span<const LiveShapeParams> records) {
  // A path without subpaths has no group to describe, so it is covered even when there are no
  // records; this test must precede the one for empty records.
  if (path.subpaths.empty()) return true;
  if (records.empty()) return false;
  for (const PathSubpath& subpath : path.subpaths) {
    const bool covered = std::any_of(records.begin(), records.end(), [&](const LiveShapeParams& r) {
      // The index is compared first, so the bytes of a kOther record are decoded only when its
      // group matches. With subpaths in groups 0, 0 and 1 and a single record of index 0, the
      // third subpath finds no match and the result is false. Records whose index no subpath uses
      // do no harm.
      return r.origin_index == subpath.shape_group && covers(r);
    });
    if (!covered) return false;
  }
  return true;
}

}  // namespace kestro::psd
