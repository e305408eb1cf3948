// Builders of single descriptor values.
#include "psd/codec/descriptor_values.h"

#include <memory>
#include <string>
#include <utility>

namespace kestro::psd {

// Each builder starts from an empty value, sets the kind and fills the members that kind uses, so
// the result can go straight into DescriptorObject::set or to the writer. The long-form flags stay
// false, which means a 4-character id is written in the short form and an id of another length
// with its length in front.
DescriptorValue descriptor_bool_value(bool value) {
  DescriptorValue out;
  out.kind = kDescriptorBoolean;
  out.boolean = value;
  return out;
}

DescriptorValue descriptor_long_value(std::int32_t value) {
  DescriptorValue out;
  out.kind = kDescriptorInteger;
  out.integer = value;
  return out;
}

DescriptorValue descriptor_double_value(double value) {
  DescriptorValue out;
  out.kind = kDescriptorDouble;
  out.number = value;
  return out;
}

DescriptorValue descriptor_unit_value(std::string_view unit, double value) {
  DescriptorValue out;
  out.kind = kDescriptorUnitFloat;
  // The length is not checked here; the writer puts "#Nne" in place of a unit that is not 4 bytes
  // long.
  out.unit = std::string(unit);
  out.number = value;
  return out;
}

DescriptorValue descriptor_text_value(std::string_view text) {
  DescriptorValue out;
  out.kind = kDescriptorText;
  out.text = std::string(text);
  return out;
}

DescriptorValue descriptor_enum_value(std::string_view type, std::string_view value) {
  DescriptorValue out;
  out.kind = kDescriptorEnumerated;
  out.type_id = std::string(type);
  out.value_id = std::string(value);
  return out;
}

DescriptorValue descriptor_object_value(DescriptorObject object) {
  DescriptorValue out;
  out.kind = kDescriptorObject;
  out.object = std::make_shared<DescriptorObject>(std::move(object));
  return out;
}

}  // namespace kestro::psd
