// VectorShapeContent: the path and appearance (fill, stroke, compound parts) of a vector
// shape layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/blend_mode.h"
#include "model/export.h"
#include "model/layer_style_gradient.h"
#include "model/live_shape_params.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "model/vector_path.h"

namespace kestro KESTRO_API {

// Any value other than these paints nothing.
enum class VectorFillKind : std::uint8_t { solid = 1, gradient = 2, pattern = 3 };
enum class VectorStrokeCap : std::uint8_t { butt = 0, round = 1, square = 2 };
enum class VectorStrokeJoin : std::uint8_t { miter = 0, round = 1, bevel = 2 };

struct VectorFill {
  VectorFillKind kind = VectorFillKind::solid;
  RgbColor color{0, 0, 0};
  LayerStyleGradient gradient;
  std::int32_t noise_seed = 0;
  std::string pattern_id;  // key into the document's pattern store
  std::string pattern_name;
  double pattern_scale = 1.0;  // 1.0 is 100 %
  double pattern_angle = 0.0;  // degrees
  bool pattern_align = true;   // align the pattern with the layer
  double pattern_phase_x = 0.0;
  double pattern_phase_y = 0.0;

  // Member-wise: decides whether a preserved block still describes the fill.
  friend bool operator==(const VectorFill&, const VectorFill&) = default;
};

struct VectorStroke {
  bool enabled = false;
  bool fill_enabled = true;  // the shape's fill is drawn
  double width = 1.0;        // pixels
  double dash_offset = 0.0;
  double miter_limit = 100.0;
  VectorStrokeCap cap = VectorStrokeCap::butt;
  VectorStrokeJoin join = VectorStrokeJoin::miter;
  std::uint8_t alignment = 1;  // 0 inside, 1 centre, 2 outside the path
  bool scale_lock = false;
  bool stroke_adjust = false;
  std::vector<double> dash_pattern;  // dash and gap lengths; empty is a solid line
  BlendMode blend_mode = BlendMode::normal;
  double opacity = 1.0;
  VectorFill content;  // how the stroke is painted (solid black)
  double resolution = 72.0;  // pixels per inch of the stroke block's point values

  friend bool operator==(const VectorStroke&, const VectorStroke&) = default;
};

// One part of a compound shape (several former layers merged into one).
struct VectorShapePart {
  std::vector<std::int32_t> shape_groups;  // groups of the owning content's path
  bool source_path_empty = false;
  bool disabled = false;
  bool invert = false;
  VectorFill fill;
  VectorStroke stroke;
  float opacity = 1.0f;
  float fill_opacity = 1.0f;
  double reference_x = 0.0;  // the part's effects reference point
  double reference_y = 0.0;
};

// Held by a layer as a shared immutable value.
//
// The drawing a shape layer stands for, when the engine drew it (raster status
// "kestro_raster"): over `raster_area`, the layer's pixels at its bounds and `raster_beyond`
// at every other pixel (a PathRaster; see shape_image_raster). A fill that shows beyond the
// outline as one colour (a density below 255, an inverted or disabled outline, no path) is
// kept so: the pixels hold only what the outline, the stroke and the feather reach.
struct VectorShapeContent {
  VectorPath path;
  bool disabled = false;  // the path is switched off as a mask
  bool invert = false;    // the path's coverage is inverted
  std::uint8_t density = 255;
  double feather = 0.0;  // pixels, applied above 0.05
  VectorFill fill;
  VectorStroke stroke;
  std::vector<LiveShapeParams> origination;  // live-shape records, one per shape group
  std::vector<VectorShapePart> parts;
  Rect raster_area;  // the area the layer's pixels were drawn over; empty: their own bounds
  std::array<std::uint8_t, 4> raster_beyond{0, 0, 0, 0};  // straight RGBA
  // The layer's pixel revision when the engine drew its pixels from this shape: pixels set
  // since (a new revision) are no longer that drawing.
  std::uint64_t drawn_pixels = 0;
  // Where the whole drawing stands when the area cuts it (the smallest rectangle holding every
  // pixel of it that differs from the colour beyond, as a drawing over an area holding all of
  // it gives); empty when nothing of it lies beyond the area. A feathered drawing stands where
  // it can show (bounded from the blur's radii and rounding), cut or not.
  Rect raster_place;
};

// A file keeps a shape layer's pixels cut by its outline alone: a density below 255 (which
// also shows the fill beyond the outline, over the whole canvas) and a feather are applied
// when the layer composites, so pixels never show such a shape and it is drawn from its data.
bool vector_shape_drawn_from_data(const VectorShapeContent& content);

// Removes every live-shape record whose shape group is one of `groups`, keeping the others
// in order.
void drop_live_shape_origination(VectorShapeContent& content, const std::vector<int>& groups);

// Moves a whole shape content: its path, every compound part's effects reference point and
// the positions of its live-shape records (bounding box, box corners, transform
// translation, line ends; radii, sizes and the linear part of the transform stay).
void translate_vector_shape_content(VectorShapeContent& content, double dx, double dy);

// For every compound part in order: maps its effects reference point through
// m = [a, b, c, d, tx, ty] (x' = a x + c y + tx, y' = b x + d y + ty) and, when `scale` is
// above 0, multiplies its stroke width by `scale`. Nothing else changes.
void transform_vector_part_appearance(VectorShapeContent& content, const std::array<double, 6>& m,
                                      double scale);

}  // namespace kestro
