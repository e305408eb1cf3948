// The blend of a source colour with a backdrop colour for one mode, chosen once per call
// and then applied per pixel without a mode switch.
#pragma once

#include <array>
#include <cstdint>

#include "color/blend_modes.h"
#include "color/clamp.h"
#include "model/blend_mode.h"

namespace kestro::render_detail {

// How a mode's blend result is obtained.
enum class ChannelBlendKind : std::uint8_t {
  source,     // normal, pass-through, dissolve and unknown values: the source itself
  table,      // separable modes: one 256 x 256 table per channel pair, built from blend_rgb
  whole_rgb,  // modes on the whole colour: blend_rgb per pixel
};

using ChannelBlendTable = std::array<std::uint8_t, 256 * 256>;

// blend_rgb of a mode, identical to it for every pair of colours. The tables of the
// separable modes are built once per process on first use (thread-safe) from blend_rgb
// itself, so the formulas live only in the colour library.
class ChannelBlend {
 public:
  explicit ChannelBlend(BlendMode mode);

  ChannelBlendKind kind() const { return kind_; }
  BlendMode mode() const { return mode_; }

  Rgb8 operator()(const Rgb8& source, const Rgb8& backdrop) const {
    switch (kind_) {
      case ChannelBlendKind::source:
        return source;
      case ChannelBlendKind::table:
        return by_table(source, backdrop);
      case ChannelBlendKind::whole_rgb:
        break;
    }
    return blend_rgb(source, backdrop, mode_);
  }

  // The table of a separable mode (kind table only), indexed source << 8 | backdrop.
  const ChannelBlendTable& table() const { return *table_; }

  Rgb8 by_table(const Rgb8& source, const Rgb8& backdrop) const {
    const ChannelBlendTable& t = *table_;
    return {t[source[0] << 8 | backdrop[0]], t[source[1] << 8 | backdrop[1]],
            t[source[2] << 8 | backdrop[2]]};
  }

 private:
  BlendMode mode_;
  ChannelBlendKind kind_ = ChannelBlendKind::source;
  const ChannelBlendTable* table_ = nullptr;
};

// Source-over compositing of one colour, written over the backdrop bytes `d`: the blend
// `m` of source `s` with `d` at source alpha `a` over backdrop alpha `beta`, both already
// within 0..1. The same single-precision expression as composite_blended_rgb, so the
// bytes agree with it exactly; the division is skipped where the result is opaque.
inline void composite_over(std::uint8_t* d, const Rgb8& s, const Rgb8& m, float a, float beta) {
  const float alpha_out = beta * (1.0f - a) + a;
  if (!(alpha_out > 0.0f)) {
    d[0] = d[1] = d[2] = 0;
    return;
  }
  const float keep = 1.0f - a;
  const float fresh = 1.0f - beta;
  for (int c = 0; c < 3; ++c) {
    const float v = static_cast<float>(d[c]) * beta * keep +
                    (static_cast<float>(s[c]) * a * fresh + static_cast<float>(m[c]) * a * beta);
    d[c] = clamp_byte(alpha_out == 1.0f ? v : v / alpha_out);
  }
}

}  // namespace kestro::render_detail

namespace kestro::render_detail {

// The blend of a kind fixed at compile time, for loops that dispatch on the kind once.
template <ChannelBlendKind Kind>
Rgb8 blend_as(const ChannelBlend& blend, const Rgb8& source, const Rgb8& backdrop) {
  if constexpr (Kind == ChannelBlendKind::source) {
    return source;
  } else if constexpr (Kind == ChannelBlendKind::table) {
    return blend.by_table(source, backdrop);
  } else {
    return blend_rgb(source, backdrop, blend.mode());
  }
}

// Runs fn.template operator()<Kind>() for the blend's kind.
template <typename Fn>
void dispatch_blend_kind(const ChannelBlend& blend, Fn&& fn) {
  switch (blend.kind()) {
    case ChannelBlendKind::source:
      fn.template operator()<ChannelBlendKind::source>();
      return;
    case ChannelBlendKind::table:
      fn.template operator()<ChannelBlendKind::table>();
      return;
    case ChannelBlendKind::whole_rgb:
      fn.template operator()<ChannelBlendKind::whole_rgb>();
      return;
  }
}

}  // namespace kestro::render_detail
