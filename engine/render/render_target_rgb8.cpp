// The RGB8 canvas target: compositing, row compositing, sampling, storing and adjusting.
#include "render/render_target_rgb8.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "color/clamp.h"
#include "color/linear_blend.h"
#include "color/special_fill.h"
#include "render/channel_blend.h"
#include "render/detail/base_pixel_writes.h"
#include "render/detail/linear_light_rows.h"
#include "render/detail/row_compositing.h"

namespace kestro::render_detail {

namespace {

// mix_toward_table(d + 3k, lut, clamp_unit(amounts[k])) for the pixels whose amount and
// alpha are above 0, taken apart into planes chunk by chunk as the row kernel does.
KESTRO_ROW_KERNEL_CLONES void mix_row_toward_table(std::uint8_t* d, const float* alpha,
                                                   const float* amounts, int count,
                                                   const AdjustmentLut& lut) {
  std::int32_t di[3][kRowChunk];
  std::int32_t ti[3][kRowChunk];
  float a[kRowChunk];
  std::int32_t write[kRowChunk];
  // The planes above hold kRowChunk pixels on the stack, so a longer row goes through in pieces
  // and the last piece may be shorter.
  for (int first = 0; first < count; first += kRowChunk) {
    const int n = std::min(kRowChunk, count - first);
    std::uint8_t* dd = d + static_cast<std::size_t>(first) * 3;
    for (int k = 0; k < n; ++k) {
      a[k] = clamp_unit_flat(amounts[first + k]);
      // A pixel with zero alpha shows no colour, so it keeps its bytes. The choice is stored as a
      // flag because the loops below compute a value for each pixel and select afterwards.
      write[k] = a[k] > 0.0f && alpha[first + k] > 0.0f ? 1 : 0;
    }
    split_rgb(dd, di, n);
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < n; ++k) ti[c][k] = lut.table[c][static_cast<std::size_t>(di[c][k])];
    }
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < n; ++k) {
        // With a byte of 100, a table entry of 200 and an amount of 0.25, v is 200 x 0.25 + 100 x
        // 0.75 = 125.
        const float v =
            static_cast<float>(ti[c][k]) * a[k] + static_cast<float>(di[c][k]) * (1.0f - a[k]);
        di[c][k] = select_written(write[k], clamp_byte_flat(v), di[c][k]);
      }
    }
    // All n pixels are written back, including the unselected ones, which is why select_written
    // has to hand back their old bytes.
    join_rgb(di, dd, n);
  }
}

// The fade toward a snapshot row (colours `s`, alphas `sa`) of the pixels that differ from
// it, with t = opacity and u = 1 - t, in the single-precision operations of the per-pixel
// fade.
KESTRO_ROW_KERNEL_CLONES void fade_row(std::uint8_t* d, float* alpha, const std::uint8_t* s,
                                       const float* sa, int count, float t, float u) {
  std::int32_t di[3][kRowChunk];
  std::int32_t si[3][kRowChunk];
  float a[kRowChunk];
  float ws[kRowChunk];
  float wc[kRowChunk];
  std::int32_t write[kRowChunk];
  for (int first = 0; first < count; first += kRowChunk) {
    const int n = std::min(kRowChunk, count - first);
    std::uint8_t* dd = d + static_cast<std::size_t>(first) * 3;
    const std::uint8_t* ss = s + static_cast<std::size_t>(first) * 3;
    float* ca = alpha + first;
    const float* fa = sa + first;
    split_rgb(dd, di, n);
    split_rgb(ss, si, n);
    for (int k = 0; k < n; ++k) {
      // Exact equality of all four values marks a pixel as untouched since the snapshot; skipping
      // it keeps its bytes and alpha out of the rounding below. The single & avoids short-circuit
      // branches inside the loop.
      const std::int32_t same = (di[0][k] == si[0][k]) & (di[1][k] == si[1][k]) &
                                (di[2][k] == si[2][k]) & (ca[k] == fa[k]);
      // t is the share of the current pixel that stays: t = 1 gives the current alpha, t = 0 the
      // snapshot's.
      a[k] = (ca[k] - fa[k]) * t + fa[k];
      write[k] = (same == 0) & (a[k] > 0.0f);
      // The weights are each side's part of the new alpha, so colours mix by how opaque they are.
      // Snapshot alpha 0.5, current alpha 1 and t = 0.5 give a = 0.75, ws = 1/3 and wc = 2/3;
      // bytes 90 and 30 then mix to 50. Where a is 0 the quotients mean nothing, and write is 0
      // there, so the old byte is kept.
      ws[k] = fa[k] * u / a[k];
      wc[k] = ca[k] * t / a[k];
    }
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < n; ++k) {
        const float v = static_cast<float>(si[c][k]) * ws[k] + static_cast<float>(di[c][k]) * wc[k];
        di[c][k] = select_written(write[k], clamp_byte_flat(v), di[c][k]);
      }
    }
    join_rgb(di, dd, n);
    // The alphas are stored last, since the flags and weights above are worked out from the old
    // ones.
    for (int k = 0; k < n; ++k) ca[k] = write[k] != 0 ? clamp_unit_flat(a[k]) : ca[k];
  }
}

// bytes[k] = clamp_byte(alpha[k] x 255) for `count` entries.
KESTRO_ROW_KERNEL_CLONES void alpha_bytes(const float* alpha, std::uint8_t* bytes,
                                          std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    bytes[k] = static_cast<std::uint8_t>(clamp_byte_flat(alpha[k] * 255.0f));
  }
}

}  // namespace

// The target keeps a bare pointer into the buffer's bytes, so the buffer must outlive it and must
// not reallocate. Alpha starts at 0 everywhere: whatever colours the buffer already holds count as
// transparent until something is composited over them.
Rgb8PixelBufferTarget::Rgb8PixelBufferTarget(PixelBuffer& buffer, int origin_x, int origin_y)
    : origin_x_(origin_x), origin_y_(origin_y) {
  if (buffer.format() != PixelFormat::rgb8()) {
    throw std::invalid_argument("The starter compositor currently supports RGB8 destinations only");
  }
  width_ = std::max(buffer.width(), 0);
  height_ = std::max(buffer.height(), 0);
  alpha_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0.0f);
  // This tests alpha_, so it has to follow the assign; an empty canvas gets a null pointer.
  data_ = alpha_.empty() ? nullptr : buffer.data().data();
}

// Points the same target at other memory and drops all accumulated alpha; linear_light_ stays as
// it was. The caller keeps ownership of `rows`, which must hold width x height pixels of 3 bytes
// with no padding between rows, as the pixel index times 3 is used as the byte offset.
void Rgb8PixelBufferTarget::retarget(std::uint8_t* rows, int width, int height, int origin_x,
                                     int origin_y) {
  origin_x_ = origin_x;
  origin_y_ = origin_y;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  alpha_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0.0f);
  data_ = alpha_.empty() ? nullptr : rows;
}

void Rgb8PixelBufferTarget::composite_color(int x, int y, RgbColor color, float alpha,
                                            BlendMode mode) {
  const float a = clamp_unit(alpha);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  std::uint8_t* d = data_ + i * 3;
  if (linear_light_) {
    // The single pixel runs as a row of one: its alpha is passed as the coverage, with opacity 1
    // and no weights.
    const std::uint8_t s[3] = {color.r, color.g, color.b};
    composite_row_linear(RowAlphaRule::over, d, alpha_.data() + i, nullptr, s, &a, nullptr, 1, 3,
                         1.0f, mode);
    return;
  }
  const float b = alpha_[static_cast<std::size_t>(i)];
  const Rgb8 s{color.r, color.g, color.b};
  composite_over(d, s, ChannelBlend(mode)(s, {d[0], d[1], d[2]}), a, clamp_unit(b));
  // Source-over alpha: a = 0.5 over b = 0.5 gives 0.5 x 0.5 + 0.5 = 0.75.
  alpha_[static_cast<std::size_t>(i)] = (1.0f - a) * b + a;
}

void Rgb8PixelBufferTarget::composite_special_fill_color(int x, int y, RgbColor color,
                                                         float coverage, float fill_opacity,
                                                         float opacity, BlendMode mode) {
  // Written as negated comparisons so that a NaN factor also leaves the pixel alone.
  if (!(coverage > 0.0f) || !(fill_opacity > 0.0f) || !(opacity > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0) return;
  std::uint8_t* d = data_ + i * 3;
  float& b = alpha_[static_cast<std::size_t>(i)];
  // Coverage and fill opacity go in separately rather than as one product. The result is complete
  // before colour and alpha are overwritten, because both are inputs to it.
  const SpecialFillResult r =
      linear_light_ ? composite_special_fill_linear({color.r, color.g, color.b}, {d[0], d[1], d[2]},
                                                    mode, coverage, fill_opacity, opacity, b)
                    : composite_special_fill_rgb({color.r, color.g, color.b}, {d[0], d[1], d[2]},
                                                 mode, coverage, fill_opacity, opacity, b);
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
  // Positions are taken relative to the origin in 64 bits, so the subtraction cannot overflow for
  // extreme int coordinates.
  const std::int64_t ly = std::int64_t{y} - origin_y_;
  std::int64_t lx = std::int64_t{x} - origin_x_;
  if (ly < 0 || ly >= height_ || lx >= width_) return;
  std::int64_t skip = 0;
  // A row starting left of the canvas drops its first `skip` pixels. With lx = -3, count 10 and
  // width 5, skip is 3 and n is min(7, 5) = 5. Pixels, coverage and weights must all advance by
  // the same skip to stay aligned.
  if (lx < 0) {
    skip = -lx;
    lx = 0;
  }
  const std::int64_t n = std::min<std::int64_t>(count - skip, width_ - lx);
  // Reached when the row ends before the canvas's left edge, which makes count - skip zero or
  // negative.
  if (n < 1) return;
  const std::int64_t i = ly * width_ + lx;
  if (linear_light_) {
    composite_row_linear(RowAlphaRule::over, data_ + i * 3, alpha_.data() + i, nullptr,
                         pixels + skip * channels, coverage == nullptr ? nullptr : coverage + skip,
                         weights == nullptr ? nullptr : weights + skip, static_cast<int>(n),
                         channels, opacity, mode);
    return;
  }
  const ChannelBlend blend(mode);
  // The blend kind is resolved once per row and becomes a template argument, so the kernel need
  // not choose it again at each pixel.
  dispatch_blend_kind(blend, [&]<ChannelBlendKind Kind>() {
    composite_row<Kind, RowAlphaRule::over>(data_ + i * 3, alpha_.data() + i, nullptr,
                                            pixels + skip * channels,
                                            coverage == nullptr ? nullptr : coverage + skip,
                                            weights == nullptr ? nullptr : weights + skip,
                                            static_cast<int>(n), channels, opacity, blend);
  });
}

void Rgb8PixelBufferTarget::adjust_color(int x, int y, const AdjustmentSettings& settings,
                                         float amount) {
  const float a = clamp_unit(amount);
  if (!(a > 0.0f)) return;
  const std::int64_t i = index_of(x, y);
  if (i < 0 || !(alpha_[static_cast<std::size_t>(i)] > 0.0f)) return;
  if (linear_light_) {
    mix_toward_adjusted_linear(data_ + i * 3, settings, a);
  } else {
    mix_toward_adjusted(data_ + i * 3, settings, a);
  }
}

bool Rgb8PixelBufferTarget::fade_row_toward(int x, int y, int count, const std::uint8_t* rgb,
                                            const float* alpha, float opacity) {
  const std::int64_t i = index_of(x, y);
  // The span must lie wholly inside the canvas; unlike composite_blended_row, nothing is clipped.
  // On false no pixel has changed, and the caller has to deal with the span itself.
  if (i < 0 || count < 1 || std::int64_t{x} - origin_x_ + count > width_) return false;
  if (linear_light_) {
    fade_row_linear(data_ + i * 3, alpha_.data() + i, rgb, alpha, count, opacity, 1.0f - opacity);
  } else {
    fade_row(data_ + i * 3, alpha_.data() + i, rgb, alpha, count, opacity, 1.0f - opacity);
  }
  return true;
}

// Needs room for count x 3 bytes in `rgb` and count floats in `alpha`; on false neither is
// touched. The same all-or-nothing bounds rule applies as in fade_row_toward.
bool Rgb8PixelBufferTarget::copy_row(int x, int y, int count, std::uint8_t* rgb,
                                     float* alpha) const {
  const std::int64_t i = index_of(x, y);
  if (i < 0 || count < 1 || std::int64_t{x} - origin_x_ + count > width_) return false;
  std::memcpy(rgb, data_ + i * 3, static_cast<std::size_t>(count) * 3);
  const float* a = alpha_.data() + i;
  // Stored alphas are clamped on the way out, so the copy holds values within 0..1.
  for (int k = 0; k < count; ++k) alpha[k] = clamp_unit(a[k]);
  return true;
}

std::vector<std::uint8_t> Rgb8PixelBufferTarget::coverage_bytes() const {
  std::vector<std::uint8_t> bytes(alpha_.size());
  write_coverage_bytes(bytes.data());
  return bytes;
}

// Writes one byte per canvas pixel, row by row without padding, so `out` needs width x height
// bytes.
void Rgb8PixelBufferTarget::write_coverage_bytes(std::uint8_t* out) const {
  alpha_bytes(alpha_.data(), out, alpha_.size());
}

void Rgb8PixelBufferTarget::adjust_row(int x, int y, int count, const AdjustmentLut& lut,
                                       const float* amounts) {
  const std::int64_t ly = std::int64_t{y} - origin_y_;
  if (ly < 0 || ly >= height_) return;
  const std::int64_t lx = std::int64_t{x} - origin_x_;
  // Clips the span at both ends. With lx = -2, count 6 and width 3, first is 0 and last is 3, and
  // the amounts are read from entry first - lx = 2, the one belonging to column 0.
  const std::int64_t first = std::max<std::int64_t>(lx, 0);
  const std::int64_t last = std::min<std::int64_t>(lx + count, width_);
  if (first >= last) return;
  const std::int64_t i = ly * width_ + first;
  if (linear_light_) {
    mix_row_toward_table_linear(data_ + i * 3, alpha_.data() + i, amounts + (first - lx),
                                static_cast<int>(last - first), lut);
  } else {
    mix_row_toward_table(data_ + i * 3, alpha_.data() + i, amounts + (first - lx),
                         static_cast<int>(last - first), lut);
  }
}

}  // namespace kestro::render_detail
