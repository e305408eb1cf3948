// The RGB8 canvas target: compositing, row compositing, sampling, storing and adjusting.
#include "compositor/render_target_rgb8.h"

#include <algorithm>
#include <stdexcept>

#include "color/clamp.h"
#include "color/special_fill.h"
#include "compositor/channel_blend.h"
#include "compositor/detail/base_pixel_writes.h"
#include "compositor/detail/row_compositing.h"

namespace kestro::render_detail {

// Draws into a borrowed three-byte colour buffer and keeps coverage in a separate float plane. The
// constructor starts that plane at zero, so bytes already in the buffer count as uncovered until
// something is composited or stored over them. The per-pixel operations turn document coordinates
// into one index that serves both planes, with colour at three times that index, while the row
// operation clips once and hands the remaining run to a row kernel. Adjustments change colour
// alone, and only where coverage is already above zero.
Rgb8PixelBufferTarget::Rgb8PixelBufferTarget(PixelBuffer& buffer, int origin_x, int origin_y)
    : origin_x_(origin_x), origin_y_(origin_y) {
  if (buffer.format() != PixelFormat::rgb8()) {
    throw std::invalid_argument("The starter compositor currently supports RGB8 destinations only");
  }
  width_ = std::max(buffer.width(), 0);
  height_ = std::max(buffer.height(), 0);
  alpha_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0.0f);
  // With no pixels the pointer stays null. It is not dereferenced then, because index_of and the
  // row clipping reject every position when the width or height is zero.
  data_ = alpha_.empty() ? nullptr : buffer.data().data();
}

// Widening before subtracting keeps extreme coordinates from overflowing int. With origin (10, 20)
// and width 100, document pixel (12, 21) gives lx 2, ly 1 and index 102, so its colour starts at
// byte 306.
std::int64_t Rgb8PixelBufferTarget::index_of(int x, int y) const {
  const std::int64_t lx = std::int64_t{x} - origin_x_;
  const std::int64_t ly = std::int64_t{y} - origin_y_;
  if (lx < 0 || ly < 0 || lx >= width_ || ly >= height_) return -1;
  return ly * width_ + lx;
}

void Rgb8PixelBufferTarget::composite_color(int x, int y, RgbColor color, float alpha,
                                            BlendMode mode) {
  const float a = clamp_unit(alpha);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  std::uint8_t* d = data_ + i * 3;
  const float b = alpha_[static_cast<std::size_t>(i)];
  const Rgb8 s{color.r, color.g, color.b};
  composite_over(d, s, ChannelBlend(mode)(s, {d[0], d[1], d[2]}), a, clamp_unit(b));
  // Coverage accumulates as source-over: 0.5 drawn on 0.5 leaves 0.75, and a full-alpha source
  // leaves 1.
  alpha_[static_cast<std::size_t>(i)] = (1.0f - a) * b + a;
}

void Rgb8PixelBufferTarget::composite_special_fill_color(int x, int y, RgbColor color,
                                                         float coverage, float fill_opacity,
                                                         float opacity, BlendMode mode) {
  // The negated comparisons also turn away NaN, which a plain <= 0 test would let through to the
  // blend.
  if (!(coverage > 0.0f) || !(fill_opacity > 0.0f) || !(opacity > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  std::uint8_t* d = data_ + i * 3;
  float& b = alpha_[static_cast<std::size_t>(i)];
  const SpecialFillResult r = composite_special_fill_rgb(
      {color.r, color.g, color.b}, {d[0], d[1], d[2]}, mode, coverage, fill_opacity, opacity, b);
  d[0] = r.color[0];
  d[1] = r.color[1];
  d[2] = r.color[2];
  b = r.alpha;
}

void Rgb8PixelBufferTarget::composite_blended_row(int x, int y, const std::uint8_t* pixels,
                                                  const float* coverage, int count,
                                                  unsigned short channels, float opacity,
                                                  BlendMode mode, const float* weights) {
  if (count < 1 || pixels == nullptr || channels < 3) return;
  const std::int64_t ly = std::int64_t{y} - origin_y_;
  std::int64_t lx = std::int64_t{x} - origin_x_;
  if (ly < 0 || ly >= height_ || lx >= width_) return;
  // Source pixels left of the canvas are skipped, and the pixel, coverage and weight pointers must
  // all advance by the same amount to stay aligned. With lx -3, count 10 and width 5, skip is 3,
  // lx becomes 0 and n is min(7, 5) = 5. A row ending before the left edge gives n below 1 and
  // draws nothing.
  std::int64_t skip = 0;
  if (lx < 0) {
    skip = -lx;
    lx = 0;
  }
  const std::int64_t n = std::min<std::int64_t>(count - skip, width_ - lx);
  if (n < 1) return;
  const std::int64_t i = ly * width_ + lx;
  const ChannelBlend blend(mode);
  dispatch_blend_kind(blend, [&]<ChannelBlendKind Kind>() {
    composite_row<Kind, RowAlphaRule::over>(data_ + i * 3, alpha_.data() + i, nullptr,
                                            pixels + skip * channels,
                                            coverage == nullptr ? nullptr : coverage + skip,
                                            weights == nullptr ? nullptr : weights + skip,
                                            static_cast<int>(n), channels, opacity, blend);
  });
}

CompositeSample Rgb8PixelBufferTarget::sample_color(int x, int y) const {
  const std::int64_t i = index_of(x, y);
  if (i < 0) return {};
  const std::uint8_t* d = data_ + i * 3;
  return {d[0], d[1], d[2], alpha_[static_cast<std::size_t>(i)]};
}

// Colour is written even when alpha is zero, so a later sample returns those bytes along with zero
// coverage.
void Rgb8PixelBufferTarget::store_color(int x, int y, RgbColor color, float alpha) {
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  std::uint8_t* d = data_ + i * 3;
  d[0] = color.r;
  d[1] = color.g;
  d[2] = color.b;
  alpha_[static_cast<std::size_t>(i)] = clamp_unit(alpha);
}

void Rgb8PixelBufferTarget::adjust_color(int x, int y, const AdjustmentLut& lut, float amount) {
  const float a = clamp_unit(amount);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0 || !(alpha_[static_cast<std::size_t>(i)] > 0.0f)) return;
  mix_toward_table(data_ + i * 3, lut, a);
}

void Rgb8PixelBufferTarget::adjust_color(int x, int y, const AdjustmentSettings& settings,
                                         float amount) {
  const float a = clamp_unit(amount);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0 || !(alpha_[static_cast<std::size_t>(i)] > 0.0f)) return;
  mix_toward_adjusted(data_ + i * 3, settings, a);
}

}  // namespace kestro::render_detail
