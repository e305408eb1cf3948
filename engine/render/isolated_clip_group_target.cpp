// The isolated clip-group target's own operations; its merges are templates over the
// destination, defined and instantiated by the compositor
// (compositor/detail/isolated_merge_impl.h), since they run its content pass.
#include "render/isolated_clip_group_target.h"

#include <algorithm>
#include <cmath>

#include "color/clamp.h"
#include "color/special_fill.h"
#include "render/channel_blend.h"
#include "render/detail/base_pixel_writes.h"
#include "render/detail/row_compositing.h"
#include "render/scratch_planes.h"

namespace kestro::render_detail {

namespace {

// Alpha after a write of strength a in clip mode: toward the base coverage g, never above
// max(A, g).
inline float clipped_alpha(float old_alpha, float g, float a) {
  // Needs g above 0, which the callers check first. With old_alpha 0.5, g 0.8 and a 0.5 the share
  // is 0.625, the bracket 0.8125 and the result 0.65, halfway from 0.5 to 0.8. The outer maximum
  // keeps an alpha that is already above g from dropping.
  return std::max(old_alpha, g * ((1.0f - a) * (std::min(g, old_alpha) / g) + a));
}

// The backdrop alpha a write mixes with in clip mode: the run's alpha as a share of the base
// coverage. It is exactly 1 where the run covers all of it (min(g, A) / g with A >= g), so
// the colour mixes as over an opaque run; less where the run shows less than its base
// covers, as under a base whose fill opacity fades its own pixels alone.
inline float clipped_backdrop_alpha(float old_alpha, float g) {
  // Divides by g, so g must be above 0 here too. An old_alpha of 0.4 over a g of 0.8 gives 0.5.
  return std::min(g, old_alpha) / g;
}

}  // namespace

IsolatedClipGroupTarget::IsolatedClipGroupTarget(Rect bounds_in, bool records_base_in)
    : bounds(bounds_in), records_base(records_base_in) {
  // Negative sizes become 0 before the cast, since a negative int turned into size_t would ask for
  // an enormous plane.
  const std::size_t n = static_cast<std::size_t>(std::max(bounds.width, 0)) *
                        static_cast<std::size_t>(std::max(bounds.height, 0));
  rgb = take_byte_plane(n * 3, 0);
  alpha = take_float_plane(n, 0.0f);
  base_coverage = take_float_plane(n, 0.0f);
}

// The planes taken in the constructor are moved out here, so no pointer into them may be used
// afterwards.
IsolatedClipGroupTarget::~IsolatedClipGroupTarget() {
  give_back_plane(std::move(rgb));
  give_back_plane(std::move(alpha));
  give_back_plane(std::move(base_coverage));
}

// Gives the pixel's position in alpha and base_coverage, or -1 outside the bounds; rgb needs it
// times 3. The 64-bit subtraction cannot overflow for far-off coordinates. With bounds at (10, 20)
// and width 4, the point (12, 21) gives 1 x 4 + 2 = 6, so its colour starts at byte 18.
std::int64_t IsolatedClipGroupTarget::index_of(int x, int y) const {
  const std::int64_t lx = std::int64_t{x} - bounds.x;
  const std::int64_t ly = std::int64_t{y} - bounds.y;
  if (lx < 0 || ly < 0 || lx >= bounds.width || ly >= bounds.height) return -1;
  return ly * bounds.width + lx;
}

// Writes one pixel without touching base_coverage. While the base is being recorded, that plane is
// raised by record_base_coverage here, whereas the row version raises it itself.
void IsolatedClipGroupTarget::composite_color(int x, int y, RgbColor color, float alpha_in,
                                              BlendMode mode) {
  const float a = clamp_unit(alpha_in);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  const auto p = static_cast<std::size_t>(i);
  const float g = base_coverage[p];
  // Nothing may show where the base left no coverage, and this return also keeps the two clip
  // helpers from dividing by 0.
  if (clip_mode && !(g > 0.0f)) return;
  std::uint8_t* d = rgb.data() + p * 3;
  const float old_alpha = alpha[p];
  const Rgb8 s{color.r, color.g, color.b};
  // The blend and the backdrop alpha both use the values from before the write, so alpha[p] is
  // updated only afterwards. Outside clip mode, a 0.5 write over alpha 0.5 leaves 0.75.
  composite_over(d, s, ChannelBlend(mode)(s, {d[0], d[1], d[2]}), a,
                 clip_mode ? clipped_backdrop_alpha(old_alpha, g) : clamp_unit(old_alpha));
  alpha[p] = clip_mode ? clipped_alpha(old_alpha, g, a) : (1.0f - a) * old_alpha + a;
}

void IsolatedClipGroupTarget::composite_special_fill_color(int x, int y, RgbColor color,
                                                           float coverage, float fill_opacity,
                                                           float opacity, BlendMode mode) {
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  // k is the whole strength of the write, for example 0.5 x (0.5 x 1) = 0.25. It decides the early
  // return and moves the alpha in clip mode; the colour formula receives the three factors
  // separately.
  const float k = clamp_unit(opacity) * (clamp_unit(fill_opacity) * clamp_unit(coverage));
  if (!(k > 0.0f)) return;
  const auto p = static_cast<std::size_t>(i);
  const float g = base_coverage[p];
  if (clip_mode && !(g > 0.0f)) return;
  std::uint8_t* d = rgb.data() + p * 3;
  const float old_alpha = alpha[p];
  const SpecialFillResult r =
      composite_special_fill_rgb({color.r, color.g, color.b}, {d[0], d[1], d[2]}, mode, coverage,
                                 fill_opacity, opacity,
                                 clip_mode ? clipped_backdrop_alpha(old_alpha, g) : old_alpha);
  d[0] = r.color[0];
  d[1] = r.color[1];
  d[2] = r.color[2];
  // Outside clip mode the fill formula has already worked out the new alpha; in clip mode its
  // alpha is dropped for the one bound to the base coverage.
  alpha[p] = clip_mode ? clipped_alpha(old_alpha, g, k) : r.alpha;
}

void IsolatedClipGroupTarget::composite_blended_row(int x, int y, const std::uint8_t* pixels,
                                                    const float* coverage, int count,
                                                    unsigned short channels, float opacity,
                                                    BlendMode mode, const float* weights) {
  // Null pixels or fewer than 3 channels write nothing, while a null coverage or weights row is
  // allowed and counts as 1 throughout.
  if (count < 1 || pixels == nullptr || channels < 3) return;
  const std::int64_t ly = std::int64_t{y} - bounds.y;
  std::int64_t lx = std::int64_t{x} - bounds.x;
  if (ly < 0 || ly >= bounds.height || lx >= bounds.width) return;
  // Cuts the row to the bounds. With bounds.x 10, width 4, x 7 and count 8, lx is -3, so skip
  // becomes 3 and n is min(5, 4) = 4.
  std::int64_t skip = 0;
  if (lx < 0) {
    skip = -lx;
    lx = 0;
  }
  const std::int64_t n = std::min<std::int64_t>(count - skip, bounds.width - lx);
  if (n < 1) return;
  const ChannelBlend blend(mode);
  const std::int64_t i = ly * bounds.width + lx;
  // The source, coverage and weight pointers must all advance by the same skip, or the factors
  // would land on the wrong pixels.
  const std::uint8_t* src = pixels + skip * channels;
  const float* cov = coverage == nullptr ? nullptr : coverage + skip;
  const float* w = weights == nullptr ? nullptr : weights + skip;
  // The blend kind and alpha rule become template arguments, so they are chosen once per row and
  // not per pixel. clip_mode is tested first: once it is set, base_coverage is only read, even if
  // records_base is also set.
  dispatch_blend_kind(blend, [&]<ChannelBlendKind Kind>() {
    std::uint8_t* d = rgb.data() + i * 3;
    float* a = alpha.data() + i;
    float* g = base_coverage.data() + i;
    if (clip_mode) {
      composite_row<Kind, RowAlphaRule::clip_to_base>(d, a, g, src, cov, w, static_cast<int>(n),
                                                      channels, opacity, blend);
    } else if (records_base) {
      composite_row<Kind, RowAlphaRule::record_base>(d, a, g, src, cov, w, static_cast<int>(n),
                                                     channels, opacity, blend);
    } else {
      composite_row<Kind, RowAlphaRule::over>(d, a, nullptr, src, cov, w, static_cast<int>(n),
                                              channels, opacity, blend);
    }
  });
}

CompositeSample IsolatedClipGroupTarget::sample_color(int x, int y) const {
  const std::int64_t i = index_of(x, y);
  // Outside the bounds the caller gets a default-constructed sample, not an error.
  if (i < 0) return {};
  const auto p = static_cast<std::size_t>(i);
  return {rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2], alpha[p]};
}

// Replaces colour and alpha outright, without blending and without regard to clip_mode or base
// coverage. A caller that stores during a clip run must therefore pass an alpha that already
// respects the base.
void IsolatedClipGroupTarget::store_color(int x, int y, RgbColor color, float alpha_in) {
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  const auto p = static_cast<std::size_t>(i);
  rgb[p * 3] = color.r;
  rgb[p * 3 + 1] = color.g;
  rgb[p * 3 + 2] = color.b;
  alpha[p] = clamp_unit(alpha_in);
}

void IsolatedClipGroupTarget::adjust_color(int x, int y, const AdjustmentLut& lut, float amount) {
  const float a = clamp_unit(amount);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  // A pixel with no alpha has no visible colour to adjust. Where there is some, only the colour
  // bytes change; alpha and base coverage stay as they are.
  if (i < 0 || !(alpha[static_cast<std::size_t>(i)] > 0.0f)) return;
  mix_toward_table(rgb.data() + i * 3, lut, a);
}

// Follows the same conditions as the table version, but works out the adjusted colour anew for
// each pixel.
void IsolatedClipGroupTarget::adjust_color(int x, int y, const AdjustmentSettings& settings,
                                           float amount) {
  const float a = clamp_unit(amount);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0 || !(alpha[static_cast<std::size_t>(i)] > 0.0f)) return;
  mix_toward_adjusted(rgb.data() + i * 3, settings, a);
}

void IsolatedClipGroupTarget::record_base_coverage(int x, int y, float alpha_in) {
  // The coverage is fixed once clip_mode is on, because the clipped writes measure their alphas
  // against it.
  if (!records_base || clip_mode) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  float& g = base_coverage[static_cast<std::size_t>(i)];
  // Keeps the largest alpha seen, so the order of calls does not matter: 0.3, 0.7 and 0.5 leave
  // 0.7.
  g = std::max(g, clamp_unit(alpha_in));
}

PixelBuffer IsolatedClipGroupTarget::to_pixel_buffer() const {
  PixelBuffer out(bounds.width, bounds.height, PixelFormat::rgba8());
  // With no pixels there is nothing to copy, so the buffer is returned as constructed.
  if (alpha.empty()) return out;
  std::uint8_t* o = out.data().data();
  for (std::size_t p = 0; p < alpha.size(); ++p, o += 4) {
    o[0] = rgb[p * 3];
    o[1] = rgb[p * 3 + 1];
    o[2] = rgb[p * 3 + 2];
    // Colours are copied as they are, not multiplied by alpha. The alpha rounds to the nearest
    // byte with halves going up, so 0.5 gives 127.5 and then 128.
    o[3] = static_cast<std::uint8_t>(std::lroundf(clamp_unit(alpha[p]) * 255.0f));
  }
  return out;
}

}  // namespace kestro::render_detail
