// Typed values of effect and fill descriptors: colour objects, enumerations, percentages and
// object lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"
#include "model/rgb_color.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/descriptor.h"

namespace kestro KESTRO_API {
namespace psd {

// The colour object stored under `key`, or `fallback` when the key is missing or does not
// hold an object. By class id: "CMYC" (inks in percent, through the converter's CMYK
// transform when it has one), "Grsc" (percent of black, through its gray transform when it
// has one), "HSBC" (hue degrees, saturation and brightness percent), "LbCl" (CIE Lab, D50)
// and otherwise "Rd  ", "Grn ", "Bl  " as 0..255. With the converter's linear-light flag,
// RGB and gray values are linear light and encoded with the sRGB transfer curve (gray
// without the gray transform). Never throws.
RgbColor descriptor_rgb_color(const DescriptorObject& descriptor, std::string_view key,
                              const CmykColorConverter& converter, RgbColor fallback);

// The value id of the "enum" value under `key`; `fallback` for a missing key or another kind.
std::string descriptor_enum(const DescriptorObject& descriptor, std::string_view key,
                            std::string fallback);

// percent / 100 clamped to 0..1; 1.0 for a value that is not finite.
float percent_to_unit(double percent);

// The object items of the "VlLs" list under `key`, in list order, passing over items of
// other kinds; empty when the key is missing or holds something else.
std::vector<const DescriptorObject*> descriptor_list_objects(const DescriptorObject& descriptor,
                                                             std::string_view key);

}  // namespace psd
}  // namespace kestro
