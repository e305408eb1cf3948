// Reading the descriptor-based layer-effects blocks ('lfx2', 'lfxs', 'lmfx') into a
// LayerStyle.
#include "psd/layer_styles/layer_style_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/blend_mode_keys.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/layer_styles/detail/effect_fields.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/style_gradient.h"

namespace kestro::psd {
namespace {

// Held to low..high; NaN gives low.
float held(float value, float low, float high) { return value > low ? std::min(value, high) : low; }

// Reads the items an effect's description names from its descriptor. Every key has a
// default; a key of another kind counts as missing.
class EffectFieldReader {
 public:
  EffectFieldReader(const DescriptorObject& effect, const CmykColorConverter& converter)
      : effect_(effect), converter_(converter) {}

  void boolean(std::string_view key, bool& value, bool fallback) const {
    value = descriptor_bool(effect_, key, fallback);
  }
  void constant(std::string_view, bool) const {}
  void constant_percent(std::string_view, double) const {}
  void blend(std::string_view key, BlendMode& mode, const std::array<char, 4>& fallback) const {
    const std::string code = descriptor_enum(effect_, key, std::string(fallback.data(), 4));
    mode = blend_mode_from_descriptor_enum(code, fallback);
  }
  void color(std::string_view key, RgbColor& color, RgbColor fallback, ColorItem) const {
    color = descriptor_rgb_color(effect_, key, converter_, fallback);
  }
  void opacity(std::string_view key, float& fraction, double fallback) const {
    fraction = percent_to_unit(descriptor_number(effect_, key, fallback));
  }
  // Divided in double precision, so that a fraction written as percent reads back as the
  // same float.
  void percent(std::string_view key, float& fraction, double fallback, float low,
               float high) const {
    fraction =
        held(static_cast<float>(descriptor_number(effect_, key, fallback) / 100.0), low, high);
  }
  void percent_number(std::string_view key, float& value, double fallback, float low,
                      float high) const {
    value = held(number(key, fallback), low, high);
  }
  void pixels(std::string_view key, float& value, double fallback, float low, float high) const {
    value = held(number(key, fallback), low, high);
  }
  void angle(std::string_view key, float& degrees, double fallback) const {
    degrees = number(key, fallback);
  }
  template <typename Value, std::size_t N>
  void choice(std::string_view key, std::string_view, Value& value,
              const EnumCode<Value> (&codes)[N]) const {
    value = enum_value(codes, descriptor_enum(effect_, key, std::string(codes[0].code)));
  }
  void contour(std::string_view key, StyleContour& contour) const {
    if (const DescriptorObject* object = descriptor_object(effect_, key)) {
      contour = parse_shape_contour(*object);
    }
  }
  // "Nm  " and "Idnt" of the reference, each empty unless it is text.
  void pattern(std::string& name, std::string& id) const {
    const DescriptorObject* reference = descriptor_object(effect_, "Ptrn");
    if (reference == nullptr) {
      return;
    }
    const DescriptorValue* name_value = descriptor_value(*reference, "Nm  ");
    name = name_value != nullptr && name_value->kind == kDescriptorText ? name_value->text : "";
    const DescriptorValue* id_value = descriptor_value(*reference, "Idnt");
    id = id_value != nullptr && id_value->kind == kDescriptorText ? id_value->text : "";
  }
  void point(std::string_view key, float& x, float& y) const {
    if (const DescriptorObject* point = descriptor_object(effect_, key)) {
      x = static_cast<float>(descriptor_number(*point, "Hrzn", 0.0));
      y = static_cast<float>(descriptor_number(*point, "Vrtc", 0.0));
    }
  }
  template <typename Fields>
  void when(bool, Fields fields) const {
    fields();
  }

  // The satin keeps only whether its contour shapes it: anti-aliased, or a contour object
  // with no points or one that is not linear.
  void satin_contour(bool& shaped) const {
    const bool anti_aliased = descriptor_bool(effect_, "AntA", false);
    if (const DescriptorObject* mapping = descriptor_object(effect_, "MpgS")) {
      const StyleContour contour = parse_shape_contour(*mapping);
      shaped = anti_aliased || contour.points.empty() || !contour_is_linear(contour);
    } else {
      shaped = anti_aliased;
    }
  }
  // "PntT": "GrFl" a gradient, "Ptrn" a pattern, anything else a colour.
  void stroke_paint(bool& gradient, bool& pattern) const {
    const std::string paint = descriptor_enum(effect_, "PntT", "SClr");
    gradient = paint == "GrFl";
    pattern = paint == "Ptrn";
  }
  // The nested "Grad" and the placement keys beside it, whichever item set wrote them.
  void gradient(LayerStyleGradient& gradient, GradientItems) const {
    gradient = parse_layer_style_gradient(effect_, converter_);
  }

 private:
  float number(std::string_view key, double fallback) const {
    return static_cast<float>(descriptor_number(effect_, key, fallback));
  }

  const DescriptorObject& effect_;
  const CmykColorConverter& converter_;
};

// Every effect of every kind: first the single keys of a kind, then the object items of its
// list in list order.
LayerStyle build_style(const DescriptorObject& descriptor, const CmykColorConverter& converter) {
  LayerStyle style;
  style.enabled = descriptor_bool(descriptor, "masterFXSwitch", true);
  for_each_effect_kind([&](const auto& kind) {
    auto& records = style.*kind.records;
    const auto read = [&](const DescriptorObject& effect) {
      if (kind.keeps_disabled || descriptor_bool(effect, "enab", false)) {
        typename std::decay_t<decltype(kind)>::Record record;
        EffectFieldReader fields(effect, converter);
        kind.fields(fields, record);
        records.push_back(std::move(record));
      }
    };
    for (const std::string_view key : {kind.key, kind.other_key}) {
      const DescriptorObject* effect = key.empty() ? nullptr : descriptor_object(descriptor, key);
      if (effect != nullptr) {
        read(*effect);
      }
    }
    for (const DescriptorObject* effect : descriptor_list_objects(descriptor, kind.list_key)) {
      read(*effect);
    }
  });
  return style;
}

}  // namespace

LayerStyle layer_style_from_lefx_descriptor(const DescriptorObject& descriptor,
                                            const CmykToRgbTransform* cmyk) {
  try {
    return build_style(descriptor, CmykColorConverter{cmyk, nullptr});
  } catch (const std::exception&) {
    return LayerStyle{};
  }
}

LayerStyle parse_lfx2_layer_style(std::span<const std::uint8_t> payload,
                                  const CmykColorConverter& converter) {
  try {
    BigEndianReader reader(payload);
    reader.read_u32();  // object-effects version, any value
    if (reader.read_u32() != 16) {
      return LayerStyle{};
    }
    const DescriptorObject descriptor = read_descriptor(reader);
    return layer_style_from_lefx_descriptor(descriptor, converter.cmyk);
  } catch (const std::exception&) {
    return LayerStyle{};
  }
}

}  // namespace kestro::psd
