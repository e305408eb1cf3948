// The row kernel of the two base targets: a row of source pixels composited over a row of
// colour bytes and alphas, chunk by chunk in separate planes so that the compiler can
// vectorise the arithmetic. Every pixel gets exactly the single-precision operations of
// composite_blended_rgb, so rows and single pixels give the same bytes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "compositor/channel_blend.h"

namespace kestro::render_detail {

// clamp_byte as selects, a truncation and a comparison, which vectorise: the value is
// limited to 0..254.5 (not-a-number gives 0), and below 2^23 the fraction v - trunc(v) is
// exact, so comparing it with one half rounds halves away from zero as clamp_byte does.
inline std::int32_t clamp_byte_flat(float v) {
  float limited = v > 0.0f ? v : 0.0f;
  limited = limited < 254.5f ? limited : 254.5f;
  const auto whole = static_cast<std::int32_t>(limited);
  return whole + static_cast<std::int32_t>(limited - static_cast<float>(whole) >= 0.5f);
}

// x / 255 in integers for 0 <= x <= 255 x 255, with shifts, which vectorise.
inline std::int32_t divide_by_255(std::int32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// `written` where `write` is 1, else `kept`, without a branch.
inline std::int32_t select_written(std::int32_t write, std::int32_t written, std::int32_t kept) {
  const std::int32_t mask = -write;
  return (written & mask) | (kept & ~mask);
}

// clamp_unit for values that are not not-a-number, as selects that vectorise.
inline float clamp_unit_flat(float v) {
  const float positive = v > 0.0f ? v : 0.0f;
  return positive < 1.0f ? positive : 1.0f;
}

// How the destination's alpha moves: the canvas and an isolated target outside clip mode
// composite over their alpha; an isolated target in clip mode composites as if opaque and
// moves the alpha toward the recorded base coverage; one recording its base raises the
// base coverage to each source alpha first.
enum class RowAlphaRule : std::uint8_t { over, record_base, clip_to_base };

constexpr int kRowChunk = 64;

// The row kernel is compiled twice on x86-64 with GCC, for the baseline and for AVX2
// (without FMA, so every operation rounds as in the baseline and the bytes are the same),
// and the processor picks one when the program loads. Other compilers, and builds under
// ThreadSanitizer (whose runtime is not ready when the pick runs), build the baseline.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define KESTRO_ROW_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KESTRO_ROW_KERNEL_CLONES
#endif

// Byte c of a pixel read from memory as one 32-bit word.
inline std::uint32_t pixel_byte(std::uint32_t word, int c) {
  if constexpr (std::endian::native == std::endian::little) {
    return (word >> (8 * c)) & 0xffu;
  } else {
    return (word >> (24 - 8 * c)) & 0xffu;
  }
}

// Composites `count` pixels of `Channels` bytes (3, or 4 with alpha). `d` and `alpha` are
// the destination row (3 bytes per pixel, one float); `base` the clip-base coverage row
// (null for RowAlphaRule::over); `weights`, when not null, a last factor of each source
// alpha (the masks of a group-mask wrapper). The chunk is taken apart into planes so that
// every arithmetic loop vectorises; only the blend tables are read pixel by pixel.
template <ChannelBlendKind Kind, RowAlphaRule Rule, int Channels>
KESTRO_ROW_KERNEL_CLONES void composite_row_chunks(std::uint8_t* d, float* alpha, float* base, const std::uint8_t* src,
                          const float* coverage, const float* weights, int count, float opacity,
                          const ChannelBlend& blend) {
  float t[kRowChunk];
  std::int32_t si[4][kRowChunk];
  std::int32_t di[3][kRowChunk];
  float sc[3][kRowChunk];
  float dc[3][kRowChunk];
  float mc[3][kRowChunk];
  float b[kRowChunk];
  float g[kRowChunk];
  float a[kRowChunk];
  float beta[kRowChunk];
  float keep[kRowChunk];
  float fresh[kRowChunk];
  float alpha_out[kRowChunk];
  float next_alpha[kRowChunk];
  std::int32_t write[kRowChunk];  // 1 for the pixels that are written
  for (int first = 0; first < count; first += kRowChunk) {
    const int n = std::min(kRowChunk, count - first);
    const std::uint8_t* s = src + static_cast<std::size_t>(first) * Channels;
    std::uint8_t* dd = d + static_cast<std::size_t>(first) * 3;

    if constexpr (Channels == 4) {
      // Whole pixels as 32-bit words: shifts and masks, which vectorise.
      for (int k = 0; k < n; ++k) {
        std::uint32_t word;
        std::memcpy(&word, s + k * 4, 4);
        for (int c = 0; c < 4; ++c) si[c][k] = static_cast<std::int32_t>(pixel_byte(word, c));
      }
    } else {
      for (int k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c) si[c][k] = s[k * 3 + c];
      }
    }
    for (int k = 0; k < n; ++k) {
      for (int c = 0; c < 3; ++c) di[c][k] = dd[k * 3 + c];
    }
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < n; ++k) {
        sc[c][k] = static_cast<float>(si[c][k]);
        dc[c][k] = static_cast<float>(di[c][k]);
      }
    }
    // Source alpha t = alpha / 255 x coverage x opacity (x weight), in that order.
    if constexpr (Channels >= 4) {
      for (int k = 0; k < n; ++k) t[k] = static_cast<float>(si[3][k]) / 255.0f;
    } else {
      for (int k = 0; k < n; ++k) t[k] = 1.0f;
    }
    if (coverage != nullptr) {
      for (int k = 0; k < n; ++k) t[k] = t[k] * coverage[first + k];
    }
    for (int k = 0; k < n; ++k) t[k] = t[k] * opacity;
    if (weights != nullptr) {
      for (int k = 0; k < n; ++k) t[k] = t[k] * weights[first + k];
    }
    for (int k = 0; k < n; ++k) b[k] = alpha[first + k];

    if constexpr (Kind == ChannelBlendKind::table) {
      // Multiply and screen, the commonest modes, are computed with their integer formulas
      // (which vectorise) instead of read from their tables; the other modes are looked up.
      if (blend.mode() == BlendMode::multiply) {
        for (int c = 0; c < 3; ++c) {
          for (int k = 0; k < n; ++k) {
            mc[c][k] = static_cast<float>(divide_by_255(si[c][k] * di[c][k]));
          }
        }
      } else if (blend.mode() == BlendMode::screen) {
        for (int c = 0; c < 3; ++c) {
          for (int k = 0; k < n; ++k) {
            mc[c][k] = static_cast<float>(255 - divide_by_255((255 - si[c][k]) * (255 - di[c][k])));
          }
        }
      } else {
        const ChannelBlendTable& table = blend.table();
        for (int c = 0; c < 3; ++c) {
          for (int k = 0; k < n; ++k) {
            mc[c][k] =
                static_cast<float>(table[static_cast<std::size_t>(si[c][k] << 8 | di[c][k])]);
          }
        }
      }
    } else if constexpr (Kind == ChannelBlendKind::whole_rgb) {
      for (int k = 0; k < n; ++k) {
        if (!(t[k] > 0.0f)) {
          mc[0][k] = mc[1][k] = mc[2][k] = 0.0f;
          continue;
        }
        const Rgb8 m = blend_rgb({s[k * Channels], s[k * Channels + 1], s[k * Channels + 2]},
                                 {dd[k * 3], dd[k * 3 + 1], dd[k * 3 + 2]}, blend.mode());
        for (int c = 0; c < 3; ++c) mc[c][k] = static_cast<float>(m[c]);
      }
    }

    for (int k = 0; k < n; ++k) write[k] = t[k] > 0.0f ? 1 : 0;
    if constexpr (Rule == RowAlphaRule::record_base) {
      for (int k = 0; k < n; ++k) {
        const float raised = std::max(base[first + k], clamp_unit_flat(t[k]));
        base[first + k] = write[k] != 0 ? raised : base[first + k];
      }
    }
    if constexpr (Rule == RowAlphaRule::clip_to_base) {
      for (int k = 0; k < n; ++k) {
        g[k] = base[first + k];
        write[k] = g[k] > 0.0f ? write[k] : 0;
      }
    }

    // Lanes that are not written compute too; their results are dropped below.
    for (int k = 0; k < n; ++k) {
      const float ak = clamp_unit_flat(t[k]);
      const float bk = Rule == RowAlphaRule::clip_to_base ? 1.0f : clamp_unit_flat(b[k]);
      a[k] = ak;
      beta[k] = bk;
      keep[k] = 1.0f - ak;
      fresh[k] = 1.0f - bk;
      alpha_out[k] = bk * keep[k] + ak;
    }
    // Over an opaque destination (1 - a) + a is exactly 1 for every a, so the division by
    // the result's alpha changes nothing there and a chunk made only of such pixels skips
    // it.
    std::int32_t translucent = 0;
    for (int k = 0; k < n; ++k) translucent |= alpha_out[k] != 1.0f ? 1 : 0;
    for (int c = 0; c < 3; ++c) {
      const float* __restrict sv = sc[c];
      const float* __restrict mv = Kind == ChannelBlendKind::source ? sc[c] : mc[c];
      const float* __restrict dv = dc[c];
      if (translucent != 0) {
        for (int k = 0; k < n; ++k) {
          const float v =
              (dv[k] * beta[k] * keep[k] + (sv[k] * a[k] * fresh[k] + mv[k] * a[k] * beta[k])) /
              alpha_out[k];
          di[c][k] = select_written(write[k], clamp_byte_flat(v), di[c][k]);
        }
      } else {
        for (int k = 0; k < n; ++k) {
          const float v =
              dv[k] * beta[k] * keep[k] + (sv[k] * a[k] * fresh[k] + mv[k] * a[k] * beta[k]);
          di[c][k] = select_written(write[k], clamp_byte_flat(v), di[c][k]);
        }
      }
    }
    if constexpr (Rule == RowAlphaRule::clip_to_base) {
      for (int k = 0; k < n; ++k) {
        const float gk = g[k] > 0.0f ? g[k] : 1.0f;
        next_alpha[k] = std::max(b[k], gk * (keep[k] * (std::min(gk, b[k]) / gk) + a[k]));
      }
    } else {
      for (int k = 0; k < n; ++k) next_alpha[k] = keep[k] * b[k] + a[k];
    }
    for (int k = 0; k < n; ++k) alpha[first + k] = write[k] != 0 ? next_alpha[k] : b[k];
    for (int k = 0; k < n; ++k) {
      for (int c = 0; c < 3; ++c) dd[k * 3 + c] = static_cast<std::uint8_t>(di[c][k]);
    }
  }
}

// Runs the kernel for a row of 3- or 4-channel pixels; `stride` bytes apart otherwise
// (channels 5 and more are read as their first four).
template <ChannelBlendKind Kind, RowAlphaRule Rule>
void composite_row(std::uint8_t* d, float* alpha, float* base, const std::uint8_t* src,
                   const float* coverage, const float* weights, int count, unsigned short channels,
                   float opacity, const ChannelBlend& blend) {
  if (channels == 3) {
    composite_row_chunks<Kind, Rule, 3>(d, alpha, base, src, coverage, weights, count, opacity,
                                        blend);
  } else if (channels == 4) {
    composite_row_chunks<Kind, Rule, 4>(d, alpha, base, src, coverage, weights, count, opacity,
                                        blend);
  } else {
    // Wider pixels are rare: one pixel at a time through a 4-byte copy.
    for (int k = 0; k < count; ++k) {
      const std::uint8_t* p = src + static_cast<std::size_t>(k) * channels;
      const std::uint8_t pixel[4] = {p[0], p[1], p[2], p[3]};
      composite_row_chunks<Kind, Rule, 4>(
          d + static_cast<std::size_t>(k) * 3, alpha + k, base == nullptr ? nullptr : base + k,
          pixel, coverage == nullptr ? nullptr : coverage + k,
          weights == nullptr ? nullptr : weights + k, 1, opacity, blend);
    }
  }
}

}  // namespace kestro::render_detail
