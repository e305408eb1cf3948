// Contour descriptors ("ShpC") of layer effects: reading, writing and the linear test.
#include <cmath>

#include "psd/codec/descriptor_writer.h"
#include "psd/codec/sections.h"
#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/layer_styles/detail/style_descriptors.h"

namespace kestro::psd {
namespace {

// Converts contours between StyleContour and "ShpC" descriptors. contour_is_linear picks the form
// on writing: a linear contour goes out as two fixed points of two items each through write_point,
// any other as its own points with a continuity flag. parse_shape_contour reads both forms,
// because a missing flag counts as smooth. Descriptor headers state their item count up front, so
// a count must change together with the items written after it.
void write_point(BigEndianWriter& writer, double x, double y) {
  write_signature(writer, {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(writer, "", "CrPt", 2);
  write_descriptor_double_item(writer, "Hrzn", x);
  write_descriptor_double_item(writer, "Vrtc", y);
}

}  // namespace

// No points at all means linear. Otherwise only the pair (0,0), (255,255) in that order qualifies;
// a straight contour with a third point at (128,128) is written in full. Names and corner flags
// play no part.
bool contour_is_linear(const StyleContour& contour) {
  if (contour.points.empty()) {
    return true;
  }
  if (contour.points.size() != 2) {
    return false;
  }
  const StyleContourPoint& a = contour.points[0];
  const StyleContourPoint& b = contour.points[1];
  return std::fabs(a.x) < 1e-4f && std::fabs(a.y) < 1e-4f && std::fabs(b.x - 255.0f) < 1e-4f &&
         std::fabs(b.y - 255.0f) < 1e-4f;
}

void write_linear_contour_item(BigEndianWriter& writer, std::string_view key,
                               std::string_view name) {
  write_descriptor_item_header(writer, key, {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(writer, "", "ShpC", 2);
  write_descriptor_text_item(writer, "Nm  ", name);
  write_descriptor_item_header(writer, "Crv ", {'V', 'l', 'L', 's'});
  writer.write_u32(2);
  write_point(writer, 0.0, 0.0);
  write_point(writer, 255.0, 255.0);
}

void write_shape_contour_descriptor_item(BigEndianWriter& writer, std::string_view key,
                                         const StyleContour& contour) {
  if (contour_is_linear(contour)) {
    write_linear_contour_item(writer, key, "Linear");
    return;
  }
  write_descriptor_item_header(writer, key, {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(writer, "", "ShpC", 2);
  // An unnamed contour therefore reads back with the name "Custom".
  write_descriptor_text_item(writer, "Nm  ", contour.name.empty() ? "Custom" : contour.name);
  write_descriptor_item_header(writer, "Crv ", {'V', 'l', 'L', 's'});
  writer.write_u32(checked_u32(contour.points.size(), "contour points"));
  for (const StyleContourPoint& point : contour.points) {
    // List elements have no key, so only the type signature precedes each object.
    write_signature(writer, {'O', 'b', 'j', 'c'});
    write_descriptor_object_header(writer, "", "CrPt", 3);
    write_descriptor_double_item(writer, "Hrzn", point.x);
    write_descriptor_double_item(writer, "Vrtc", point.y);
    // The stored flag is the opposite of `corner`; parse_shape_contour inverts it again, and both
    // places must agree.
    write_descriptor_bool_item(writer, "Cnty", !point.corner);
  }
}

StyleContour parse_shape_contour(const DescriptorObject& descriptor) {
  StyleContour contour;
  if (const DescriptorValue* name = descriptor_value(descriptor, "Nm  ");
      name != nullptr && name->kind == kDescriptorText) {
    contour.name = name->text;
  }
  for (const DescriptorObject* item : descriptor_list_objects(descriptor, "Crv ")) {
    StyleContourPoint point;
    // A point lacking a coordinate gets 0 for it. Values are neither clamped nor sorted here.
    point.x = static_cast<float>(descriptor_number(*item, "Hrzn", 0.0));
    point.y = static_cast<float>(descriptor_number(*item, "Vrtc", 0.0));
    point.corner = !descriptor_bool(*item, "Cnty", true);
    contour.points.push_back(point);
  }
  return contour;
}

}  // namespace kestro::psd
