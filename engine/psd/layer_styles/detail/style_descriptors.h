// Gradient and contour descriptors shared by the layer-style reader and writer.
#pragma once

#include <string_view>
#include <vector>

#include "model/layer_style.h"
#include "model/layer_style_gradient.h"
#include "model/rgb_color.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/descriptor.h"

namespace kestro::psd {

// Head and items of a "Grdn" descriptor: the 9-item noise form ("ClNs") or the 5-item
// stop form ("CstS") with "Clrt" and "TrnS" stops sorted by location. The caller has
// written the item key and "Objc". Raises "PSD field is too large: gradient color stops"
// (or "gradient alpha stops") for lists of 2^32 stops or more.
void write_layer_style_gradient_descriptor(BigEndianWriter& writer,
                                           const LayerStyleGradient& gradient);
// The stroke's form: noise gradients as above; stop gradients with the class name
// "Gradient" and every colour stop as a 4-item "Clrt" whose colour comes first.
void write_stroke_gradient_descriptor(BigEndianWriter& writer, const LayerStyleGradient& gradient);

// Key, "Objc" and a "ShpC" descriptor: the two-point "Linear" curve for a linear contour,
// otherwise its points in stored order ("Cnty" = not corner). Raises "PSD field is too
// large: contour points" for 2^32 points or more.
void write_shape_contour_descriptor_item(BigEndianWriter& writer, std::string_view key,
                                         const StyleContour& contour);

// A "ShpC" descriptor: "Nm  " (default "Linear") and the object points of "Crv ". Never
// throws except on allocation failure.
StyleContour parse_shape_contour(const DescriptorObject& descriptor);

// Key, "Objc" and an "RGBC" colour object of three items "Rd  ", "Grn ", "Bl  " (0..255),
// written as percent unit floats ("#Prc", the effects' form) or as doubles.
void write_rgb_color_units_item(BigEndianWriter& writer, std::string_view key, RgbColor color);
void write_rgb_color_doubles_item(BigEndianWriter& writer, std::string_view key, RgbColor color);

// Hue in degrees (wrapped into 0..360), saturation and brightness as fractions 0..1.
RgbColor rgb_from_hsb(double hue, double saturation, double brightness);
// Ink fractions (0 no ink, 1 full) through the converter's CMYK transform when it has one
// (as stored bytes, 255 = no ink), else the basic formula of rgb_from_cmyk_ink_fractions.
RgbColor rgb_from_ink_fractions(double c, double m, double y, double k,
                                const CmykColorConverter& converter);

// No points, or exactly (0, 0) then (255, 255) within 1e-4; corner flags do not matter.
bool contour_is_linear(const StyleContour& contour);

}  // namespace kestro::psd
