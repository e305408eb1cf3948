// Template bodies of the snapshot constructor and the fade, for the compositor's
// instantiation units.
#pragma once

#include "color/clamp.h"
#include "render/composite_snapshot.h"
#include "render/detail/linear_light_rows.h"

namespace kestro::render_detail {

// Copies a rectangle of a target's pixels into a snapshot, then later mixes the target's current
// pixels back toward that copy. The constructor fills rgb_ and alpha_ with one running index p, so
// both planes are packed row after row in rect's order. The fade reads them back through the
// snapshot's spans and samples, so the snapshot has to be taken before the drawing that is to be
// faded. Both use a whole-row call where the target offers one and accepts the row, and otherwise
// work pixel by pixel.
template <typename Target>
CompositeSnapshot::CompositeSnapshot(const Target& target, Rect rect) : rect_(rect) {
  allocate();
  if (alpha_.empty()) return;
  std::size_t p = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    // The canvas copies whole rows that lie inside it.
    if constexpr (requires { target.copy_row(0, 0, 0, rgb_.data(), alpha_.data()); }) {
      if (target.copy_row(rect.x, y, rect.width, rgb_.data() + p * 3, alpha_.data() + p)) {
        p += static_cast<std::size_t>(rect.width);
        continue;
      }
    }
    for (int x = rect.x; x < rect.x + rect.width; ++x, ++p) {
      const CompositeSample s = target.sample_color(x, y);
      rgb_[p * 3] = s.r;
      rgb_[p * 3 + 1] = s.g;
      rgb_[p * 3 + 2] = s.b;
      alpha_[p] = clamp_unit(s.alpha);
    }
  }
}

template <typename Target>
void fade_toward_snapshot(Target& target, const CompositeSnapshot& snapshot, Rect rect,
                          float opacity) {
  const float t = clamp_unit(opacity);
  const float u = 1.0f - t;
  if (rect.height < 1 || rect.width < 1) return;
  const bool linear = target.blends_in_linear_light();
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    // The canvas fades whole rows that lie inside it and the snapshot.
    if constexpr (requires { target.fade_row_toward(0, 0, 0, nullptr, nullptr, t); }) {
      const std::uint8_t* rgb = snapshot.rgb_span(rect.x, y, rect.width);
      const float* alpha = snapshot.alpha_span(rect.x, y, rect.width);
      // A null span or a refused row falls through to the pixel loop, which then handles the
      // entire row.
      if (rgb != nullptr && target.fade_row_toward(rect.x, y, rect.width, rgb, alpha, t)) continue;
    }
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const CompositeSample s = snapshot.sample_at(x, y);
      const CompositeSample c = target.sample_color(x, y);
      if (linear) {
        const std::uint8_t sb[3] = {s.r, s.g, s.b};
        std::uint8_t cb[3] = {c.r, c.g, c.b};
        float a = 0.0f;
        // cb can be both input and output because fade_pixel_linear finishes its mix before it
        // writes a byte.
        if (fade_pixel_linear(cb, c.alpha, sb, s.alpha, t, u, cb, a)) {
          target.store_color(x, y, {cb[0], cb[1], cb[2]}, a);
        }
        continue;
      }
      if (s.r == c.r && s.g == c.g && s.b == c.b && s.alpha == c.alpha) continue;
      // Colours are weighted by alpha as well as by t. With s.alpha 0.5, c.alpha 1 and t 0.5, a is
      // 0.75, ws is 1/3 and wc is 2/3, which add up to 1.
      const float a = (c.alpha - s.alpha) * t + s.alpha;
      if (!(a > 0.0f)) continue;
      const float ws = s.alpha * u / a;
      const float wc = c.alpha * t / a;
      const RgbColor mixed{clamp_byte(static_cast<float>(s.r) * ws + static_cast<float>(c.r) * wc),
                           clamp_byte(static_cast<float>(s.g) * ws + static_cast<float>(c.g) * wc),
                           clamp_byte(static_cast<float>(s.b) * ws + static_cast<float>(c.b) * wc)};
      target.store_color(x, y, mixed, a);
    }
  }
}

}  // namespace kestro::render_detail
