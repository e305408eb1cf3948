// Linear light: colour bytes encoded with the sRGB transfer curve taken to the linear-light
// values they stand for, and linear-light values encoded back into bytes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// Built once per process on first use (thread-safe).
struct LinearLightCurve {
  // Linear-light values from kEncodeLow up to 1 fall into buckets by their float bits with
  // the lowest 15 dropped (a sign bit, 8 exponent bits and 8 mantissa bits): buckets of 1/256
  // of their octave, narrower than the gap between any two decision values there, so that
  // each holds at most one.
  static constexpr float kEncodeLow = 1.0f / 8192.0f;  // below decision[1]
  static constexpr std::uint32_t kFirstBucket = 0x39000000u >> 15;  // the bucket of kEncodeLow
  static constexpr std::uint32_t kBuckets = (0x3F800000u >> 15) - kFirstBucket + 1;  // to 1.0

  // linear[k]: the linear-light value byte k encodes, the inverse sRGB curve at k / 255.
  std::array<float, 256> linear;
  // decision[k] for 1 <= k <= 255: the least value that encodes as k or more, the inverse
  // curve at (k - 0.5) / 255, so that every value encodes as its nearest byte in encoded
  // terms. decision[0] is not used; decision[256] is +infinity.
  std::array<float, 257> decision;
  // below[b]: the byte of the least value of bucket b.
  std::array<std::int32_t, kBuckets> below;

  // The byte of a linear-light value: values below decision[1] and not-a-number give 0,
  // values from decision[255] up (above 1 included) give 255; encode(linear[k]) is k. The
  // byte of the value's bucket, one more when the value reaches the next decision value:
  // two loads and no branch, so that pixel loops can vectorise it.
  std::int32_t encode(float value) const {
    const float clamped = value >= kEncodeLow ? std::min(value, 1.0f) : kEncodeLow;
    const std::int32_t k = below[(std::bit_cast<std::uint32_t>(clamped) >> 15) - kFirstBucket];
    return k + (clamped >= decision[static_cast<std::size_t>(k + 1)] ? 1 : 0);
  }
};

const LinearLightCurve& linear_light_curve();

}  // namespace kestro
