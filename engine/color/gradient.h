// Evaluation of layer-style gradients: position of a pixel, colour, opacity and dither.
#pragma once

#include <cstdint>

#include "model/export.h"
#include "model/layer_style_gradient.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// The geometry gradient_position measures with.
enum class GradientSpanBasis : std::int32_t {
  // The centre snaps to a pixel centre; the span is the rectangle's extent along the
  // gradient direction.
  snapped_extent = 0,
  // The span runs between the rectangle's sides along the gradient direction; its ends
  // (for styles other than linear, the centre and the end) lie on whole pixels and a pixel
  // is measured at its top-left corner, as Photoshop lays out shape fills.
  side_to_side = 1,
};

// A rectangle in document pixels whose edges need not lie on whole pixels, such as the
// bounds of a path.
struct GradientBox {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  static GradientBox from_rect(Rect r) {
    return {double(r.x), double(r.y), double(r.width), double(r.height)};
  }
  friend bool operator==(const GradientBox&, const GradientBox&) = default;
};

// A gradient's placement over a box, worked out once for the pixels it is read at:
// position(x, y) is gradient_position of the gradient over the box at (x, y), to the bit.
class GradientPlacement {
 public:
  GradientPlacement(const LayerStyleGradient& gradient, const GradientBox& box, GradientSpanBasis basis);
  float position(int x, int y) const;
  // position(x + i, y) for i from 0 to count - 1, into out[i].
  void row_positions(int x, int y, int count, float* out) const;
  // Whether position(x, y) is the same for every y (a linear gradient laid across the rows
  // between sides), or for every x (laid down the columns), to the bit.
  bool same_down_columns() const;
  bool same_along_rows() const;

 private:
  float position_at(int x, int y) const;

  struct Snapped {  // GradientSpanBasis::snapped_extent
    float cx = 0.0f;
    float cy = 0.0f;
    float s = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
  };
  struct Sides {  // GradientSpanBasis::side_to_side
    double vx = 0.0;
    double vy = 0.0;
    double length = 1.0;
    double mx = 0.0;
    double my = 0.0;
    double radius = 1.0;
  };
  std::int32_t style_;
  bool reverse_;
  bool side_to_side_;
  Snapped snapped_;
  Sides sides_;
};

// Where the pixel (x, y) falls along the gradient placed over rect, 0..1.
float gradient_position(const LayerStyleGradient& gradient, Rect rect, int x, int y,
                        GradientSpanBasis basis);
// The same over a box whose edges need not lie on whole pixels; over a box made from a Rect
// it gives what the Rect gives.
float gradient_position(const LayerStyleGradient& gradient, const GradientBox& box, int x, int y,
                        GradientSpanBasis basis);

// The colour at position t. smooth asks for the smoothness curve of the classic and the
// perceptual methods (the latter bends the stops' Oklab coordinates); the curve stays
// between the values of the two stops around t.
RgbColor gradient_color(const LayerStyleGradient& gradient, float t, bool smooth);

// The opacity at position t, 0..1.
float gradient_stop_opacity(const LayerStyleGradient& gradient, float t, bool smooth);

// With the gradient's dither flag, offsets the colour by a fixed per-pixel amount of
// −1..+2 shared by its three channels; otherwise returns it unchanged.
RgbColor apply_gradient_dither(const LayerStyleGradient& gradient, RgbColor color, int x, int y);
// The dither's offset at (x + i, y) for i from 0 to count - 1, into out[i] (-1..+2; 0 without
// the dither flag): apply_gradient_dither adds it to each channel, clamped.
void gradient_dither_offsets(const LayerStyleGradient& gradient, int x, int y, int count, std::int8_t* out);

RgbColor gradient_color_dithered(const LayerStyleGradient& gradient, float t, int x, int y,
                                 bool smooth);

}  // namespace kestro
