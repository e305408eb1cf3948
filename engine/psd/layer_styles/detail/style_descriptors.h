// Gradient and contour descriptors shared by the layer-style reader and writer, and the codes
// of their enumerated items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/layer_style.h"
#include "model/layer_style_gradient.h"
#include "model/rgb_color.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/codec/descriptor.h"

namespace kestro::psd {

// The codes of an enumerated item and the values they stand for. The first row is the
// default both ways: a missing or unknown code reads as its value, and a value of no row is
// written as its code. Where several codes read as one value, the first of them is written.
template <typename Value>
struct EnumCode {
  std::string_view code;
  Value value;
};

template <typename Value, std::size_t N>
Value enum_value(const EnumCode<Value> (&codes)[N], std::string_view code) {
  for (const EnumCode<Value>& row : codes) {
    if (row.code == code) return row.value;
  }
  return codes[0].value;
}

template <typename Value, std::size_t N>
std::string_view enum_code(const EnumCode<Value> (&codes)[N], const Value& value) {
  for (const EnumCode<Value>& row : codes) {
    if (row.value == value) return row.code;
  }
  return codes[0].code;
}

// "Type" (type id "GrdT"): the gradient's style.
inline constexpr EnumCode<std::int32_t> kGradientStyles[] = {
    {"Lnr ", 0}, {"Rdl ", 1}, {"Angl", 2}, {"Rflc", 3}, {"Dmnd", 4}, {"shapeburst", 5}};
// "gs99" or "gradientsInterpolationMethod" (type id "gradientInterpolationMethodType"); Photoshop
// itself also writes the codes "Perc" and "Lnr ", and older files "Smoo".
inline constexpr EnumCode<std::int32_t> kGradientInterpolations[] = {
    {"Gcls", 0}, {"perceptual", 1}, {"linear", 2}, {"Smoo", 1}, {"Perc", 1}, {"Lnr ", 2}};
// "ClrS": the colour model of a noise gradient.
inline constexpr EnumCode<std::int32_t> kNoiseColorModels[] = {
    {"RGBC", 0}, {"HSBC", 1}, {"LABC", 2}, {"HSBl", 1}, {"HSB ", 1}, {"LbCl", 2}, {"Lab ", 2}};
// "Type" (type id "Clry") of a colour stop: its own colour, the foreground or the background.
inline constexpr EnumCode<std::int32_t> kColorStopKinds[] = {{"UsrS", 0}, {"FrgC", 1}, {"BckC", 2}};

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
// Key, "Objc" and the two-point linear "ShpC" curve under the given name.
void write_linear_contour_item(BigEndianWriter& writer, std::string_view key,
                               std::string_view name);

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
