// Linear light: colour bytes encoded with the sRGB transfer curve taken to the linear-light
// values they stand for, and linear-light values encoded back into bytes.
#pragma once

#include <array>
#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// Built once per process on first use (thread-safe).
struct LinearLightCurve {
  // linear[k]: the linear-light value byte k encodes, the inverse sRGB curve at k / 255.
  std::array<float, 256> linear;
  // decision[k] for k >= 1: the least value that encodes as k or more, the inverse curve at
  // (k - 0.5) / 255, so that every value encodes as its nearest byte in encoded terms.
  // decision[0] is not used.
  std::array<float, 256> decision;

  // The byte of a linear-light value: values below decision[1] and not-a-number give 0,
  // values from decision[255] up (above 1 included) give 255. encode(linear[k]) is k.
  // Eight comparisons without a branch, so that pixel loops can vectorise it.
  std::int32_t encode(float value) const {
    std::int32_t k = 0;
    for (std::int32_t step = 128; step > 0; step >>= 1) {
      k += value >= decision[static_cast<std::size_t>(k + step)] ? step : 0;
    }
    return k;
  }
};

const LinearLightCurve& linear_light_curve();

}  // namespace kestro
