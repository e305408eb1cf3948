// The table of PSD blend-mode keys, legacy codes and descriptor names.
#include "psd/codec/blend_mode_keys.h"

#include <cstddef>

namespace kestro::psd {

namespace {

// Translates between BlendMode values and the spellings PSD data uses for them, all through one
// constant table. A row's position is its enum value: writing a key indexes the table by the mode,
// while reading scans it and casts the matching row's index back to a mode. A change to the
// enumeration's order therefore needs the same change in the rows. Unknown input ends as normal
// or, for descriptor names, first goes through a fallback key.
struct BlendModeNames {
  std::string_view layer_key;
  std::string_view also_read;  // a legacy effect code, or empty
  std::string_view descriptor;
};

// Indexed by the BlendMode value.
constexpr std::array<BlendModeNames, 28> kBlendModes = {{
    {"pass", "", "passThrough"},
    {"norm", "Nrml", "normal"},
    {"mul ", "Mltp", "multiply"},
    {"scrn", "Scrn", "screen"},
    {"over", "Ovrl", "overlay"},
    {"dark", "Drkn", "darken"},
    {"lite", "Lghn", "lighten"},
    {"div ", "CDdg", "colorDodge"},
    {"idiv", "CBrn", "colorBurn"},
    {"hLit", "HrdL", "hardLight"},
    {"sLit", "SftL", "softLight"},
    {"diff", "Dfrn", "difference"},
    {"lbrn", "", "linearBurn"},
    {"pLit", "", "pinLight"},
    {"sat ", "Strt", "saturation"},
    {"lum ", "Lmns", "luminosity"},
    {"smud", "Xclu", "exclusion"},
    {"hue ", "H   ", "hue"},
    {"colr", "Clr ", "color"},
    {"lddg", "", "linearDodge"},
    {"fsub", "", "blendSubtraction"},
    {"fdiv", "", "blendDivide"},
    {"vLit", "", "vividLight"},
    {"lLit", "", "linearLight"},
    {"hMix", "", "hardMix"},
    {"dkCl", "", "darkerColor"},
    {"lgCl", "", "lighterColor"},
    {"diss", "Dslv", "dissolve"},
}};

// Reads four characters unconditionally, so the text must have at least that many; the callers
// pass table keys, a literal or a name whose length they have tested.
std::array<char, 4> to_key(std::string_view text) { return {text[0], text[1], text[2], text[3]}; }

}  // namespace

std::array<char, 4> blend_mode_key(BlendMode mode) {
  const auto index = static_cast<std::size_t>(mode);
  if (index >= kBlendModes.size()) {
    return to_key("norm");
  }
  return to_key(kBlendModes[index].layer_key);
}

std::string_view blend_mode_descriptor_code(BlendMode mode) {
  const auto index = static_cast<std::size_t>(mode);
  return index < kBlendModes.size() ? kBlendModes[index].also_read : std::string_view();
}

BlendMode blend_mode_from_key(const std::array<char, 4>& key) {
  const std::string_view text(key.data(), key.size());
  for (std::size_t i = 0; i < kBlendModes.size(); ++i) {
    // Trailing spaces count: "mul " matches but "mul" followed by NUL does not. An empty also_read
    // can never equal four characters, so such rows match by layer key only.
    if (kBlendModes[i].layer_key == text || kBlendModes[i].also_read == text) {
      return static_cast<BlendMode>(i);
    }
  }
  return BlendMode::normal;
}

BlendMode blend_mode_from_descriptor_enum(std::string_view name,
                                          const std::array<char, 4>& fallback_key) {
  // No descriptor in the table is 4 characters long, so this early return hides none of them.
  // "Mltp" is settled here as multiply, whereas "hue" has three characters and goes on to the
  // scan. An unknown 4-character name gives normal without consulting fallback_key.
  if (name.size() == 4) {
    return blend_mode_from_key(to_key(name));
  }
  for (std::size_t i = 0; i < kBlendModes.size(); ++i) {
    if (kBlendModes[i].descriptor == name) {
      return static_cast<BlendMode>(i);
    }
  }
  return blend_mode_from_key(fallback_key);
}

}  // namespace kestro::psd
