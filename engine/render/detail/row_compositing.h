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

#include "render/channel_blend.h"
#include "render/detail/kernel_clones.h"

namespace kestro::render_detail {

// clamp_byte in a form that vectorises: a minimum, an addition, a truncation and a select.
// For 0.5 <= v < 255 the sum v + 0.5 is either exact or rounds without crossing an
// integer, so its truncation is v rounded with halves away from zero; below 0.5 (and for
// not-a-number) the byte is 0, from 254.5 up it is 255.
inline std::int32_t clamp_byte_flat(float v) {
  const float limited = v < 255.0f ? v : 255.0f;
  const auto rounded = static_cast<std::int32_t>(limited + 0.5f);
  return v >= 0.5f ? rounded : 0;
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
// composite over their alpha; an isolated target in clip mode composites over its alpha
// taken as a share of the recorded base coverage and moves the alpha toward that
// coverage; one recording its base raises the base coverage to each source alpha first.
enum class RowAlphaRule : std::uint8_t { over, record_base, clip_to_base };

constexpr int kRowChunk = 64;

// The colour bytes of `n` pixels (3 bytes each) taken apart into three planes, and put
// back together; both vectorise.
inline void split_rgb(const std::uint8_t* rgb, std::int32_t (*planes)[kRowChunk], int n) {
  for (int k = 0; k < n; ++k) {
    for (int c = 0; c < 3; ++c) planes[c][k] = rgb[k * 3 + c];
  }
}
inline void join_rgb(const std::int32_t (*planes)[kRowChunk], std::uint8_t* rgb, int n) {
  for (int k = 0; k < n; ++k) {
    for (int c = 0; c < 3; ++c) rgb[k * 3 + c] = static_cast<std::uint8_t>(planes[c][k]);
  }
}

// A chunk of factors 1, standing in for a missing coverage or weight row.
inline constexpr std::array<float, kRowChunk> kRowOnes = [] {
  std::array<float, kRowChunk> ones{};
  ones.fill(1.0f);
  return ones;
}();


// Byte c of a pixel read from memory as one 32-bit word.
inline std::uint32_t pixel_byte(std::uint32_t word, int c) {
  if constexpr (std::endian::native == std::endian::little) {
    return (word >> (8 * c)) & 0xffu;
  } else {
    return (word >> (24 - 8 * c)) & 0xffu;
  }
}

// Where the blend result of a chunk comes from: the source itself, the integer formulas
// of multiply and screen (computed in the colour loop), or results looked up beforehand.
enum class BlendRoute : std::uint8_t { source, multiply, screen, looked_up };

// Composites `count` pixels of `Channels` bytes (3, or 4 with alpha). `d` and `alpha` are
// the destination row (3 bytes per pixel, one float); `base` the clip-base coverage row
// (null for RowAlphaRule::over); `weights`, when not null, a last factor of each source
// alpha (the masks of a group-mask wrapper). The chunk is taken apart into planes, and
// then one loop works out the alphas and one the three colours, so that the arithmetic
// vectorises and stays in registers; only blend tables are read pixel by pixel.
template <ChannelBlendKind Kind, RowAlphaRule Rule, int Channels>
KESTRO_ROW_KERNEL_CLONES void composite_row_chunks(std::uint8_t* d, float* alpha, float* base,
                                                   const std::uint8_t* src, const float* coverage,
                                                   const float* weights, int count, float opacity,
                                                   const ChannelBlend& blend) {
  float t[kRowChunk];
  std::int32_t si[4][kRowChunk];
  std::int32_t di[3][kRowChunk];
  std::int32_t mi[3][kRowChunk];  // looked-up blend results
  float a[kRowChunk];
  float beta[kRowChunk];
  float keep[kRowChunk];
  float fresh[kRowChunk];
  float alpha_out[kRowChunk];
  std::int32_t write[kRowChunk];  // 1 for the pixels that are written
  BlendRoute route = BlendRoute::looked_up;
  if constexpr (Kind == ChannelBlendKind::source) {
    route = BlendRoute::source;
  } else if constexpr (Kind == ChannelBlendKind::table) {
    // Multiply and screen, the commonest modes, are computed with their integer formulas
    // (which vectorise) instead of read from their tables.
    if (blend.mode() == BlendMode::multiply) route = BlendRoute::multiply;
    if (blend.mode() == BlendMode::screen) route = BlendRoute::screen;
  }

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
    split_rgb(dd, di, n);
    // Source alpha t = alpha / 255 x coverage x opacity (x weight), in that order; a
    // missing factor reads as 1, and multiplying by 1 changes no float.
    const float* cover = coverage != nullptr ? coverage + first : kRowOnes.data();
    const float* weight = weights != nullptr ? weights + first : kRowOnes.data();
    for (int k = 0; k < n; ++k) {
      float own = 1.0f;
      if constexpr (Channels >= 4) own = static_cast<float>(si[3][k]) / 255.0f;
      t[k] = own * cover[k] * opacity * weight[k];
    }

    if (route == BlendRoute::looked_up) {
      if constexpr (Kind == ChannelBlendKind::table) {
        const ChannelBlendTable& table = blend.table();
        for (int c = 0; c < 3; ++c) {
          for (int k = 0; k < n; ++k) {
            mi[c][k] = table[static_cast<std::size_t>(si[c][k] << 8 | di[c][k])];
          }
        }
      } else if constexpr (Kind == ChannelBlendKind::whole_rgb) {
        for (int k = 0; k < n; ++k) {
          if (!(t[k] > 0.0f)) {
            mi[0][k] = mi[1][k] = mi[2][k] = 0;
            continue;
          }
          const Rgb8 m = blend_rgb({s[k * Channels], s[k * Channels + 1], s[k * Channels + 2]},
                                   {dd[k * 3], dd[k * 3 + 1], dd[k * 3 + 2]}, blend.mode());
          for (int c = 0; c < 3; ++c) mi[c][k] = m[c];
        }
      }
    }

    // The alphas. Lanes that are not written compute too; their results are dropped.
    std::int32_t translucent = 0;
    for (int k = 0; k < n; ++k) {
      const float tk = t[k];
      const float bk = alpha[first + k];
      std::int32_t w = tk > 0.0f ? 1 : 0;
      if constexpr (Rule == RowAlphaRule::record_base) {
        const float raised = std::max(base[first + k], clamp_unit_flat(tk));
        base[first + k] = w != 0 ? raised : base[first + k];
      }
      float gk = 1.0f;
      if constexpr (Rule == RowAlphaRule::clip_to_base) {
        gk = base[first + k];
        w = gk > 0.0f ? w : 0;
      }
      const float ak = clamp_unit_flat(tk);
      // In clip mode the backdrop is the run's alpha as a share of the base coverage:
      // exactly 1 where the run covers all of it.
      const float g1 = gk > 0.0f ? gk : 1.0f;
      const float share = std::min(g1, bk) / g1;
      const float betak = Rule == RowAlphaRule::clip_to_base ? share : clamp_unit_flat(bk);
      const float keepk = 1.0f - ak;
      const float out = betak * keepk + ak;
      a[k] = ak;
      beta[k] = betak;
      keep[k] = keepk;
      fresh[k] = 1.0f - betak;
      alpha_out[k] = out;
      write[k] = w;
      translucent |= out != 1.0f ? 1 : 0;
      float next = keepk * bk + ak;
      if constexpr (Rule == RowAlphaRule::clip_to_base) {
        next = std::max(bk, g1 * (keepk * share + ak));
      }
      alpha[first + k] = w != 0 ? next : bk;
    }

    // The colours. Over an opaque destination (1 - a) + a is exactly 1 for every a, so the
    // division by the result's alpha changes nothing there and a chunk made only of such
    // pixels skips it.
    const auto colours = [&]<BlendRoute Route, bool Divide>() {
      for (int k = 0; k < n; ++k) {
        for (int c = 0; c < 3; ++c) {
          const std::int32_t sk = si[c][k];
          const std::int32_t dk = di[c][k];
          std::int32_t m = sk;
          if constexpr (Route == BlendRoute::multiply) {
            m = divide_by_255(sk * dk);
          } else if constexpr (Route == BlendRoute::screen) {
            m = 255 - divide_by_255((255 - sk) * (255 - dk));
          } else if constexpr (Route == BlendRoute::looked_up) {
            m = mi[c][k];
          }
          const float sv = static_cast<float>(sk);
          const float dv = static_cast<float>(dk);
          const float mv = static_cast<float>(m);
          float v = dv * beta[k] * keep[k] + (sv * a[k] * fresh[k] + mv * a[k] * beta[k]);
          if constexpr (Divide) v = v / alpha_out[k];
          di[c][k] = select_written(write[k], clamp_byte_flat(v), dk);
        }
      }
    };
    const auto colours_of = [&]<BlendRoute Route>() {
      if (translucent != 0) {
        colours.template operator()<Route, true>();
      } else {
        colours.template operator()<Route, false>();
      }
    };
    if constexpr (Kind == ChannelBlendKind::source) {
      colours_of.template operator()<BlendRoute::source>();
    } else if constexpr (Kind == ChannelBlendKind::table) {
      if (route == BlendRoute::multiply) {
        colours_of.template operator()<BlendRoute::multiply>();
      } else if (route == BlendRoute::screen) {
        colours_of.template operator()<BlendRoute::screen>();
      } else {
        colours_of.template operator()<BlendRoute::looked_up>();
      }
    } else {
      colours_of.template operator()<BlendRoute::looked_up>();
    }

    join_rgb(di, dd, n);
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
