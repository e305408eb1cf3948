// Path records: reading runs of 26-byte records into subpaths of knots, and writing them.
#include "psd/vector_blocks/path_records.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro::psd {

namespace {

enum Selector : std::uint16_t {
  kClosedLength = 0,
  kClosedLinked = 1,
  kClosedUnlinked = 2,
  kOpenLength = 3,
  kOpenLinked = 4,
  kOpenUnlinked = 5,
  kFillRule = 6,
  kClipboard = 7,
  kInitialFill = 8,
};

// A point is stored vertical first, each coordinate a signed 8.24 fraction of the
// document's height or width.
void read_point(BigEndianReader& in, int width, int height, double& x, double& y) {
  y = path_coordinate_from_fixed(read_i32(in), height);
  x = path_coordinate_from_fixed(read_i32(in), width);
}

void write_point(BigEndianWriter& out, double x, double y, int width, int height) {
  write_i32(out, path_coordinate_to_fixed(y, height));
  write_i32(out, path_coordinate_to_fixed(x, width));
}

}  // namespace

// Record layouts (26 bytes, big-endian):
//   length record (selector 0 closed, 3 open):
//     2 selector  2 knot count  2 operation (-1 = as the previous subpath of this group)
//     2 first subpath of a shape (1) or not (0)  4 zero  4 shape group (signed)  10 zero
//   knot (1 closed linked, 2 closed unlinked, 4 open linked, 5 open unlinked):
//     2 selector, then preceding control point, anchor, leaving control point, each
//     4 vertical + 4 horizontal
//   fill rule (6), initial fill (8): 2 selector  2 value  22 zero
//   clipboard (7): skipped
namespace {

// A length record marked as the first subpath of a shape (offset 6 = 1) that repeats the
// previous subpath's group number still starts a shape of its own: older files number every
// subpath 0 and give each its own operation. Such a shape, with the subpaths that follow it
// in that numbering, gets a group number no subpath uses, so that it combines by its own
// operation instead of being filled together with the subpaths before it.
void separate_restarted_groups(VectorPath& path, const std::vector<bool>& starts) {
  std::int64_t next = std::numeric_limits<std::int32_t>::min();
  for (const PathSubpath& subpath : path.subpaths) next = std::max<std::int64_t>(next, subpath.shape_group);
  ++next;
  std::int32_t stored = 0;    // the group number as read, of the subpath before
  std::int32_t assigned = 0;  // the number it was given
  for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
    PathSubpath& subpath = path.subpaths[i];
    const std::int32_t own = subpath.shape_group;
    if (i > 0 && own == stored) {
      if (starts[i] && next <= std::numeric_limits<std::int32_t>::max()) {
        assigned = static_cast<std::int32_t>(next++);
      }
      subpath.shape_group = assigned;
    } else {
      assigned = own;
    }
    stored = own;
  }
}

}  // namespace

std::optional<VectorPath> read_path_records(std::span<const std::uint8_t> bytes,
                                            std::size_t offset, int width, int height) {
  VectorPath path;
  if (offset > bytes.size()) return path;
  std::vector<bool> starts;
  PathSubpath* current = nullptr;
  std::size_t expected = 0;
  const std::size_t count = (bytes.size() - offset) / kPathRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    BigEndianReader in(bytes.subspan(offset + i * kPathRecordSize, kPathRecordSize));
    const std::uint16_t selector = in.read_u16();
    switch (selector) {
      case kClosedLength:
      case kOpenLength: {
        if (current != nullptr && current->anchors.size() != expected) return std::nullopt;
        const std::size_t announced = in.read_u16();
        const auto stored = static_cast<std::int16_t>(in.read_u16());
        starts.push_back(in.read_u16() == 1);
        in.skip(4);
        const std::int32_t group = read_i32(in);
        std::int32_t operation = stored;
        if (stored == -1) {
          operation = (current != nullptr && current->shape_group == group) ? current->operation : 0;
        }
        if (operation < 0 || operation > 3) return std::nullopt;
        PathSubpath subpath;
        subpath.closed = selector == kClosedLength;
        subpath.operation = static_cast<std::uint8_t>(operation);
        subpath.shape_group = group;
        // Never more than the records that are left can fill.
        subpath.anchors.reserve(std::min(announced, count - i - 1));
        path.subpaths.push_back(std::move(subpath));
        current = &path.subpaths.back();
        expected = announced;
        break;
      }
      case kClosedLinked:
      case kClosedUnlinked:
      case kOpenLinked:
      case kOpenUnlinked: {
        if (current == nullptr || current->anchors.size() >= expected) return std::nullopt;
        PathAnchor anchor;
        read_point(in, width, height, anchor.in_x, anchor.in_y);
        read_point(in, width, height, anchor.x, anchor.y);
        read_point(in, width, height, anchor.out_x, anchor.out_y);
        anchor.linked = selector == kClosedLinked || selector == kOpenLinked;
        current->anchors.push_back(anchor);
        break;
      }
      case kFillRule:
        path.fill_rule = in.read_u16();
        break;
      case kInitialFill:
        path.initial_fill_rule = in.read_u16();
        break;
      case kClipboard:
        break;
      default:
        return std::nullopt;
    }
  }
  if (current != nullptr && current->anchors.size() != expected) return std::nullopt;
  separate_restarted_groups(path, starts);
  return path;
}

void append_path_records(std::vector<std::uint8_t>& out, const VectorPath& path, int width,
                         int height) {
  BigEndianWriter records;
  const auto pad_record = [&records](std::size_t start) {
    while (records.bytes().size() < start + kPathRecordSize) records.write_u8(0);
  };
  const auto value_record = [&](std::uint16_t selector, std::uint16_t value) {
    const std::size_t start = records.bytes().size();
    records.write_u16(selector);
    records.write_u16(value);
    pad_record(start);
  };
  value_record(kFillRule, path.fill_rule);
  value_record(kInitialFill, path.initial_fill_rule);
  const PathSubpath* previous = nullptr;
  for (const PathSubpath& subpath : path.subpaths) {
    if (subpath.anchors.size() > std::numeric_limits<std::uint16_t>::max()) {
      throw std::length_error("A subpath of more than 65535 knots cannot be stored as PSD path records");
    }
    const bool same_group = previous != nullptr && previous->shape_group == subpath.shape_group;
    std::size_t start = records.bytes().size();
    records.write_u16(subpath.closed ? kClosedLength : kOpenLength);
    records.write_u16(static_cast<std::uint16_t>(subpath.anchors.size()));
    records.write_u16(same_group ? 0xFFFF : subpath.operation);
    records.write_u16(same_group ? 0 : 1);
    records.write_u32(0);
    records.write_u32(static_cast<std::uint32_t>(subpath.shape_group));
    pad_record(start);
    for (const PathAnchor& anchor : subpath.anchors) {
      start = records.bytes().size();
      const std::uint16_t selector = subpath.closed ? (anchor.linked ? kClosedLinked : kClosedUnlinked)
                                                    : (anchor.linked ? kOpenLinked : kOpenUnlinked);
      records.write_u16(selector);
      write_point(records, anchor.in_x, anchor.in_y, width, height);
      write_point(records, anchor.x, anchor.y, width, height);
      write_point(records, anchor.out_x, anchor.out_y, width, height);
    }
    previous = &subpath;
  }
  out.insert(out.end(), records.bytes().begin(), records.bytes().end());
}

std::optional<VectorPath> parse_path_resource_records(std::span<const std::uint8_t> bytes,
                                                      int width, int height) {
  if (bytes.size() < kPathRecordSize) return std::nullopt;
  return read_path_records(bytes, 0, width, height);
}

}  // namespace kestro::psd
