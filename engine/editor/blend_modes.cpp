// The blend-mode name table.
#include "editor/blend_modes.h"

#include "editor/editor_failure.h"

namespace kestro {

const BlendModeTable& blend_modes() {
  // Initialized on the first call, which C++ makes safe between threads, and never changed
  // afterwards, so references to its names stay valid. "normal" must stay first, since
  // blend_mode_name falls back to the front entry.
  static const BlendModeTable table = {
      {"normal", BlendMode::normal},
      {"multiply", BlendMode::multiply},
      {"screen", BlendMode::screen},
      {"overlay", BlendMode::overlay},
      {"darken", BlendMode::darken},
      {"lighten", BlendMode::lighten},
      {"colorDodge", BlendMode::colorDodge},
      {"colorBurn", BlendMode::colorBurn},
      {"hardLight", BlendMode::hardLight},
      {"softLight", BlendMode::softLight},
      {"difference", BlendMode::difference},
      {"exclusion", BlendMode::exclusion},
      {"hue", BlendMode::hue},
      {"saturation", BlendMode::saturation},
      {"color", BlendMode::color},
      {"luminosity", BlendMode::luminosity},
      {"linearBurn", BlendMode::linearBurn},
      {"linearDodge", BlendMode::linearDodge},
      {"subtract", BlendMode::subtract},
      {"divide", BlendMode::divide},
      {"passThrough", BlendMode::passThrough},
      {"vividLight", BlendMode::vividLight},
      {"linearLight", BlendMode::linearLight},
      {"pinLight", BlendMode::pinLight},
      {"hardMix", BlendMode::hardMix},
      {"darkerColor", BlendMode::darkerColor},
      {"lighterColor", BlendMode::lighterColor},
      {"dissolve", BlendMode::dissolve},
  };
  return table;
}

BlendMode blend(const std::string& name) {
  for (const auto& [entry, mode] : blend_modes()) {
    if (entry == name) return mode;
  }
  // Reached when no name matches exactly, as for "Multiply" or an empty name. There is no return
  // after it because fail() leaves by throwing.
  fail("暂不支持该混合模式。");
}

const std::string& blend_mode_name(BlendMode mode) {
  // Bound by reference because the name itself is returned by reference; a copied entry would
  // leave the caller with a dangling string.
  for (const auto& entry : blend_modes()) {
    if (entry.second == mode) return entry.first;
  }
  return blend_modes().front().first;
}

}  // namespace kestro
