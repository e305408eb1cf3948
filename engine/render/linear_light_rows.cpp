// The base targets' row kernels for documents that blend in linear light.
#include "render/detail/linear_light_rows.h"

#include <algorithm>

#include "color/linear_light.h"

namespace kestro::render_detail {

namespace {

// How a chunk's blend result is obtained.
enum class LinearBlendRoute : std::uint8_t { source, per_channel, whole_colour };

// The kernel of composite_row_linear: the chunk taken apart into planes as the encoded
// kernel does, the alphas worked out by the same rule, the colours taken to linear light
// through the curve's table, blended, mixed and encoded again.
template <RowAlphaRule Rule, int Channels>
KESTRO_ROW_KERNEL_CLONES void composite_linear_chunks(std::uint8_t* d, float* alpha, float* base,
                                                      const std::uint8_t* src,
                                                      const float* coverage, const float* weights,
                                                      int count, float opacity, BlendMode mode) {
  const LinearLightCurve& curve = linear_light_curve();
  const float* linear = curve.linear.data();
  const LinearBlendRoute route = blend_mode_gives_source(mode) ? LinearBlendRoute::source
                                 : blend_mode_is_whole_colour(mode)
                                     ? LinearBlendRoute::whole_colour
                                     : LinearBlendRoute::per_channel;
  float t[kRowChunk];
  std::int32_t si[4][kRowChunk];
  std::int32_t di[3][kRowChunk];
  float sl[3][kRowChunk];
  float dl[3][kRowChunk];
  float ml[3][kRowChunk];
  float mixed[3][kRowChunk];
  RowChunkAlphas al;
  for (int first = 0; first < count; first += kRowChunk) {
    const int n = std::min(kRowChunk, count - first);
    std::uint8_t* dd = d + static_cast<std::size_t>(first) * 3;
    split_source_chunk<Channels>(src + static_cast<std::size_t>(first) * Channels, si, n);
    split_rgb(dd, di, n);
    source_chunk_alphas<Channels>(si, coverage != nullptr ? coverage + first : nullptr,
                                  weights != nullptr ? weights + first : nullptr, opacity, t, n);
    const std::int32_t translucent = composite_chunk_alphas<Rule>(
        t, alpha + first, Rule == RowAlphaRule::over ? nullptr : base + first, n, al);
    // A source that shows whole mixes to sl (1 - beta) + sl beta, within two units in the last
    // place of sl, which lies far inside the byte's own span of linear values (the decision
    // values around linear[k] are at least 0.2 % of it away): it encodes as the source byte.
    // A chunk whose written pixels all show whole takes their bytes as they are.
    if (route == LinearBlendRoute::source) {
      std::int32_t partial = 0;
      for (int k = 0; k < n; ++k) partial |= al.write[k] != 0 && al.a[k] != 1.0f ? 1 : 0;
      if (partial == 0) {
        for (int k = 0; k < n; ++k) {
          for (int c = 0; c < 3; ++c) di[c][k] = select_written(al.write[k], si[c][k], di[c][k]);
        }
        join_rgb(di, dd, n);
        continue;
      }
    }
    for (int k = 0; k < n; ++k) {
      for (int c = 0; c < 3; ++c) {
        sl[c][k] = linear[si[c][k]];
        dl[c][k] = linear[di[c][k]];
      }
    }
    const float(*m)[kRowChunk] = sl;
    switch (route) {
      case LinearBlendRoute::source:
        break;
      case LinearBlendRoute::per_channel:
        for (int c = 0; c < 3; ++c) {
          for (int k = 0; k < n; ++k) ml[c][k] = blend_linear_channel(sl[c][k], dl[c][k], mode);
        }
        m = ml;
        break;
      case LinearBlendRoute::whole_colour:
        for (int k = 0; k < n; ++k) {
          const LinearRgb blended =
              blend_linear({sl[0][k], sl[1][k], sl[2][k]}, {dl[0][k], dl[1][k], dl[2][k]}, mode);
          for (int c = 0; c < 3; ++c) ml[c][k] = blended[c];
        }
        m = ml;
        break;
    }
    // The mix in one loop, which vectorises; over an opaque destination the divisor is
    // exactly 1, and a chunk of such pixels skips the division. The encoding looks values up
    // one by one in a loop of its own.
    const auto mix = [&]<bool Divide>() __attribute__((always_inline)) {
      for (int k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c) {
          float v = dl[c][k] * al.beta[k] * al.keep[k] +
                    (sl[c][k] * al.a[k] * al.fresh[k] + m[c][k] * al.a[k] * al.beta[k]);
          if constexpr (Divide) v = v / al.alpha_out[k];
          mixed[c][k] = v;
        }
      }
    };
    if (translucent != 0) {
      mix.template operator()<true>();
    } else {
      mix.template operator()<false>();
    }
    for (int k = 0; k < n; ++k) {
      for (int c = 0; c < 3; ++c) {
        di[c][k] = select_written(al.write[k], curve.encode(mixed[c][k]), di[c][k]);
      }
    }
    join_rgb(di, dd, n);
  }
}

template <RowAlphaRule Rule>
void composite_linear_row(std::uint8_t* d, float* alpha, float* base, const std::uint8_t* src,
                          const float* coverage, const float* weights, int count,
                          unsigned short channels, float opacity, BlendMode mode) {
  if (channels == 3) {
    composite_linear_chunks<Rule, 3>(d, alpha, base, src, coverage, weights, count, opacity,
                                     mode);
  } else if (channels == 4) {
    composite_linear_chunks<Rule, 4>(d, alpha, base, src, coverage, weights, count, opacity,
                                     mode);
  } else {
    // Wider pixels are rare: one pixel at a time through a 4-byte copy.
    for (int k = 0; k < count; ++k) {
      const std::uint8_t* p = src + static_cast<std::size_t>(k) * channels;
      const std::uint8_t pixel[4] = {p[0], p[1], p[2], p[3]};
      composite_linear_chunks<Rule, 4>(
          d + static_cast<std::size_t>(k) * 3, alpha + k, base == nullptr ? nullptr : base + k,
          pixel, coverage == nullptr ? nullptr : coverage + k,
          weights == nullptr ? nullptr : weights + k, 1, opacity, mode);
    }
  }
}

}  // namespace

void composite_row_linear(RowAlphaRule rule, std::uint8_t* d, float* alpha, float* base,
                          const std::uint8_t* src, const float* coverage, const float* weights,
                          int count, unsigned short channels, float opacity, BlendMode mode) {
  if (count < 1 || src == nullptr || channels < 3) return;
  switch (rule) {
    case RowAlphaRule::over:
      composite_linear_row<RowAlphaRule::over>(d, alpha, nullptr, src, coverage, weights, count,
                                               channels, opacity, mode);
      return;
    case RowAlphaRule::record_base:
      composite_linear_row<RowAlphaRule::record_base>(d, alpha, base, src, coverage, weights,
                                                      count, channels, opacity, mode);
      return;
    case RowAlphaRule::clip_to_base:
      composite_linear_row<RowAlphaRule::clip_to_base>(d, alpha, base, src, coverage, weights,
                                                       count, channels, opacity, mode);
      return;
  }
}

void fade_row_linear(std::uint8_t* d, float* alpha, const std::uint8_t* s, const float* sa,
                     int count, float t, float u) {
  for (int k = 0; k < count; ++k) {
    std::uint8_t* p = d + static_cast<std::size_t>(k) * 3;
    float a = 0.0f;
    if (fade_pixel_linear(p, alpha[k], s + static_cast<std::size_t>(k) * 3, sa[k], t, u, p, a)) {
      alpha[k] = clamp_unit_flat(a);
    }
  }
}

void mix_row_toward_table_linear(std::uint8_t* d, const float* alpha, const float* amounts,
                                 int count, const AdjustmentLut& lut) {
  for (int k = 0; k < count; ++k) {
    const float a = clamp_unit_flat(amounts[k]);
    if (a > 0.0f && alpha[k] > 0.0f) {
      mix_toward_table_linear(d + static_cast<std::size_t>(k) * 3, lut, a);
    }
  }
}

}  // namespace kestro::render_detail
