// Builders of single descriptor values, typed as the descriptor reader holds them.
#pragma once

#include <cstdint>
#include <string_view>

#include "psd/codec/descriptor.h"

namespace kestro::psd {

DescriptorValue descriptor_bool_value(bool value);
DescriptorValue descriptor_long_value(std::int32_t value);
DescriptorValue descriptor_double_value(double value);
DescriptorValue descriptor_unit_value(std::string_view unit, double value);
DescriptorValue descriptor_text_value(std::string_view text);
DescriptorValue descriptor_enum_value(std::string_view type, std::string_view value);
// An "Objc" value holding the object.
DescriptorValue descriptor_object_value(DescriptorObject object);

}  // namespace kestro::psd
