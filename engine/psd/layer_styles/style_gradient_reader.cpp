// Reading the gradient of a gradient-overlay, stroke or vector-fill descriptor.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/style_gradient.h"

namespace kestro::psd {
namespace {

// Rounded half away from zero into 0..high; NaN gives 0.
std::uint16_t rounded_in_range(double value, double high) {
  if (!(value > 0.0)) {
    return 0;
  }
  return static_cast<std::uint16_t>(std::lround(std::min(value, high)));
}

// value / divisor clamped to 0..1; NaN gives 0.
float fraction_of(double value, double divisor) {
  const float fraction = static_cast<float>(value / divisor);
  return fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
}

// Four channel percentages: the first four items of a "VlLs" list, each a "long" clamped to
// 0..100; other items and missing positions keep `fallback`.
std::array<std::uint16_t, 4> gradient_noise_range(const DescriptorObject& object,
                                                  std::string_view key, std::uint16_t fallback) {
  std::array<std::uint16_t, 4> range{fallback, fallback, fallback, fallback};
  const DescriptorValue* list = descriptor_value(object, key);
  if (list == nullptr || list->kind != kDescriptorList) {
    return range;
  }
  for (std::size_t i = 0; i < range.size() && i < list->list.size(); ++i) {
    const DescriptorValue& item = list->list[i];
    if (item.kind == kDescriptorInteger) {
      range[i] = static_cast<std::uint16_t>(std::clamp(item.integer, 0, 100));
    }
  }
  return range;
}

void read_noise_settings(const DescriptorObject& grad, GradientNoiseSettings& noise) {
  noise.transparency = descriptor_bool(grad, "ShTr", false);
  noise.restrict_colors = descriptor_bool(grad, "VctC", true);
  noise.color_model = enum_value(kNoiseColorModels, descriptor_enum(grad, "ClrS", "RGBC"));
  const double seed = descriptor_number(grad, "RndS", 0.0);
  // Truncated toward zero; negative (and NaN) seeds give 0, huge ones the largest seed.
  noise.seed = seed > 0.0 ? static_cast<std::uint32_t>(std::min(seed, 4294967295.0)) : 0;
  noise.roughness = rounded_in_range(descriptor_number(grad, "Smth", 2048.0), 4096.0);
  noise.minimum = gradient_noise_range(grad, "Mnm ", 0);
  noise.maximum = gradient_noise_range(grad, "Mxm ", 100);
}

void read_color_stops(const DescriptorObject& grad, const CmykColorConverter& converter,
                      std::vector<GradientColorStop>& stops) {
  for (const DescriptorObject* item : descriptor_list_objects(grad, "Clrs")) {
    const DescriptorObject& object = *item;
    GradientColorStop stop;
    stop.kind = enum_value(kColorStopKinds, descriptor_enum(object, "Type", "UsrS"));
    stop.location = fraction_of(descriptor_number(object, "Lctn", 0.0), 4096.0);
    const RgbColor fallback = stop.kind == 2 ? RgbColor{255, 255, 255} : RgbColor{0, 0, 0};
    stop.color = descriptor_rgb_color(object, "Clr ", converter, fallback);
    stop.midpoint = fraction_of(descriptor_number(object, "Mdpn", 50.0), 100.0);
    stops.push_back(stop);
  }
}

void read_alpha_stops(const DescriptorObject& grad, std::vector<GradientAlphaStop>& stops) {
  for (const DescriptorObject* item : descriptor_list_objects(grad, "Trns")) {
    const DescriptorObject& object = *item;
    GradientAlphaStop stop;
    stop.location = fraction_of(descriptor_number(object, "Lctn", 0.0), 4096.0);
    stop.opacity = percent_to_unit(descriptor_number(object, "Opct", 100.0));
    stop.midpoint = fraction_of(descriptor_number(object, "Mdpn", 50.0), 100.0);
    stops.push_back(stop);
  }
}

}  // namespace

LayerStyleGradient parse_layer_style_gradient(const DescriptorObject& effect,
                                              const CmykColorConverter& converter) {
  LayerStyleGradient gradient;
  if (const DescriptorObject* grad = descriptor_object(effect, "Grad")) {
    if (const DescriptorValue* name = descriptor_value(*grad, "Nm  ");
        name != nullptr && name->kind == kDescriptorText) {
      gradient.name = name->text;
    }
    gradient.type = descriptor_enum(*grad, "GrdF", "CstS") == "ClNs" ? 1 : 0;
    gradient.smoothness = rounded_in_range(descriptor_number(*grad, "Intr", 4096.0), 4096.0);
    if (gradient.type == 1) {
      read_noise_settings(*grad, gradient.noise);
    }
    read_color_stops(*grad, converter, gradient.color_stops);
    read_alpha_stops(*grad, gradient.alpha_stops);
  }
  gradient.angle = static_cast<float>(descriptor_number(effect, "Angl", 90.0));
  const float scale = static_cast<float>(descriptor_number(effect, "Scl ", 100.0) / 100.0);
  gradient.scale = scale >= 0.01f ? scale : 0.01f;
  gradient.reverse = descriptor_bool(effect, "Rvrs", false);
  gradient.dither = descriptor_bool(effect, "Dthr", false);
  gradient.interpolation =
      enum_value(kGradientInterpolations,
                 descriptor_enum(effect, "gs99",
                                 descriptor_enum(effect, "gradientsInterpolationMethod", "Gcls")));
  if (converter.linear_light && gradient.interpolation == 0) {
    gradient.interpolation = 3;
  }
  // A 32-bit file's linear method interpolates the linear-light values without smoothing, as
  // the classic method over them does at smoothness 0, which it is held as.
  if (converter.linear_light && gradient.interpolation == 2) {
    gradient.interpolation = 3;
    gradient.smoothness = 0;
  }
  // In a file whose layers blend in linear light, the linear method is how this engine writes
  // its classic gradients over linear light (the nearest method an 8-bit file has).
  if (converter.linear_light_gradients && gradient.interpolation == 2) {
    gradient.interpolation = 3;
  }
  gradient.align = descriptor_bool(effect, "Algn", true);
  if (const DescriptorObject* offset = descriptor_object(effect, "Ofst")) {
    gradient.offset_x = static_cast<float>(descriptor_number(*offset, "Hrzn", 0.0));
    gradient.offset_y = static_cast<float>(descriptor_number(*offset, "Vrtc", 0.0));
  }
  gradient.style = enum_value(kGradientStyles, descriptor_enum(effect, "Type", "Lnr "));
  std::stable_sort(gradient.color_stops.begin(), gradient.color_stops.end(),
                   [](const auto& a, const auto& b) { return a.location < b.location; });
  std::stable_sort(gradient.alpha_stops.begin(), gradient.alpha_stops.end(),
                   [](const auto& a, const auto& b) { return a.location < b.location; });
  return gradient;
}

}  // namespace kestro::psd
