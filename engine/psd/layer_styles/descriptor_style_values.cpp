// Typed values of effect and fill descriptors: colour objects (read and written), object
// lists, enumerations and percentages.
#include "psd/layer_styles/descriptor_style_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "color/icc_transforms.h"
#include "psd/codec/channel_data.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/layer_styles/detail/style_descriptors.h"

namespace kestro::psd {
namespace {

// Rounds half away from zero and clamps to 0..255; NaN gives 0.
std::uint8_t byte_of(double value) {
  // The negated comparison also catches NaN, which must not reach lround.
  if (!(value > 0.0)) {
    return 0;
  }
  if (value >= 255.0) {
    return 255;
  }
  return static_cast<std::uint8_t>(std::lround(value));
}

// The byte of an ink fraction in PSD's stored convention (255 = no ink).
std::uint8_t stored_ink_byte(double fraction) {
  // Written as a negation so that NaN, like a negative fraction, means no ink.
  if (!(fraction >= 0.0)) {
    return 255;
  }
  // Ink is stored inverted: a fraction of 0.25 gives 255 * 0.75 = 191.25, stored as 191, and
  // anything from 1 up gives 0.
  return byte_of(255.0 * (1.0 - std::min(fraction, 1.0)));
}

}  // namespace

// Hue in degrees (any value, wrapped), saturation and brightness as fractions.
RgbColor rgb_from_hsb(double hue, double saturation, double brightness) {
  // The remainder of an infinite hue is NaN, and converting NaN to the integer sector below would
  // be undefined.
  if (!std::isfinite(hue)) {
    hue = 0.0;
  }
  // NaN is replaced first because std::clamp would hand it through.
  const double s = std::isnan(saturation) ? 0.0 : std::clamp(saturation, 0.0, 1.0);
  const double v = std::isnan(brightness) ? 0.0 : std::clamp(brightness, 0.0, 1.0);
  // The circle is measured in sixths, and fmod keeps the sign: -30 degrees gives -0.5, then 5.5,
  // halfway through the last sector.
  double h = std::fmod(hue / 60.0, 6.0);
  if (h < 0.0) {
    h += 6.0;
  }
  // Adding 6 to a tiny negative remainder can round to exactly 6.0. The limit keeps that in sector
  // 5 with f = 1, which gives the same colour as hue 0.
  const int sector = std::min(static_cast<int>(h), 5);
  const double f = h - sector;
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double t = v * (1.0 - s * (1.0 - f));
  std::array<double, 3> rgb{};
  // In each sector one component is at v, one at p, and the third falls (q) or rises (t). Hue 90
  // at full saturation and brightness has sector 1 and f = 0.5, so {0.5, 1, 0} becomes 128, 255,
  // 0.
  switch (sector) {
    case 0: rgb = {v, t, p}; break;
    case 1: rgb = {q, v, p}; break;
    case 2: rgb = {p, v, t}; break;
    case 3: rgb = {p, q, v}; break;
    case 4: rgb = {t, p, v}; break;
    default: rgb = {v, p, q}; break;
  }
  return RgbColor{byte_of(rgb[0] * 255.0), byte_of(rgb[1] * 255.0), byte_of(rgb[2] * 255.0)};
}

// The fractions count ink, 1 being full. The transform takes bytes in the inverted stored form,
// while the plain formula takes the fractions as they are; mixing the two up would invert the
// colour.
RgbColor rgb_from_ink_fractions(double c, double m, double y, double k,
                                const CmykColorConverter& converter) {
  if (converter.cmyk != nullptr) {
    return converter.cmyk->convert_single(stored_ink_byte(c), stored_ink_byte(m),
                                          stored_ink_byte(y), stored_ink_byte(k));
  }
  return rgb_from_cmyk_ink_fractions(c, m, y, k);
}

namespace {

// Inks are stored as percentages, so 25 becomes 0.25, and an ink the object lacks counts as 0. The
// trailing spaces belong to the four-character keys.
RgbColor cmyk_object_color(const DescriptorObject& color, const CmykColorConverter& converter) {
  return rgb_from_ink_fractions(descriptor_number(color, "Cyn ", 0.0) / 100.0,
                                descriptor_number(color, "Mgnt", 0.0) / 100.0,
                                descriptor_number(color, "Ylw ", 0.0) / 100.0,
                                descriptor_number(color, "Blck", 0.0) / 100.0, converter);
}

RgbColor gray_object_color(const DescriptorObject& color, const CmykColorConverter& converter) {
  // The value counts black, not light, hence the 1 - black below: 40 percent gives 255 * 0.6 =
  // 153.
  const double black = descriptor_number(color, "Gry ", 0.0) / 100.0;
  if (converter.linear_light) {
    const std::uint8_t v =
        srgb_byte_from_linear(static_cast<float>(std::clamp(1.0 - black, 0.0, 1.0)));
    return RgbColor{v, v, v};
  }
  const std::uint8_t v = byte_of(255.0 * std::clamp(1.0 - black, 0.0, 1.0));
  if (converter.gray != nullptr) {
    return converter.gray->convert_single(v);
  }
  return RgbColor{v, v, v};
}

// One Lab converter for the process: it is immutable after creation and converts on any
// thread.
const LabToRgbTransform* lab_transform() {
  // The static is initialised once, even when several threads arrive together. A failed creation
  // is kept as well, so it is not tried again and later Lab colours take the same null path.
  static const std::optional<LabToRgbTransform> transform = LabToRgbTransform::create();
  return transform ? &*transform : nullptr;
}

// A 16-bit Lab component, the value clamped to the encodable range first (NaN gives low).
std::uint16_t lab_component(double value, double low, double high, double scale, double offset) {
  const double clamped = std::isnan(value) ? low : std::clamp(value, low, high);
  // The offset moves the low end to 0 before scaling: an a or b of 0 gives 128 * 257 = 32896, and
  // 127 gives 65535, the top of the range.
  return static_cast<std::uint16_t>(std::lround((clamped + offset) * scale));
}

RgbColor lab_object_color(const DescriptorObject& color) {
  const LabToRgbTransform* transform = lab_transform();
  if (transform == nullptr) {
    // Without a converter the result is a default RgbColor, not the fallback given to
    // descriptor_rgb_color.
    return RgbColor{};
  }
  // Little CMS's 16-bit Lab: L 0..100 over 0..65535, a and b -128..127 as (v + 128) x 257.
  const std::array<std::uint16_t, 3> lab = {
      lab_component(descriptor_number(color, "Lmnc", 0.0), 0.0, 100.0, 655.35, 0.0),
      lab_component(descriptor_number(color, "A   ", 0.0), -128.0, 127.0, 257.0, 128.0),
      lab_component(descriptor_number(color, "B   ", 0.0), -128.0, 127.0, 257.0, 128.0),
  };
  std::array<std::uint8_t, 3> rgb{};
  transform->convert(lab.data(), rgb.data(), 1);
  return RgbColor{rgb[0], rgb[1], rgb[2]};
}

}  // namespace

// The fallback serves only when there is no colour object. An object of an unlisted class is read
// as RGB with absent components as 0, so one without any of the three keys gives black under the
// plain reading.
RgbColor descriptor_rgb_color(const DescriptorObject& descriptor, std::string_view key,
                              const CmykColorConverter& converter, RgbColor fallback) {
  const DescriptorObject* color = descriptor_object(descriptor, key);
  if (color == nullptr) {
    return fallback;
  }
  if (color->class_id == "CMYC") {
    return cmyk_object_color(*color, converter);
  }
  if (color->class_id == "Grsc") {
    return gray_object_color(*color, converter);
  }
  if (color->class_id == "HSBC") {
    return rgb_from_hsb(descriptor_number(*color, "H   ", 0.0),
                     descriptor_number(*color, "Strt", 0.0) / 100.0,
                     descriptor_number(*color, "Brgh", 0.0) / 100.0);
  }
  if (color->class_id == "LbCl") {
    return lab_object_color(*color);
  }
  const double r = descriptor_number(*color, "Rd  ", 0.0);
  const double g = descriptor_number(*color, "Grn ", 0.0);
  const double b = descriptor_number(*color, "Bl  ", 0.0);
  if (converter.linear_light) {
    // Scales 0..255 to 0..1 and encodes before any rounding to a byte, which would lose dark
    // shades. Linear 127.5 is 0.5 and encodes to about 188, not 128.
    const auto encoded = [](double v) {
      return srgb_byte_from_linear(static_cast<float>(v / 255.0));
    };
    return RgbColor{encoded(r), encoded(g), encoded(b)};
  }
  return RgbColor{byte_of(r), byte_of(g), byte_of(b)};
}

std::string descriptor_enum(const DescriptorObject& descriptor, std::string_view key,
                            std::string fallback) {
  const DescriptorValue* value = descriptor_value(descriptor, key);
  if (value == nullptr || value->kind != kDescriptorEnumerated) {
    return fallback;
  }
  // The id is returned as stored, without a check against known values, so callers must expect
  // ones they do not know.
  return value->value_id;
}

float percent_to_unit(double percent) {
  if (!std::isfinite(percent)) {
    return 1.0f;
  }
  // 75 gives 0.75, while -20 and 250 are held to 0 and 1.
  return std::clamp(static_cast<float>(percent / 100.0), 0.0f, 1.0f);
}

// The unit tag says percent, but the numbers are the plain 0..255 components, just as
// descriptor_rgb_color reads them: a full red is written as 255.
void write_rgb_color_units_item(BigEndianWriter& writer, std::string_view key, RgbColor color) {
  write_descriptor_item_header(writer, key, {'O', 'b', 'j', 'c'});
  // The count of 3 must match the items written after the header.
  write_descriptor_object_header(writer, "", "RGBC", 3);
  write_descriptor_unit_float_item(writer, "Rd  ", {'#', 'P', 'r', 'c'}, color.r);
  write_descriptor_unit_float_item(writer, "Grn ", {'#', 'P', 'r', 'c'}, color.g);
  write_descriptor_unit_float_item(writer, "Bl  ", {'#', 'P', 'r', 'c'}, color.b);
}

// The same object with untagged doubles; the scale is 0..255 here too, so both forms read back to
// the same colour.
void write_rgb_color_doubles_item(BigEndianWriter& writer, std::string_view key, RgbColor color) {
  write_descriptor_item_header(writer, key, {'O', 'b', 'j', 'c'});
  write_descriptor_object_header(writer, "", "RGBC", 3);
  write_descriptor_double_item(writer, "Rd  ", color.r);
  write_descriptor_double_item(writer, "Grn ", color.g);
  write_descriptor_double_item(writer, "Bl  ", color.b);
}

// The pointers refer to objects owned by the descriptor. They must not outlive it or be used after
// its list has been changed.
std::vector<const DescriptorObject*> descriptor_list_objects(const DescriptorObject& descriptor,
                                                             std::string_view key) {
  std::vector<const DescriptorObject*> objects;
  const DescriptorValue* list = descriptor_value(descriptor, key);
  if (list == nullptr || list->kind != kDescriptorList) {
    return objects;
  }
  for (const DescriptorValue& item : list->list) {
    // An item may carry the object kind and still hold no object, so the pointer is tested too;
    // callers can follow each result without a null check.
    if (item.kind == kDescriptorObject && item.object) {
      objects.push_back(item.object.get());
    }
  }
  return objects;
}

}  // namespace kestro::psd
