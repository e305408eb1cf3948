// The engine's colour values: RgbColor (three bytes) and EditColor (with alpha).
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

struct RgbColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// A painting colour; alpha 255 is opaque.
struct EditColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  friend bool operator==(const EditColor&, const EditColor&) = default;
};

}  // namespace kestro
