// Names of the blend modes inside layer-effect descriptors.
#include "psd/layer_styles/layer_style_blend_names.h"

#include <array>
#include <cstddef>

#include "psd/codec/blend_mode_keys.h"

namespace kestro::psd {
namespace {

// Indexed by the BlendMode value.
constexpr std::array<std::string_view, 28> kEffectBlendNames = {
    "normal",      "normal",       "multiply",    "screen",           "overlay",
    "darken",      "lighten",      "colorDodge",  "colorBurn",        "hardLight",
    "softLight",   "difference",   "linearBurn",  "pinLight",         "saturation",
    "luminosity",  "exclusion",    "hue",         "color",            "linearDodge",
    "blendSubtraction", "blendDivide", "vividLight", "linearLight",   "hardMix",
    "darkerColor", "lighterColor", "dissolve",
};

}  // namespace

std::string_view blend_mode_lfx2_string(BlendMode mode) {
  const auto index = static_cast<std::int32_t>(mode);
  // The index stays signed until the negative test is done, so the cast to an unsigned size is
  // exact. With 28 names, 0 to 27 are valid: 7 gives "colorDodge", 28 gives "normal".
  if (index < 0 || static_cast<std::size_t>(index) >= kEffectBlendNames.size()) {
    return "normal";
  }
  return kEffectBlendNames[static_cast<std::size_t>(index)];
}

BlendMode blend_mode_from_lfx2_enum(std::string_view name) {
  // The fallback is a four-character key with no terminator, not a descriptor name such as
  // "normal". The effect reader calls the same lookup with a fallback of its own for each item.
  return blend_mode_from_descriptor_enum(name, {'n', 'o', 'r', 'm'});
}

}  // namespace kestro::psd
