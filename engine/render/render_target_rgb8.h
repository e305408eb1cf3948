// The render-target operation set and the RGB8 canvas target that implements it over an
// rgb8 PixelBuffer with a float alpha plane.
#pragma once

#include <cstdint>
#include <vector>

#include "color/adjustment_color.h"
#include "color/clamp.h"
#include "model/blend_mode.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"
#include "render/detail/base_pixel_writes.h"
#include "render/detail/linear_light_rows.h"

namespace kestro KESTRO_API {
namespace render_detail {

// One pixel of a target: straight colour bytes and coverage 0..1.
struct CompositeSample {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  float alpha = 0.0f;
};

// Every render target offers these operations under these names, at document pixel
// coordinates; a write outside the target does nothing and a sample outside it is all
// zero. No operation throws.
//
// | composite_color              | blends one colour over the pixel at a source alpha     |
// | composite_special_fill_color | the same for modes whose fill opacity acts in the blend |
// | composite_blended_row        | a row of source pixels (base targets only)             |
// | sample_color / store_color   | read / overwrite colour and alpha without blending     |
// | adjust_color (table, settings) | mixes the colour toward its adjusted colour          |
// | record_base_coverage         | raises the clip-base coverage (isolated targets)       |
// | blends_in_linear_light       | whether the colours mix in linear light                |
//
// The colours are bytes encoded with the sRGB curve. A target that blends in linear light
// (set for documents read from 32-bit files, which Photoshop blends so) takes them to
// linear light for every blend and mix and encodes the result again; otherwise it blends
// the bytes themselves.

// The canvas of one render pass or strip: the buffer's pixel (0, 0) lies at document
// position (origin_x, origin_y). The buffer is not owned and must outlive the target;
// its bytes are not cleared here.
class Rgb8PixelBufferTarget {
 public:
  // Throws std::invalid_argument "The starter compositor currently supports RGB8
  // destinations only" when the buffer is not rgb8.
  Rgb8PixelBufferTarget(PixelBuffer& buffer, int origin_x, int origin_y);
  // Over nothing until pointed at rows with `retarget`.
  Rgb8PixelBufferTarget() = default;

  // Points the target at `height` rows of `width` rgb8 pixels at `rows` (not owned, not
  // cleared), whose first pixel lies at document position (origin_x, origin_y), with all
  // alpha zero. The alpha plane's storage is kept from one call to the next, so a target
  // walked down a canvas band by band allocates it once.
  void retarget(std::uint8_t* rows, int width, int height, int origin_x, int origin_y);

  bool blends_in_linear_light() const { return linear_light_; }
  void set_blends_in_linear_light(bool linear_light) { linear_light_ = linear_light; }

  void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode);
  void composite_special_fill_color(int x, int y, RgbColor color, float coverage,
                                    float fill_opacity, float opacity, BlendMode mode);
  // `count` pixels of `channels` bytes from (x, y) rightwards; byte 3 is alpha when
  // channels >= 4. Per pixel the source alpha is alpha x coverage[k] x opacity (x
  // weights[k] when given), and the result equals composite_color with that alpha.
  void composite_blended_row(int x, int y, const std::uint8_t* pixels, const float* coverage,
                             int count, unsigned short channels, float opacity, BlendMode mode,
                             const float* weights = nullptr);
  // Inline: the per-pixel loops of snapshots, fades and adjustments call these for every
  // pixel.
  CompositeSample sample_color(int x, int y) const {
    const std::int64_t i = index_of(x, y);
    if (i < 0) return {};
    const std::uint8_t* d = data_ + i * 3;
    return {d[0], d[1], d[2], alpha_[static_cast<std::size_t>(i)]};
  }
  void store_color(int x, int y, RgbColor color, float alpha) {
    const std::int64_t i = index_of(x, y);
    if (i < 0) return;
    std::uint8_t* d = data_ + i * 3;
    d[0] = color.r;
    d[1] = color.g;
    d[2] = color.b;
    alpha_[static_cast<std::size_t>(i)] = clamp_unit(alpha);
  }
  void adjust_color(int x, int y, const AdjustmentLut& lut, float amount) {
    const float a = clamp_unit(amount);
    if (!(a > 0.0f)) return;
    const std::int64_t i = index_of(x, y);
    if (i < 0 || !(alpha_[static_cast<std::size_t>(i)] > 0.0f)) return;
    if (linear_light_) {
      mix_toward_table_linear(data_ + i * 3, lut, a);
    } else {
      mix_toward_table(data_ + i * 3, lut, a);
    }
  }
  void adjust_color(int x, int y, const AdjustmentSettings& settings, float amount);
  // The fade of fade_toward_snapshot for `count` pixels from (x, y) rightwards, toward
  // snapshot colours `rgb` and alphas `alpha`, keeping the share `opacity` (within 0..1)
  // of the current content. False, with nothing changed, unless the pixels all lie inside
  // the target.
  bool fade_row_toward(int x, int y, int count, const std::uint8_t* rgb, const float* alpha,
                       float opacity);
  // sample_color of `count` pixels from (x, y) rightwards into `rgb` (3 bytes each) and
  // `alpha` (clamped by clamp_unit). False, with nothing written, unless the pixels all
  // lie inside the target.
  bool copy_row(int x, int y, int count, std::uint8_t* rgb, float* alpha) const;
  // adjust_color(x + k, y, lut, amounts[k]) for `count` pixels (base target only).
  void adjust_row(int x, int y, int count, const AdjustmentLut& lut, const float* amounts);
  void record_base_coverage(int, int, float) {}

  int origin_x() const { return origin_x_; }
  int origin_y() const { return origin_y_; }
  // One float per buffer pixel, row-major.
  const std::vector<float>& alpha() const { return alpha_; }
  // One byte per buffer pixel: clamp_byte of alpha x 255.
  std::vector<std::uint8_t> coverage_bytes() const;
  // The same bytes written to `out`, alpha().size() of them.
  void write_coverage_bytes(std::uint8_t* out) const;

 private:
  // Index of the document pixel, or -1 outside the buffer.
  std::int64_t index_of(int x, int y) const {
    const std::int64_t lx = std::int64_t{x} - origin_x_;
    const std::int64_t ly = std::int64_t{y} - origin_y_;
    if (lx < 0 || ly < 0 || lx >= width_ || ly >= height_) return -1;
    return ly * width_ + lx;
  }

  std::uint8_t* data_ = nullptr;
  std::int32_t origin_x_ = 0;
  std::int32_t origin_y_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<float> alpha_;
  bool linear_light_ = false;
};

}  // namespace render_detail
}  // namespace KESTRO_API
