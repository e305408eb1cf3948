// The source-over mix of a blended colour, shared by the compositing of encoded bytes and of
// linear-light values.
#pragma once

#include "color/clamp.h"

namespace kestro {

// The weights of source over backdrop: the two alphas clamped to 0..1 and the alpha of the
// result, beta (1 - a) + a.
struct SourceOverWeights {
  float a = 0.0f;
  float beta = 0.0f;
  float alpha_out = 0.0f;
};

inline SourceOverWeights source_over_weights(float source_alpha, float backdrop_alpha) {
  const float a = clamp_unit(source_alpha);
  const float beta = clamp_unit(backdrop_alpha);
  return {a, beta, beta * (1.0f - a) + a};
}

// One channel of the result before encoding: the backdrop b where only it shows, the source s
// where only it shows and the blend result where both show, divided by the result's alpha
// (which the caller has found above 0).
inline float source_over_channel(const SourceOverWeights& w, float s, float b, float blended) {
  return (b * w.beta * (1.0f - w.a) + (s * w.a * (1.0f - w.beta) + blended * w.a * w.beta)) /
         w.alpha_out;
}

}  // namespace kestro
