// New "SoLd" payloads for layers converted to smart objects.
#include "psd/smart_objects/placed_layer_authoring.h"

#include <stdexcept>
#include <utility>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/smart_objects/detail/smart_filter_descriptors.h"

namespace kestro::psd {

namespace {

// Puts the long-key flag last with a default, since nearly all keys here go without it, and moves
// the value into the object.
void add(DescriptorObject& object, const char* key, DescriptorValue value, bool long_key = false) {
  add_smart_filter_value(object, key, long_key, std::move(value));
}

// A time of 0/600, that is zero, used for both the frame step and the duration.
DescriptorValue frame_time() {
  DescriptorObject object = descriptor_object_of_class("null");
  add(object, "numerator", descriptor_long_value(0));
  add(object, "denominator", descriptor_long_value(600));
  return descriptor_object_value(std::move(object));
}

// The coordinates keep the order of the array. "Trnf" and "nonAffineTransform" are both built from
// the same corners, so the two lists agree.
DescriptorValue corner_list(const SmartObjectCorners& corners) {
  DescriptorValue list;
  list.kind = kDescriptorList;
  for (const double coordinate : corners) list.list.push_back(descriptor_double_value(coordinate));
  return list;
}

// An unwarped warp over the source: bounds 0, 0, height, width and a 4 x 4 order.
DescriptorValue no_warp(const SmartObjectPlacement& placement) {
  // The bottom edge takes the height and the right edge the width: a source 640 wide and 480 high
  // gives 0, 0, 480, 640.
  DescriptorObject bounds = descriptor_object_of_class("classFloatRect");
  add(bounds, "Top ", descriptor_double_value(0.0));
  add(bounds, "Left", descriptor_double_value(0.0));
  add(bounds, "Btom", descriptor_double_value(placement.height));
  add(bounds, "Rght", descriptor_double_value(placement.width));

  // The true asks for the class id with its length stated; the caller does the same for the key
  // "warp". Both places must stay in step.
  DescriptorObject warp = descriptor_object_of_class("warp", true);
  add(warp, "warpStyle", descriptor_enum_value("warpStyle", "warpNone"));
  add(warp, "warpValue", descriptor_double_value(0.0));
  add(warp, "warpPerspective", descriptor_double_value(0.0));
  add(warp, "warpPerspectiveOther", descriptor_double_value(0.0));
  add(warp, "warpRotate", descriptor_enum_value("Ornt", "Hrzn"));
  add(warp, "bounds", descriptor_object_value(std::move(bounds)));
  add(warp, "uOrder", descriptor_long_value(4));
  add(warp, "vOrder", descriptor_long_value(4));
  return descriptor_object_value(std::move(warp));
}

}  // namespace

// Descriptor items, in order: "Idnt", "placed", "PgNm", "totalPages", "Crop", "frameStep",
// "duration", "frameCount", "Annt", "Type", "Trnf", "nonAffineTransform" (the same
// corners), "warp" (key and class id with their length stated), "Sz  ", "Rslt", "filterFX"
// (with a stack), "comp", "compInfo", "ClMg".
std::vector<std::uint8_t> author_placed_layer_sold_payload(const SmartObjectPlacement& placement,
                                                           std::string_view placed_id,
                                                           const SmartFilterStack* stack) {
  // Items are added in the order listed above, so a new one belongs at its place in that list, not
  // simply at the end.
  DescriptorObject descriptor = descriptor_object_of_class("null");
  add(descriptor, "Idnt", descriptor_text_value(placement.source_uuid));
  add(descriptor, "placed", descriptor_text_value(placed_id));
  add(descriptor, "PgNm", descriptor_long_value(1));
  add(descriptor, "totalPages", descriptor_long_value(1));
  add(descriptor, "Crop", descriptor_long_value(1));
  add(descriptor, "frameStep", frame_time());
  add(descriptor, "duration", frame_time());
  add(descriptor, "frameCount", descriptor_long_value(1));
  add(descriptor, "Annt", descriptor_long_value(placement.anti_alias));
  add(descriptor, "Type", descriptor_long_value(placement.type));
  add(descriptor, "Trnf", corner_list(placement.transform));
  // Written even though the layer is not distorted beyond its corners; it repeats "Trnf" and has
  // to change along with it.
  add(descriptor, "nonAffineTransform", corner_list(placement.transform));
  add(descriptor, "warp", no_warp(placement), true);

  // Here the width comes first, unlike in the warp bounds, but both hold the same source size.
  // Scaling shows in the corners, not in this object.
  DescriptorObject size = descriptor_object_of_class("Pnt ");
  add(size, "Wdth", descriptor_double_value(placement.width));
  add(size, "Hght", descriptor_double_value(placement.height));
  add(descriptor, "Sz  ", descriptor_object_value(std::move(size)));
  add(descriptor, "Rslt", descriptor_unit_value("#Rsl", placement.resolution));
  // A null stack leaves "filterFX" out entirely. A stack that gives no descriptor raises instead,
  // because going on would write the layer without its filters and tell nobody. Nothing has been
  // written to the output by then.
  if (stack != nullptr) {
    std::optional<DescriptorValue> filters = make_smart_filter_descriptor(*stack);
    if (!filters) throw std::runtime_error("Unsupported authored Smart Filter stack");
    add(descriptor, "filterFX", std::move(*filters));
  }
  // The -1 stands here and again, twice, inside "compInfo"; new_external_item writes the same pair
  // of ids for a linked file.
  add(descriptor, "comp", descriptor_long_value(-1));
  DescriptorObject comp_info = descriptor_object_of_class("null");
  add(comp_info, "compID", descriptor_long_value(-1));
  add(comp_info, "originalCompID", descriptor_long_value(-1));
  add(descriptor, "compInfo", descriptor_object_value(std::move(comp_info)));
  DescriptorObject color = descriptor_object_of_class("ClMg");
  add(color, "placedLayerOCIOConversion",
      descriptor_enum_value("placedLayerOCIOConversion", "placedLayerOCIOConvertEmbedded"));
  add(descriptor, "ClMg", descriptor_object_value(std::move(color)));

  // Twelve bytes come before the descriptor: the signature, the block version and the descriptor
  // version. The signature "soLD" is spelled differently from the block key "SoLd", which is not
  // part of this payload.
  BigEndianWriter out;
  // The length is given as 4 so that the literal's closing zero byte is not written.
  out.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("soLD"), 4));
  out.write_u32(4);
  out.write_u32(16);
  write_descriptor(out, descriptor);
  while (out.bytes().size() % 4 != 0) out.write_u8(0);
  // The buffer belongs to the local writer, so without the move it would be copied on return.
  return std::move(out.bytes());
}

}  // namespace kestro::psd
