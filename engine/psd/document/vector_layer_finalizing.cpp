// Vector layers after reading: shape layers shown from their stored pixels or drawn from
// their shape, and the coverage of every vector mask the file left without one.
#include "psd/document/vector_layer_finalizing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "compositor/shape_rasters_in_renders.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "psd/document/detail/layer_info.h"
#include "psd/text/placeholder_text.h"
#include "psd/vector_blocks/gradient_fill_inks.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

namespace kestro::psd {

namespace {

// Marks a shape layer whose stored pixels may be the engine's own drawing of its shape, not
// checked yet (its raster status is "psd_raster_preview" meanwhile).
constexpr const char* kUncheckedKey = "kestro.vector.drawing_unchecked";

struct Finishing {
  Rect canvas;
  const PatternStore* patterns = nullptr;
  ReadBudget* budget = nullptr;  // may be null
  const CmykToRgbTransform* cmyk = nullptr;  // the document's, when it is a CMYK one
  bool deep = false;                         // a 16- or 32-bit document
  bool defer_checks = false;                 // even for shapes a render draws apart
  // The layers left unchecked by this read, in order, and what taking the engine's drawing
  // would charge for all of them at most.
  std::vector<Layer*> unchecked;
  std::uint64_t reserved = 0;

  // A raster never exceeds what its window allows; with a budget, a canvas's worth of each
  // kind of plane must be left of its work part before one is made, and what it keeps is
  // charged there (the re-open budget counts no raster drawn from vector data).
  // The bytes of a canvas-sized plane of `bytes_per_pixel`.
  std::uint64_t canvas_bytes(std::uint64_t bytes_per_pixel) const {
    return std::uint64_t(canvas.width) * std::uint64_t(canvas.height) * bytes_per_pixel;
  }
  void before(std::uint64_t bytes_per_pixel) {
    if (budget != nullptr) {
      const std::uint64_t bytes = canvas_bytes(bytes_per_pixel);
      make_room(bytes);
      budget->require_work(bytes);
    }
  }
  void charge(std::uint64_t bytes) {
    if (budget != nullptr) {
      make_room(bytes);
      budget->charge_work(bytes);
    }
  }
  // Whether `bytes` more can be charged; for work that may be left undone.
  bool affords(std::uint64_t bytes) const { return budget == nullptr || budget->work_left() >= bytes; }

  // The budget's answers are those of a read that checked every shape at once: while the
  // unchecked layers' largest charge leaves `bytes` within the budget they do not change an
  // answer; otherwise they are checked now and charged as they would have been.
  void make_room(std::uint64_t bytes);
};

std::uint8_t ink_byte(double fraction) {
  return static_cast<std::uint8_t>(std::lround(fraction * 255.0));
}

// A CMYK document's gradient fill that the file stored no pixels for (as 16-bit files do
// not) is drawn as Photoshop draws it: the gradient runs between the inks of its stops and
// each pixel's inks are converted afterwards, not between the stops' converted colours.
// The inks are drawn through the ordinary rasteriser twice, cyan, magenta and yellow in
// the red, green and blue of one pass and black in the other. False when the fill is not
// such a gradient (or has a stroke beside it), leaving the layer to the ordinary drawing.
bool draw_gradient_fill_in_ink(Layer& layer, const Finishing& f) {
  const VectorShapeContent& shape = *layer.vector_shape();
  if (f.cmyk == nullptr || shape.fill.kind != VectorFillKind::gradient || !shape.parts.empty() ||
      shape.stroke.enabled) {
    return false;
  }
  const auto& blocks = layer.unknown_psd_blocks();
  const auto block = std::find_if(blocks.begin(), blocks.end(),
                                  [](const UnknownPsdBlock& b) { return b.key == "GdFl"; });
  if (block == blocks.end()) return false;
  const std::optional<std::vector<std::array<double, 4>>> inks =
      gradient_fill_stop_inks(block->payload);
  if (!inks || inks->size() != shape.fill.gradient.color_stops.size()) return false;
  std::array<PixelBuffer, 2> ink_planes;
  for (std::size_t pass = 0; pass < 2; ++pass) {
    VectorShapeContent content = shape;
    for (std::size_t i = 0; i < inks->size(); ++i) {
      const std::array<double, 4>& ink = (*inks)[i];
      content.fill.gradient.color_stops[i].color =
          pass == 0 ? RgbColor{ink_byte(ink[0]), ink_byte(ink[1]), ink_byte(ink[2])}
                    : RgbColor{ink_byte(ink[3]), ink_byte(ink[3]), ink_byte(ink[3])};
    }
    Layer drawn = layer;
    drawn.set_vector_shape(std::move(content));
    update_vector_shape_raster(drawn, f.canvas, f.patterns);
    ink_planes[pass] = drawn.pixels();
  }
  update_vector_shape_raster(layer, f.canvas, f.patterns);
  PixelBuffer pixels = layer.pixels();
  if (ink_planes[0].byte_size() != pixels.byte_size() ||
      ink_planes[1].byte_size() != pixels.byte_size()) {
    return true;
  }
  const std::span<const std::uint8_t> cmy = ink_planes[0].data();
  const std::span<const std::uint8_t> k = ink_planes[1].data();
  const std::span<std::uint8_t> out = pixels.data();
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    if (out[i + 3] == 0) continue;
    // Stored bytes: 255 is no ink.
    const RgbColor rgb = f.cmyk->convert_single(
        static_cast<std::uint8_t>(255 - cmy[i]), static_cast<std::uint8_t>(255 - cmy[i + 1]),
        static_cast<std::uint8_t>(255 - cmy[i + 2]), static_cast<std::uint8_t>(255 - k[i]));
    out[i] = rgb.r;
    out[i + 1] = rgb.g;
    out[i + 2] = rgb.b;
  }
  layer.set_pixels(std::move(pixels));
  return true;
}

bool stored_pixels_show_the_shape(const Layer& layer) {
  return !vector_shape_drawn_from_data(*layer.vector_shape()) && has_visible_alpha(layer.pixels());
}

// Draws a shape the file stored no pixels for. A 16- or 32-bit document dithers its
// gradients by less than an 8-bit step, so there they are drawn without the 8-bit dither;
// the dither flags themselves stay as read.
void draw_shape(Layer& layer, const Finishing& f) {
  const std::shared_ptr<const VectorShapeContent> read = layer.vector_shape();
  const bool undithered =
      f.deep && (read->fill.gradient.dither || read->stroke.content.gradient.dither);
  if (undithered) {
    VectorShapeContent drawn = *read;
    drawn.fill.gradient.dither = false;
    drawn.stroke.content.gradient.dither = false;
    layer.set_vector_shape(std::move(drawn));
  }
  if (!draw_gradient_fill_in_ink(layer, f)) {
    update_vector_shape_raster(layer, f.canvas, f.patterns);
  }
  if (undithered) {
    VectorShapeContent kept = *layer.vector_shape();
    kept.fill.gradient.dither = read->fill.gradient.dither;
    kept.stroke.content.gradient.dither = read->stroke.content.gradient.dither;
    layer.set_vector_shape(std::move(kept));
  }
}

bool paints(const VectorFill& fill) {
  return fill.kind == VectorFillKind::solid || fill.kind == VectorFillKind::gradient ||
         fill.kind == VectorFillKind::pattern;
}

// A shape whose stroke is drawn apart from its fill: the engine keeps the two images beside
// the layer's pixels (the stroke shows over what is clipped to the layer), which a file does
// not hold.
bool strokes_apart_from_fill(const VectorShapeContent& shape) {
  return shape.parts.empty() && !shape.disabled && !shape.path.empty() && shape.stroke.enabled &&
         shape.stroke.fill_enabled && paints(shape.fill) && paints(shape.stroke.content) &&
         shape.stroke.width > 0.0 && shape.stroke.opacity > 0.0 &&
         shape.stroke.blend_mode == BlendMode::normal;
}

bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
  if (a.format() != b.format() || a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    if (!std::ranges::equal(a.row(y), b.row(y))) return false;
  }
  return true;
}

// Whether a paint shows wherever it covers, its alpha the coverage itself: a colour, or a
// gradient whole in opacity throughout.
bool paints_whole(const VectorFill& paint) {
  if (paint.kind == VectorFillKind::solid) return true;
  if (paint.kind != VectorFillKind::gradient) return false;
  const LayerStyleGradient& gradient = paint.gradient;
  if (gradient.type == 1) return !gradient.noise.transparency;
  return std::ranges::all_of(gradient.alpha_stops,
                             [](const GradientAlphaStop& stop) { return stop.opacity >= 1.0f; });
}

// Whether the stored pixels leave a whole row or column at an edge transparent where the
// engine's drawing of the shape cannot: every edge row and column of a drawing holds a
// pixel its fill or its stroke covers, which both paints leave visible when they show
// wherever they cover and the stroke is wholly opaque. (Photoshop stores a shape with a
// transparent pixel around it.)
bool clear_edge_the_drawing_lacks(const Layer& layer) {
  const VectorShapeContent& shape = *layer.vector_shape();
  if (shape.invert || !paints_whole(shape.fill) || !paints_whole(shape.stroke.content) ||
      !(shape.stroke.opacity >= 1.0)) {
    return false;
  }
  const PixelBuffer& stored = std::as_const(layer).pixels();
  if (stored.format() != PixelFormat::rgba8() || stored.width() <= 0 || stored.height() <= 0) return false;
  const auto clear = [&stored](int x0, int y0, int dx, int dy, int count) {
    for (int i = 0; i < count; ++i) {
      if (stored.pixel(x0 + i * dx, y0 + i * dy)[3] != 0) return false;
    }
    return true;
  };
  const int w = stored.width();
  const int h = stored.height();
  return clear(0, 0, 1, 0, w) || clear(0, h - 1, 1, 0, w) || clear(0, 0, 0, 1, h) || clear(w - 1, 0, 0, 1, h);
}

// The cheap part of the check: a shape whose stroke is drawn apart from its fill and whose
// stored pixels do not show at once that another program drew them.
bool may_be_engine_drawing(const Layer& layer) {
  return strokes_apart_from_fill(*layer.vector_shape()) && !clear_edge_the_drawing_lacks(layer);
}

// Rows of the drawing held against the stored pixels before the whole shape is drawn.
constexpr std::int32_t kCheckedRows = 8;

// Whether the drawing's first rows, worked out alone, already show that the stored pixels
// are not the engine's drawing of the shape (another program drew them): the drawing
// reaches the row above them or beside them, leaves their top row empty, or differs from
// them in their first rows. The whole drawing would then differ too, and is not made.
// False when the rows cannot tell.
bool first_rows_differ(const Layer& layer, const Finishing& f) {
  const Rect bounds = layer.bounds();
  const PixelBuffer& stored = std::as_const(layer).pixels();
  if (bounds.empty() || stored.format() != PixelFormat::rgba8() || stored.width() != bounds.width ||
      stored.height() != bounds.height) {
    return false;
  }
  const std::int64_t top = bounds.y;
  const std::int64_t end = std::min<std::int64_t>(top + kCheckedRows, top + bounds.height);
  const RasterRows rows{
      static_cast<std::int32_t>(std::max<std::int64_t>(top - 1, std::numeric_limits<std::int32_t>::min())),
      static_cast<std::int32_t>(end)};
  const std::optional<ShapeRasterResult> drawn =
      vector_shape_raster_rows(layer, f.canvas, f.patterns, bounds, rows);
  if (!drawn) return false;
  const Rect b = drawn->bounds;
  if (b.empty() || b.y != bounds.y || b.x < bounds.x ||
      std::int64_t{b.x} + b.width > std::int64_t{bounds.x} + bounds.width) {
    return true;
  }
  static constexpr std::array<std::uint8_t, 4> kClear{0, 0, 0, 0};
  for (std::int64_t y = top; y < end; ++y) {
    const std::span<const std::uint8_t> row = stored.row(static_cast<int>(y - top));
    const bool drawn_row = y < std::int64_t{b.y} + b.height;
    for (int x = 0; x < bounds.width; ++x) {
      const std::int64_t dx = std::int64_t{bounds.x} + x - b.x;
      const std::uint8_t* want = kClear.data();
      if (drawn_row && dx >= 0 && dx < b.width) {
        want = drawn->image.row(static_cast<int>(y - b.y)).data() + 4 * dx;
      }
      if (!std::equal(want, want + 4, row.data() + 4 * std::size_t(x))) return true;
    }
  }
  return false;
}

// Stored pixels that are exactly what the engine draws for the shape (a file this engine
// wrote) take the engine's drawing, whose fill and stroke images come with it; false, the
// layer untouched, when they differ anywhere or the read's budget cannot hold the drawing
// (the stored pixels are then shown as they are, as before the drawing was tried).
bool take_engine_drawing(Layer& layer, Finishing& f) {
  if (!may_be_engine_drawing(layer)) return false;
  if (!f.affords(f.canvas_bytes(4)) || first_rows_differ(layer, f)) return false;
  Layer drawn = layer;
  update_vector_shape_raster(drawn, f.canvas, f.patterns);
  // A drawing held apart from its pixels (an inverted outline's) is compared as a whole.
  const Layer whole = layer_with_whole_shape_drawing(drawn);
  if (whole.bounds() != layer.bounds() ||
      !same_pixels(std::as_const(whole).pixels(), std::as_const(layer).pixels())) {
    return false;
  }
  const VectorShapeContent& shape = *drawn.vector_shape();
  const std::uint64_t kept = shape.fill_raster.byte_size() + shape.stroke_raster.byte_size();
  if (!f.affords(kept)) return false;
  f.charge(kept);
  if (shape_drawing_held_apart(drawn)) {
    layer.set_pixels(std::as_const(drawn).pixels());
    layer.set_bounds(drawn.bounds());
  }
  layer.set_vector_shape(shape);
  layer.metadata_without_content_bump()["kestro.vector.raster_status"] = "kestro_raster";
  return true;
}

// The most taking the engine's drawing charges: a fill and a stroke image the size of the
// stored pixels (a drawing of another size is not taken).
std::uint64_t drawing_charge_bound(const Layer& layer) {
  const PixelBuffer& stored = std::as_const(layer).pixels();
  return 2 * std::uint64_t(stored.width()) * std::uint64_t(stored.height()) * 4;
}

// Checks an unchecked layer: the engine's drawing when the stored pixels are exactly it,
// else the stored pixels as they are. The budget was seen to hold it when it was left.
bool settle(Layer& layer, Finishing& f) {
  if (std::as_const(layer).metadata().count(kUncheckedKey) == 0) return false;
  layer.metadata_without_content_bump().erase(kUncheckedKey);
  ReadBudget* budget = std::exchange(f.budget, nullptr);
  const bool taken = take_engine_drawing(layer, f);
  f.budget = budget;
  if (taken && budget != nullptr) {
    const VectorShapeContent& shape = *layer.vector_shape();
    budget->charge_work(shape.fill_raster.byte_size() + shape.stroke_raster.byte_size());
  }
  return true;
}

void Finishing::make_room(std::uint64_t bytes) {
  if (reserved == 0 || budget->work_left() >= reserved + bytes) return;
  reserved = 0;
  for (Layer* layer : std::exchange(unchecked, {})) settle(*layer, *this);
}

// A shape layer showing its stored pixels: taken as the engine's drawing when it is, now if
// a render may draw its fill and stroke apart (unless the reader's caller checks those
// itself), else when something first needs them. It is
// checked now too when the budget could not hold the drawing with the unchecked ones'.
void keep_stored_pixels(std::vector<Layer>& siblings, std::size_t index, Finishing& f) {
  Layer& layer = siblings[index];
  layer.metadata_without_content_bump()["kestro.vector.raster_status"] = "psd_raster_preview";
  if (!may_be_engine_drawing(layer)) return;
  // An inverted shape's stored pixels fill the canvas around it, while the engine's drawing of
  // it holds only what its outline reaches: checked at once, the canvas-sized pixels are let go
  // before any state or history holds them.
  const bool held_apart_when_drawn = layer.vector_shape()->invert;
  if (!held_apart_when_drawn && (f.defer_checks || !renders_may_draw_shape_apart(siblings, index))) {
    if (f.budget == nullptr) {
      layer.metadata_without_content_bump()[kUncheckedKey] = "1";
      return;
    }
    const std::uint64_t bound = drawing_charge_bound(layer);
    if (f.budget->work_left() >= f.reserved + std::max(f.canvas_bytes(4), bound)) {
      layer.metadata_without_content_bump()[kUncheckedKey] = "1";
      f.unchecked.push_back(&layer);
      f.reserved += bound;
      return;
    }
  }
  if (f.budget != nullptr) {
    f.make_room(std::max(f.canvas_bytes(4), drawing_charge_bound(layer)));
  }
  take_engine_drawing(layer, f);
}

void finalize(std::vector<Layer>& layers, Finishing& f) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    Layer& layer = layers[i];
    if (!std::as_const(layer).children().empty()) finalize(layer.children(), f);
    if (!vector_lock_reason(layer).empty()) continue;
    if (layer.vector_shape()) {
      if (stored_pixels_show_the_shape(layer)) {
        keep_stored_pixels(layers, i, f);
      } else {
        f.before(4);
        draw_shape(layer, f);
        const VectorShapeContent& shape = *layer.vector_shape();
        f.charge(layer.pixels().byte_size() + shape.fill_raster.byte_size() +
                 shape.stroke_raster.byte_size());
      }
    }
    if (layer.vector_mask() && layer.vector_mask()->raster.empty()) {
      f.before(1);
      update_vector_mask_raster(layer, f.canvas);
      f.charge(layer.vector_mask()->raster.byte_size());
    }
  }
}

void settle_all(std::vector<Layer>& layers, Finishing& f) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) settle_all(layer.children(), f);
    settle(layer, f);
  }
}

Finishing finishing(Document& document, ReadBudget* budget) {
  Finishing f;
  f.canvas = Rect::from_size(document.width(), document.height());
  f.patterns = &document.metadata().patterns;
  f.budget = budget;
  return f;
}

}  // namespace

void finalize_vector_layers(Document& document, ReadBudget& budget,
                            const CmykColorConverter& converter, std::uint16_t depth,
                            bool defer_checks) {
  Finishing f = finishing(document, &budget);
  f.defer_checks = defer_checks;
  f.cmyk = converter.cmyk;
  f.deep = depth > 8;
  finalize(document.layers(), f);
}

void finalize_vector_layers(Document& document) {
  Finishing f = finishing(document, nullptr);
  finalize(document.layers(), f);
}

bool shape_drawing_unchecked(const Layer& layer) {
  return layer.metadata().count(kUncheckedKey) != 0;
}

bool settle_shape_drawing(Layer& layer, Rect canvas, const PatternStore* patterns) {
  Finishing f;
  f.canvas = canvas;
  f.patterns = patterns;
  return settle(layer, f);
}

void copy_shape_drawing_check(const Layer& checked, Layer& layer) {
  LayerMetadata& metadata = layer.metadata_without_content_bump();
  metadata.erase(kUncheckedKey);
  const auto status = checked.metadata().find("kestro.vector.raster_status");
  if (status != checked.metadata().end()) metadata["kestro.vector.raster_status"] = status->second;
  if (layer.vector_shape() != checked.vector_shape()) layer.share_vector_shape(checked.vector_shape());
}

void settle_shape_drawings(Document& document) {
  Finishing f = finishing(document, nullptr);
  settle_all(document.layers(), f);
}

}  // namespace kestro::psd
