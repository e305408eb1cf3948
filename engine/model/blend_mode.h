// The 28 blend modes; the values are stored in documents and named in the command protocol.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

enum class BlendMode : std::int32_t {
  passThrough = 0,
  normal = 1,
  multiply = 2,
  screen = 3,
  overlay = 4,
  darken = 5,
  lighten = 6,
  colorDodge = 7,
  colorBurn = 8,
  hardLight = 9,
  softLight = 10,
  difference = 11,
  linearBurn = 12,
  pinLight = 13,
  saturation = 14,
  luminosity = 15,
  exclusion = 16,
  hue = 17,
  color = 18,
  linearDodge = 19,
  subtract = 20,
  divide = 21,
  vividLight = 22,
  linearLight = 23,
  hardMix = 24,
  darkerColor = 25,
  lighterColor = 26,
  dissolve = 27,
};

}  // namespace kestro
