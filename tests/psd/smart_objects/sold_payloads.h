// Building "soLD" payloads for the placed-layer tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/smart_objects/detail/smart_filter_descriptors.h"

namespace kestro::psd::test {

// Builds synthetic descriptors, the "soLD" payload around them and smart-filter stacks, so that
// tests need no real file. A test starts from `minimal_sold_descriptor`, adds items such as a
// `warp_object` when it needs them, and passes the result to `sold_payload` for the bytes. The
// filter helpers stand apart from that path and fill model structures directly. The builders keep
// no shared state.
inline DescriptorValue corner_list(const std::array<double, 8>& corners) {
  DescriptorValue list;
  list.kind = kDescriptorList;
  for (double c : corners) list.list.push_back(descriptor_double_value(c));
  return list;
}

// "Idnt" and "Trnf" only.
inline DescriptorObject minimal_sold_descriptor(
    const std::array<double, 8>& corners = {0, 0, 10, 0, 10, 5, 0, 5}) {
  // The default corners are x, y pairs for a rectangle 10 wide and 5 high: (0, 0), (10, 0), (10,
  // 5), (0, 5). Tests that need another shape pass eight numbers in that order.
  DescriptorObject descriptor = descriptor_object_of_class("null");
  add_smart_filter_value(descriptor, "Idnt", false, descriptor_text_value("source-id"));
  add_smart_filter_value(descriptor, "Trnf", false, corner_list(corners));
  return descriptor;
}

// Writes a header of twelve bytes, the four characters and two big-endian words, then the
// descriptor. `version` can be changed to try a reader on other values of the first word.
inline std::vector<std::uint8_t> sold_payload(const DescriptorObject& descriptor,
                                              std::uint32_t version = 4) {
  BigEndianWriter out;
  // The loop runs over a `std::string` because a loop over the bare literal would also write its
  // terminating zero and shift all that follows by one byte.
  for (char c : std::string("soLD")) out.write_u8(static_cast<std::uint8_t>(c));
  out.write_u32(version);
  out.write_u32(16);
  write_descriptor(out, descriptor);
  return out.bytes();
}

// A warp object: the style, the bend and, when `mesh_side` is not 0, a custom mesh of
// mesh_side x mesh_side points with that order.
inline DescriptorValue warp_object(const std::string& style, double bend, int mesh_side,
                                   double perspective = 0.0) {
  DescriptorObject warp = descriptor_object_of_class("warp", true);
  add_smart_filter_value(warp, "warpStyle", false, descriptor_enum_value("warpStyle", style));
  add_smart_filter_value(warp, "warpValue", false, descriptor_double_value(bend));
  add_smart_filter_value(warp, "warpPerspective", false, descriptor_double_value(perspective));
  add_smart_filter_value(warp, "warpPerspectiveOther", false, descriptor_double_value(0));
  add_smart_filter_value(warp, "warpRotate", false, descriptor_enum_value("Ornt", "Hrzn"));
  // The bounds are fixed at 100 wide and 50 high, whatever the style or the mesh.
  DescriptorObject bounds = descriptor_object_of_class("classFloatRect");
  add_smart_filter_value(bounds, "Top ", false, descriptor_double_value(0));
  add_smart_filter_value(bounds, "Left", false, descriptor_double_value(0));
  add_smart_filter_value(bounds, "Btom", false, descriptor_double_value(50));
  add_smart_filter_value(bounds, "Rght", false, descriptor_double_value(100));
  add_smart_filter_value(warp, "bounds", false, descriptor_object_value(std::move(bounds)));
  // Without a mesh the orders are still written, as 4. With `mesh_side` 3 both orders are 3 and
  // the mesh below has 9 points.
  add_smart_filter_value(warp, "uOrder", false, descriptor_long_value(mesh_side ? mesh_side : 4));
  add_smart_filter_value(warp, "vOrder", false, descriptor_long_value(mesh_side ? mesh_side : 4));
  if (mesh_side != 0) {
    DescriptorObject points = descriptor_object_of_class("rationalPoint");
    DescriptorValue xs;
    xs.kind = kDescriptorUnitFloats;
    xs.unit = "#Pxl";
    // Each coordinate is 1.0, so the mesh has a valid point count but no meaningful shape. Use it
    // for tests of structure, not of geometry.
    xs.numbers.assign(std::size_t(mesh_side * mesh_side), 1.0);
    // Copied after the numbers are filled, so the x and y lists have the same length, as one point
    // needs an entry in each.
    DescriptorValue ys = xs;
    add_smart_filter_value(points, "Hrzn", false, xs);
    add_smart_filter_value(points, "Vrtc", false, ys);
    DescriptorValue array;
    array.kind = kDescriptorObjectArray;
    // The stated count must equal the length of the two lists: a `mesh_side` of 4 gives 16 in all
    // three places.
    array.integer = mesh_side * mesh_side;
    // `points` is moved from here, so both lists have to be added before this line.
    array.object = std::make_shared<DescriptorObject>(std::move(points));
    DescriptorObject envelope = descriptor_object_of_class("customEnvelopeWarp");
    add_smart_filter_value(envelope, "meshPoints", false, std::move(array));
    add_smart_filter_value(warp, "customEnvelopeWarp", false,
                           descriptor_object_value(std::move(envelope)));
  }
  return descriptor_object_value(std::move(warp));
}

inline SmartFilterEntry gaussian_entry(double radius) {
  SmartFilterEntry entry;
  // The kind and the settings type are set together, as they describe the same filter; the other
  // fields keep their defaults.
  entry.kind = 1;
  entry.settings = SmartFilterGaussianBlur{radius};
  return entry;
}

// Takes the entries by value and keeps their order. The flags are set outright, so a test does not
// depend on the defaults of the structure.
inline SmartFilterStack supported_stack(std::vector<SmartFilterEntry> entries) {
  SmartFilterStack stack;
  stack.mask_linked = false;
  stack.entries = std::move(entries);
  stack.unsupported = false;
  return stack;
}

}  // namespace kestro::psd::test
