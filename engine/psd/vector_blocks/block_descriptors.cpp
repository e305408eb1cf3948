// Descriptor pieces of the vector fill, stroke and origination blocks: block framing, typed
// values, and the solid, gradient and pattern contents of fills.
#include "psd/vector_blocks/detail/block_descriptors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/layer_styles/style_gradient.h"

namespace kestro::psd {

namespace {

// Converts vector fills to and from descriptor objects, and wraps descriptors in the payload
// framing of a block. Reading runs from read_block_descriptor, which yields a descriptor or
// nothing, to parse_fill_content, which builds a fill from a content object; writing runs from
// fill_content_object through the gradient and pattern helpers to descriptor_block_payload. The
// two directions must agree on item keys, units, kind numbers and the defaults behind left-out
// items. unchanged_color_items links them by decoding an earlier descriptor and comparing the
// result with the current fill. No state is kept between calls.
constexpr std::uint32_t kDescriptorVersion = 16;

// Rounded half away from zero into the int32 range; NaN gives 0.
std::int32_t rounded_int32(double value) {
  // NaN is the one value unequal to itself; it has to go first, because std::clamp would pass it
  // on and llround has no defined result for it.
  if (!(value == value)) return 0;
  // Clamping before rounding keeps llround and the cast in range: 3e9 becomes 2147483647. Both
  // bounds are exact as doubles.
  const double clamped = std::clamp(value, -2147483648.0, 2147483647.0);
  return static_cast<std::int32_t>(std::llround(clamped));
}

// A fraction 0..1 times `scale`, rounded; the stored fractions never leave 0..1.
std::int32_t scaled_fraction(float fraction, double scale) {
  // Written as a "greater than zero" test so that NaN lands on 0 together with the negatives. With
  // a scale of 4096, 0.25 gives 1024 and 1.5 gives 4096.
  const double clamped = fraction > 0.0f ? std::min(double(fraction), 1.0) : 0.0;
  return static_cast<std::int32_t>(std::lround(clamped * scale));
}

// Takes values that are percentages already and does not scale them, so 10 is stored as 10
// percent.
DescriptorObject point_percent_object(double x, double y) {
  DescriptorObject point = object_of_class("Pnt ");
  point.set("Hrzn", descriptor_unit_value("#Prc", x));
  point.set("Vrtc", descriptor_unit_value("#Prc", y));
  return point;
}

// The stop's own colour is written for every kind, also for kinds 1 and 2; a kind other than those
// two goes out as "UsrS". A stop at 0.5 with midpoint 0.5 gets location 2048 and midpoint 50.
DescriptorObject color_stop_object(const GradientColorStop& stop) {
  DescriptorObject object = object_of_class("Clrt");
  object.set("Clr ", descriptor_object_value(rgb_color_object(stop.color)));
  object.set("Type", descriptor_enum_value("Clry", stop.kind == 1   ? "FrgC"
                                        : stop.kind == 2 ? "BckC"
                                                         : "UsrS"));
  object.set("Lctn", descriptor_long_value(scaled_fraction(stop.location, 4096.0)));
  object.set("Mdpn", descriptor_long_value(scaled_fraction(stop.midpoint, 100.0)));
  return object;
}

DescriptorObject alpha_stop_object(const GradientAlphaStop& stop) {
  DescriptorObject object = object_of_class("TrnS");
  // Opacity stays a floating-point percentage, 0.5 giving 50.0, without the rounding and clamping
  // that scaled_fraction applies to the two items below.
  object.set("Opct", descriptor_unit_value("#Prc", double(stop.opacity) * 100.0));
  object.set("Lctn", descriptor_long_value(scaled_fraction(stop.location, 4096.0)));
  object.set("Mdpn", descriptor_long_value(scaled_fraction(stop.midpoint, 100.0)));
  return object;
}

// Keeps the four values in array order; each 16-bit value fits the signed 32-bit item without
// loss.
DescriptorValue noise_range(const std::array<std::uint16_t, 4>& values) {
  std::vector<DescriptorValue> items;
  for (const std::uint16_t value : values) items.push_back(descriptor_long_value(value));
  return list_value(std::move(items));
}

// "Grad": a gradient of stops ("CstS"; two opaque alpha stops stand in for none), or a
// noise gradient ("ClNs") with its settings, so that a noise fill keeps what it was read
// with.
DescriptorObject gradient_object(const LayerStyleGradient& gradient) {
  DescriptorObject grad = object_of_class("Grdn");
  grad.class_name = "Gradient";
  grad.set("Nm  ", descriptor_text_value(gradient.name));
  // Type 1 returns early with the noise settings alone, so any colour or alpha stops the gradient
  // also carries are not written. Every other type is written as stops.
  if (gradient.type == 1) {
    const GradientNoiseSettings& noise = gradient.noise;
    grad.set("GrdF", descriptor_enum_value("GrdF", "ClNs"));
    grad.set("ShTr", descriptor_bool_value(noise.transparency));
    grad.set("VctC", descriptor_bool_value(noise.restrict_colors));
    grad.set("ClrS", descriptor_enum_value("ClrS", noise.color_model == 1   ? "HSBC"
                                        : noise.color_model == 2 ? "LABC"
                                                                 : "RGBC"));
    // The item is a signed 32-bit number while the seed is unsigned. A seed above 2147483647 is
    // capped there, since a bare cast would turn 4000000000 negative; all such seeds are therefore
    // stored alike.
    grad.set("RndS", descriptor_long_value(static_cast<std::int32_t>(
                         std::min<std::uint32_t>(noise.seed, 2147483647u))));
    grad.set("Smth", descriptor_long_value(noise.roughness));
    grad.set("Mnm ", noise_range(noise.minimum));
    grad.set("Mxm ", noise_range(noise.maximum));
    return grad;
  }
  grad.set("GrdF", descriptor_enum_value("GrdF", "CstS"));
  grad.set("Intr", descriptor_double_value(gradient.smoothness));
  std::vector<DescriptorValue> colors;
  for (const GradientColorStop& stop : gradient.color_stops) {
    colors.push_back(descriptor_object_value(color_stop_object(stop)));
  }
  grad.set("Clrs", list_value(std::move(colors)));
  std::vector<DescriptorValue> alphas;
  if (gradient.alpha_stops.empty()) {
    alphas.push_back(descriptor_object_value(alpha_stop_object(GradientAlphaStop{0.0f, 1.0f, 0.5f})));
    alphas.push_back(descriptor_object_value(alpha_stop_object(GradientAlphaStop{1.0f, 1.0f, 0.5f})));
  }
  for (const GradientAlphaStop& stop : gradient.alpha_stops) {
    alphas.push_back(descriptor_object_value(alpha_stop_object(stop)));
  }
  grad.set("Trns", list_value(std::move(alphas)));
  return grad;
}

void put_gradient_content(DescriptorObject& content, const VectorFill& fill) {
  // The items here describe how the gradient is laid over the shape; the stops or noise settings
  // go into the nested "Grad" object, set last.
  const LayerStyleGradient& gradient = fill.gradient;
  // A classic gradient over linear light (read from a 32-bit document) goes out as the
  // linear method, the nearest an 8-bit document has.
  const char* method = gradient.interpolation == 1                                   ? "perceptual"
                       : gradient.interpolation == 2 || gradient.interpolation == 3 ? "linear"
                                                                                    : "Gcls";
  content.set("gradientsInterpolationMethod",
              descriptor_enum_value("gradientInterpolationMethodType", method));
  content.set("Angl", descriptor_unit_value("#Ang", gradient.angle));
  if (gradient.reverse) content.set("Rvrs", descriptor_bool_value(true));
  if (gradient.dither) content.set("Dthr", descriptor_bool_value(true));
  content.set("Type", descriptor_enum_value("GrdT", gradient.style == 1   ? "Rdl "
                                         : gradient.style == 2 ? "Angl"
                                         : gradient.style == 3 ? "Rflc"
                                         : gradient.style == 4 ? "Dmnd"
                                                               : "Lnr "));
  if (!gradient.align) content.set("Algn", descriptor_bool_value(false));
  // Left out only at their defaults: the smallest offset still moves the gradient's ends
  // across a pixel edge now and then, so the file keeps whatever the document draws.
  if (gradient.scale != 1.0f) {
    // Scale is held as a fraction and stored as a percentage, 1.5 giving 150, whereas the offsets
    // below are passed on as they are.
    content.set("Scl ", descriptor_unit_value("#Prc", double(gradient.scale) * 100.0));
  }
  // One offset different from zero is enough to write the point, and it then holds both axes.
  if (gradient.offset_x != 0.0f || gradient.offset_y != 0.0f) {
    content.set("Ofst", descriptor_object_value(point_percent_object(gradient.offset_x, gradient.offset_y)));
  }
  // This seed belongs to the fill and is written for every gradient type; it is separate from the
  // "RndS" seed inside a noise gradient.
  content.set("noisePreSeed", descriptor_long_value(fill.noise_seed));
  content.set("Grad", descriptor_object_value(gradient_object(gradient)));
}

// Items within 1e-9 of their default are left out. parse_fill_content fills in the same defaults
// (aligned, phase 0, scale 1, angle 0), so a change to a default must be made in both places.
void put_pattern_content(DescriptorObject& content, const VectorFill& fill) {
  if (!fill.pattern_align) content.set("Algn", descriptor_bool_value(false));
  if (std::fabs(fill.pattern_phase_x) > 1e-9 || std::fabs(fill.pattern_phase_y) > 1e-9) {
    DescriptorObject phase = object_of_class("Pnt ");
    // The phase is stored as plain doubles, not as percentages like a gradient's offset.
    phase.set("Hrzn", descriptor_double_value(fill.pattern_phase_x));
    phase.set("Vrtc", descriptor_double_value(fill.pattern_phase_y));
    content.set("phase", descriptor_object_value(std::move(phase)));
  }
  if (std::fabs(fill.pattern_scale - 1.0) > 1e-9) {
    content.set("Scl ", descriptor_unit_value("#Prc", fill.pattern_scale * 100.0));
  }
  if (std::fabs(fill.pattern_angle) > 1e-9) {
    content.set("Angl", descriptor_unit_value("#Ang", fill.pattern_angle));
  }
  DescriptorObject pattern = object_of_class("Ptrn");
  pattern.set("Nm  ", descriptor_text_value(fill.pattern_name));
  pattern.set("Idnt", descriptor_text_value(fill.pattern_id));
  content.set("Ptrn", descriptor_object_value(std::move(pattern)));
}

// An item of another kind counts as missing, so a malformed name or identifier reads as empty
// instead of failing the whole fill.
std::string text_or_empty(const DescriptorObject& object, std::string_view key) {
  const DescriptorValue* value = descriptor_value(object, key);
  return value != nullptr && value->kind == kDescriptorText ? value->text : std::string();
}

// Picks out the gradients for which gradient_object writes two opaque alpha stops of its own;
// noise gradients, type 1, have no use for stops.
bool custom_without_alpha_stops(const LayerStyleGradient& gradient) {
  return gradient.type != 1 && gradient.alpha_stops.empty();
}

}  // namespace

// Payload: [u32 prefix] u32 16, descriptor, optional padding.
std::optional<DescriptorObject> read_block_descriptor(std::span<const std::uint8_t> payload) {
  // Eight bytes cover both version reads below, which stand outside the try block.
  if (payload.size() < 8) return std::nullopt;
  BigEndianReader in(payload);
  // The second read happens only if the first value is not 16. The descriptor therefore starts at
  // byte 4 without a prefix and at byte 8 with one, and the reader is already in the right place
  // either way.
  if (in.read_u32() != kDescriptorVersion && in.read_u32() != kDescriptorVersion) {
    return std::nullopt;
  }
  try {
    return read_descriptor(in);
  } catch (const std::bad_alloc&) {
    // Running out of memory is passed on rather than reported as an unreadable descriptor. This
    // handler must stay first, because bad_alloc is itself a std::exception.
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A prefix is written whenever one is given, even 0. Zero bytes then fill the payload to a
// multiple of four, counted from its start: 31 bytes become 32.
std::vector<std::uint8_t> descriptor_block_payload(const DescriptorObject& descriptor,
                                                   std::optional<std::uint32_t> prefix) {
  BigEndianWriter out;
  if (prefix) out.write_u32(*prefix);
  out.write_u32(kDescriptorVersion);
  write_descriptor(out, descriptor);
  while (out.bytes().size() % 4 != 0) out.write_u8(0);
  return std::move(out.bytes());
}

DescriptorValue list_value(std::vector<DescriptorValue> items) {
  DescriptorValue v;
  v.kind = kDescriptorList;
  v.list = std::move(items);
  return v;
}

DescriptorObject object_of_class(std::string class_id) {
  DescriptorObject object;
  object.class_id = std::move(class_id);
  return object;
}

DescriptorObject rgb_color_object(RgbColor color) {
  DescriptorObject object = object_of_class("RGBC");
  object.set("Rd  ", descriptor_double_value(color.r));
  object.set("Grn ", descriptor_double_value(color.g));
  object.set("Bl  ", descriptor_double_value(color.b));
  return object;
}

// Gives nothing when the item that defines the fill is absent: the pattern object, the colour
// stops of a gradient that is not noise, or the colour. Other missing items take defaults.
std::optional<VectorFill> parse_fill_content(VectorFillKind kind, const DescriptorObject& content,
                                             const CmykColorConverter& converter) {
  VectorFill fill;
  fill.kind = kind;
  switch (kind) {
    case VectorFillKind::pattern: {
      const DescriptorObject* pattern = descriptor_object(content, "Ptrn");
      if (pattern == nullptr) return std::nullopt;
      fill.pattern_name = text_or_empty(*pattern, "Nm  ");
      fill.pattern_id = text_or_empty(*pattern, "Idnt");
      // The default is in percent like the stored value, so a missing scale becomes 1.0 and a
      // stored 50 becomes 0.5.
      fill.pattern_scale = descriptor_number(content, "Scl ", 100.0) / 100.0;
      fill.pattern_angle = descriptor_number(content, "Angl", 0.0);
      fill.pattern_align = descriptor_bool(content, "Algn", true);
      if (const DescriptorObject* phase = descriptor_object(content, "phase")) {
        fill.pattern_phase_x = descriptor_number(*phase, "Hrzn", 0.0);
        fill.pattern_phase_y = descriptor_number(*phase, "Vrtc", 0.0);
      }
      return fill;
    }
    case VectorFillKind::gradient:
      fill.gradient = parse_layer_style_gradient(content, converter);
      if (fill.gradient.type != 1 && fill.gradient.color_stops.empty()) return std::nullopt;
      fill.noise_seed = rounded_int32(descriptor_number(content, "noisePreSeed", 0.0));
      return fill;
    default:
      // Checked separately because the read below has black as its fallback, which would hide a
      // missing colour.
      if (descriptor_object(content, "Clr ") == nullptr) return std::nullopt;
      fill.color = descriptor_rgb_color(content, "Clr ", converter, RgbColor{0, 0, 0});
      return fill;
  }
}

DescriptorObject fill_content_object(const VectorFill& fill) {
  DescriptorObject content;
  // Kinds 0 and 1 are both written as a solid colour. A number outside 0 to 3 gives an object with
  // no class and no items.
  switch (static_cast<std::uint8_t>(fill.kind)) {
    case 0:
    case 1:
      content.class_id = "solidColorLayer";
      content.set("Clr ", descriptor_object_value(rgb_color_object(fill.color)));
      break;
    case 2:
      content.class_id = "gradientLayer";
      put_gradient_content(content, fill);
      break;
    case 3:
      content.class_id = "patternLayer";
      put_pattern_content(content, fill);
      break;
    default:
      break;
  }
  return content;
}

// Returns the keys whose earlier content still decodes to what the fill holds. The comparison is
// made on decoded values, so an item stored in another form counts as unchanged if the converter
// yields the same colour. Patterns give an empty list.
std::vector<std::string> unchanged_color_items(const VectorFill& fill,
                                               const DescriptorObject& previous,
                                               const CmykColorConverter& converter) {
  switch (static_cast<std::uint8_t>(fill.kind)) {
    case 0:
    case 1:
      // Without the presence test, a descriptor lacking "Clr " would decode to the black fallback
      // and pass as unchanged for a black fill.
      if (descriptor_object(previous, "Clr ") != nullptr &&
          descriptor_rgb_color(previous, "Clr ", converter, RgbColor{0, 0, 0}) == fill.color) {
        return {"Clr "};
      }
      return {};
    case 2: {
      // A gradient of stops without alpha stops is never reported as unchanged, whatever the
      // earlier descriptor holds.
      if (descriptor_object(previous, "Grad") == nullptr ||
          custom_without_alpha_stops(fill.gradient)) {
        return {};
      }
      const LayerStyleGradient read = parse_layer_style_gradient(previous, converter);
      // Only the GradientDefinition part is compared, so a difference elsewhere in the layer style
      // gradient does not stop "Grad" from being reported.
      if (static_cast<const GradientDefinition&>(read) ==
          static_cast<const GradientDefinition&>(fill.gradient)) {
        return {"Grad"};
      }
      return {};
    }
    default:
      return {};
  }
}

// Gives the numbers that fill_content_object switches on, with 0 for an unknown class. Kind 0 does
// not survive a round trip: it is written as "solidColorLayer", which reads back as 1.
std::uint8_t fill_kind_of_class(std::string_view class_id) {
  if (class_id == "solidColorLayer") return 1;
  if (class_id == "gradientLayer") return 2;
  if (class_id == "patternLayer") return 3;
  return 0;
}

}  // namespace kestro::psd
