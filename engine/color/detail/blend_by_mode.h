// How a blend mode treats a colour, whatever the colour's channels are (bytes, linear-light
// values): shared by the blends of encoded bytes and of linear-light values.
#pragma once

#include "model/blend_mode.h"

namespace kestro {

// The blend result of `mode`: darker and lighter colour pick the colour of lower or higher
// luma (the backdrop when equal); hue, saturation, color and luminosity blend the whole
// colour with non_separable(source, backdrop, mode); every other mode blends channel by
// channel with channel(s, b, mode).
template <typename Color, typename Luma, typename NonSeparable, typename Channel>
Color blend_by_mode(const Color& source, const Color& backdrop, BlendMode mode, const Luma& luma,
                    const NonSeparable& non_separable, const Channel& channel) {
  switch (mode) {
    case BlendMode::darkerColor:
      return luma(source) < luma(backdrop) ? source : backdrop;
    case BlendMode::lighterColor:
      return luma(source) > luma(backdrop) ? source : backdrop;
    case BlendMode::hue:
    case BlendMode::saturation:
    case BlendMode::color:
    case BlendMode::luminosity:
      return non_separable(source, backdrop, mode);
    default:
      return {channel(source[0], backdrop[0], mode), channel(source[1], backdrop[1], mode),
              channel(source[2], backdrop[2], mode)};
  }
}

}  // namespace kestro
