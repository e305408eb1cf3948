// The render-target operation set and the RGB8 canvas target that implements it over an
// rgb8 PixelBuffer with a float alpha plane.
#pragma once

#include <cstdint>
#include <vector>

#include "color/adjustment_color.h"
#include "model/blend_mode.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"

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

// The canvas of one render pass or strip: the buffer's pixel (0, 0) lies at document
// position (origin_x, origin_y). The buffer is not owned and must outlive the target;
// its bytes are not cleared here.
class Rgb8PixelBufferTarget {
 public:
  // Throws std::invalid_argument "The starter compositor currently supports RGB8
  // destinations only" when the buffer is not rgb8.
  Rgb8PixelBufferTarget(PixelBuffer& buffer, int origin_x, int origin_y);

  void composite_color(int x, int y, RgbColor color, float alpha, BlendMode mode);
  void composite_special_fill_color(int x, int y, RgbColor color, float coverage,
                                    float fill_opacity, float opacity, BlendMode mode);
  // `count` pixels of `channels` bytes from (x, y) rightwards; byte 3 is alpha when
  // channels >= 4. Per pixel the source alpha is alpha x coverage[k] x opacity (x
  // weights[k] when given), and the result equals composite_color with that alpha.
  void composite_blended_row(int x, int y, const std::uint8_t* pixels, const float* coverage,
                             int count, unsigned short channels, float opacity, BlendMode mode,
                             const float* weights = nullptr);
  CompositeSample sample_color(int x, int y) const;
  void store_color(int x, int y, RgbColor color, float alpha);
  void adjust_color(int x, int y, const AdjustmentLut& lut, float amount);
  void adjust_color(int x, int y, const AdjustmentSettings& settings, float amount);
  void record_base_coverage(int, int, float) {}

  int origin_x() const { return origin_x_; }
  int origin_y() const { return origin_y_; }
  // One float per buffer pixel, row-major.
  const std::vector<float>& alpha() const { return alpha_; }

 private:
  // Index of the document pixel, or -1 outside the buffer.
  std::int64_t index_of(int x, int y) const;

  std::uint8_t* data_ = nullptr;
  std::int32_t origin_x_ = 0;
  std::int32_t origin_y_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<float> alpha_;
};

}  // namespace render_detail
}  // namespace KESTRO_API
