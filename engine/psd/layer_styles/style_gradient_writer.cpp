// Writing the "Grdn" gradient descriptors of gradient overlays and strokes.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "psd/codec/descriptor_writer.h"
#include "psd/codec/sections.h"
#include "psd/layer_styles/detail/style_descriptors.h"

namespace kestro::psd {
namespace {

// The stops as written: two defaults for an empty list, then sorted by location (stable).
struct PreparedStops {
  // Both lists are copies, so filling and sorting them leaves the caller's gradient unchanged.
  std::vector<GradientColorStop> colors;
  std::vector<GradientAlphaStop> alphas;
};

PreparedStops prepare_stops(const LayerStyleGradient& gradient) {
  PreparedStops stops{gradient.color_stops, gradient.alpha_stops};
  // The two lists are filled independently: a gradient with colours but no alpha stops keeps its
  // colours and becomes fully opaque. The default colours run from black to white.
  if (stops.colors.empty()) {
    stops.colors = {GradientColorStop{0.0f, RgbColor{0, 0, 0}, 0.5f, 0},
                    GradientColorStop{1.0f, RgbColor{255, 255, 255}, 0.5f, 0}};
  }
  if (stops.alphas.empty()) {
    stops.alphas = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  }
  // Stability matters for stops at one location: red then blue, both at 0.5, must stay in that
  // order or the hard edge between them flips.
  std::stable_sort(stops.colors.begin(), stops.colors.end(),
                   [](const auto& a, const auto& b) { return a.location < b.location; });
  std::stable_sort(stops.alphas.begin(), stops.alphas.end(),
                   [](const auto& a, const auto& b) { return a.location < b.location; });
  return stops;
}

// The view may point into `name`, so the string must outlive the result.
std::string_view name_or_custom(const std::string& name) {
  return name.empty() ? std::string_view("Custom") : std::string_view(name);
}

// Single-precision rounding of a clamped fraction times `scale`; NaN counts as 0.
int scaled_fraction(float value, float scale) {
  // The test is phrased so that NaN fails it and takes the 0 branch; std::min alone would not
  // ensure that.
  const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  return static_cast<int>(std::lroundf(clamped * scale));
}

// The scales match the divisors in the gradient reader: location 0.25 becomes 1024 of 4096,
// midpoint 0.5 becomes 50 of 100. A midpoint of 0.125 gives 12.5 and is rounded to 13.
void write_location_midpoint(BigEndianWriter& writer, float location, float midpoint) {
  write_descriptor_long_item(writer, "Lctn", scaled_fraction(location, 4096.0f));
  write_descriptor_long_item(writer, "Mdpn", scaled_fraction(midpoint, 100.0f));
}

void write_noise_range(BigEndianWriter& writer, std::string_view key,
                       const std::array<std::uint16_t, 4>& values) {
  write_descriptor_item_header(writer, key, {'V', 'l', 'L', 's'});
  // Must equal the size of `values`, as the loop writes one element for each entry.
  writer.write_u32(4);
  for (const std::uint16_t value : values) {
    write_signature(writer, {'l', 'o', 'n', 'g'});
    writer.write_u32(std::min<std::uint16_t>(value, 100));
  }
}

// A noise gradient is described by its settings alone: colour stops, alpha stops and smoothness
// are not written. The 9 in the header counts the items from "Nm  " to "Mxm ".
void write_noise_gradient(BigEndianWriter& writer, const LayerStyleGradient& gradient) {
  const GradientNoiseSettings& noise = gradient.noise;
  write_descriptor_object_header(writer, "", "Grdn", 9);
  write_descriptor_text_item(writer, "Nm  ", name_or_custom(gradient.name));
  write_descriptor_enum_item(writer, "GrdF", "GrdF", "ClNs");
  write_descriptor_bool_item(writer, "ShTr", noise.transparency);
  write_descriptor_bool_item(writer, "VctC", noise.restrict_colors);
  write_descriptor_enum_item(writer, "ClrS", "ClrS",
                             enum_code(kNoiseColorModels, noise.color_model));
  // The header and the value are written separately here, so the seed goes out directly as a u32.
  write_descriptor_item_header(writer, "RndS", {'l', 'o', 'n', 'g'});
  writer.write_u32(noise.seed);
  write_descriptor_long_item(writer, "Smth", noise.roughness);
  write_noise_range(writer, "Mnm ", noise.minimum);
  write_noise_range(writer, "Mxm ", noise.maximum);
}

void write_alpha_stop_list(BigEndianWriter& writer, const std::vector<GradientAlphaStop>& stops) {
  write_descriptor_item_header(writer, "Trns", {'V', 'l', 'L', 's'});
  writer.write_u32(checked_u32(stops.size(), "gradient alpha stops"));
  for (const GradientAlphaStop& stop : stops) {
    write_signature(writer, {'O', 'b', 'j', 'c'});
    write_descriptor_object_header(writer, "", "TrnS", 3);
    // Clamped like a location, with NaN giving 0, but not rounded to a whole percent: 0.125 is
    // written as 12.5.
    const float opacity = stop.opacity > 0.0f ? std::min(stop.opacity, 1.0f) : 0.0f;
    write_descriptor_unit_float_item(writer, "Opct", {'#', 'P', 'r', 'c'}, opacity * 100.0);
    write_location_midpoint(writer, stop.location, stop.midpoint);
  }
}

// The five items of a stop gradient; `stroke_form` selects the stroke's colour stops.
void write_stop_gradient(BigEndianWriter& writer, const LayerStyleGradient& gradient,
                         std::string_view class_name, bool stroke_form) {
  const PreparedStops stops = prepare_stops(gradient);
  // The fifth item is the "Trns" list, which write_alpha_stop_list adds at the end.
  write_descriptor_object_header(writer, class_name, "Grdn", 5);
  write_descriptor_text_item(writer, "Nm  ", name_or_custom(gradient.name));
  write_descriptor_enum_item(writer, "GrdF", "GrdF", "CstS");
  write_descriptor_double_item(writer, "Intr", gradient.smoothness);
  write_descriptor_item_header(writer, "Clrs", {'V', 'l', 'L', 's'});
  writer.write_u32(checked_u32(stops.colors.size(), "gradient color stops"));
  for (const GradientColorStop& stop : stops.colors) {
    write_signature(writer, {'O', 'b', 'j', 'c'});
    // The stroke form puts the colour first, as doubles, and marks every stop "UsrS". The stop's
    // kind is thus dropped and its stored colour becomes fixed.
    if (stroke_form) {
      write_descriptor_object_header(writer, "", "Clrt", 4);
      write_rgb_color_doubles_item(writer, "Clr ", stop.color);
      write_descriptor_enum_item(writer, "Type", "Clry", "UsrS");
      write_location_midpoint(writer, stop.location, stop.midpoint);
      continue;
    }
    // Only kind 0 carries a colour, so the count is 4 with "Clr " and 3 without. This condition
    // and the one that writes the colour must stay the same. On reading, a missing colour becomes
    // white for kind 2 and black otherwise.
    write_descriptor_object_header(writer, "", "Clrt", stop.kind == 0 ? 4 : 3);
    write_descriptor_enum_item(writer, "Type", "Clry", enum_code(kColorStopKinds, stop.kind));
    write_location_midpoint(writer, stop.location, stop.midpoint);
    if (stop.kind == 0) {
      write_rgb_color_units_item(writer, "Clr ", stop.color);
    }
  }
  write_alpha_stop_list(writer, stops.alphas);
}

}  // namespace

// Only type 1 selects noise; any other value is written as a stop gradient, here with an empty
// class name and each stop's kind kept.
void write_layer_style_gradient_descriptor(BigEndianWriter& writer,
                                           const LayerStyleGradient& gradient) {
  if (gradient.type == 1) {
    write_noise_gradient(writer, gradient);
    return;
  }
  write_stop_gradient(writer, gradient, "", false);
}

// Noise gradients are written just as for overlays; the stroke differs only in its stop form and
// in the class name "Gradient".
void write_stroke_gradient_descriptor(BigEndianWriter& writer, const LayerStyleGradient& gradient) {
  if (gradient.type == 1) {
    write_noise_gradient(writer, gradient);
    return;
  }
  write_stop_gradient(writer, gradient, "Gradient", true);
}

}  // namespace kestro::psd
