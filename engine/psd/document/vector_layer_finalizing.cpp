// Vector layers after reading: shape layers shown from their stored pixels or drawn from
// their shape, and the coverage of every vector mask the file left without one.
#include "psd/document/vector_layer_finalizing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "psd/document/detail/layer_info.h"
#include "psd/document/engine_drawing_mark.h"
#include "psd/document/open_cost.h"
#include "psd/text/placeholder_text.h"
#include "psd/vector_blocks/gradient_fill_inks.h"
#include "psd/vector_blocks/vector_fill_block.h"
#include "psd/vector_blocks/vector_stroke_block.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

namespace kestro::psd {

namespace {

struct Finishing {
  Rect canvas;
  const PatternStore* patterns = nullptr;
  ReadBudget* budget = nullptr;  // may be null
  const CmykToRgbTransform* cmyk = nullptr;  // the document's, when it is a CMYK one
  bool deep = false;                         // a 16- or 32-bit document
  // The conversion of a CMYK or grayscale file whose colours went through its profile.
  std::optional<CmykColorConverter> profile;

  // With a budget, the work of drawing over the canvas (shape_drawing_work,
  // vector_mask_drawing_work) is checked before a raster is drawn, and what a layer keeps is
  // charged as it changes.
  void before(std::uint64_t work) {
    if (budget != nullptr) budget->require_work(work);
  }
  void recharge(std::uint64_t before_bytes, std::uint64_t after_bytes) {
    if (budget == nullptr) return;
    budget->release(before_bytes);
    budget->charge(after_bytes);
  }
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

// A kept fill, stroke-group or stroke block as the file the document is written as is to hold
// it: an 8-bit RGB file, which keeps no CMYK or gray profile and reads such colours with the
// basic conversion. A block whose colours the profile gave otherwise is written again with
// the colours read (as RGB where the basic conversion would read them otherwise; its other
// items stay), so that the written file reads back what the document holds. Nothing for a
// block that reads alike either way, or does not read.
std::optional<std::vector<std::uint8_t>> payload_for_rgb_file(const UnknownPsdBlock& block,
                                                              const CmykColorConverter& profile) {
  const CmykColorConverter basic;
  if (block.key == "SoCo" || block.key == "GdFl" || block.key == "PtFl") {
    const std::optional<VectorFill> read = parse_vector_fill_block(block.key, block.payload, profile);
    if (!read || read == parse_vector_fill_block(block.key, block.payload, basic)) return std::nullopt;
    return vector_fill_block_payload(*read, &block);
  }
  if (block.key == "vscg" && block.payload.size() >= 9) {
    // A stroke group's paint: the key of its fill block, then that block's own payload.
    const std::string key(block.payload.begin(), block.payload.begin() + 4);
    const std::optional<VectorFill> read = parse_vector_fill_block(key, block.payload, profile);
    if (!read || read == parse_vector_fill_block(key, block.payload, basic)) return std::nullopt;
    std::vector<std::uint8_t> payload(block.payload.begin(), block.payload.begin() + 4);
    const UnknownPsdBlock fill{key, block.payload};
    const std::vector<std::uint8_t> written = vector_fill_block_payload(*read, &fill);
    payload.insert(payload.end(), written.begin(), written.end());
    return payload;
  }
  if (block.key == "vstk") {
    const std::optional<VectorStroke> read = parse_vector_stroke_block(block.payload, profile, nullptr);
    if (!read || read == parse_vector_stroke_block(block.payload, basic, nullptr)) return std::nullopt;
    return vector_stroke_block_with_paint(block.payload, read->content);
  }
  return std::nullopt;
}

std::uint64_t mask_raster_bytes(const LayerVectorMask& mask, Rect canvas) {
  const Rect reach = vector_mask_raster_reach(mask, canvas);
  return reach.empty() ? 0 : std::uint64_t(reach.width) * std::uint64_t(reach.height);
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

void finalize(std::vector<Layer>& layers, Finishing& f) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) finalize(layer.children(), f);
    if (!vector_lock_reason(layer).empty()) {
      drop_engine_drawing_mark(layer);
      continue;
    }
    // Pixels the engine marked as its drawing were taken as the layer was read, and charged as
    // it keeps them.
    if (layer.vector_shape() && !layer_pixels_drawn_from_shape(layer)) {
      if (stored_pixels_show_the_shape(layer)) {
        // What the file shows of the shape, as every other reader of it shows it: the shape
        // is drawn when it is edited, not before.
        layer.metadata_without_content_bump()["kestro.vector.raster_status"] = "psd_raster_preview";
      } else {
        f.before(shape_drawing_work(f.canvas));
        const std::uint64_t stored = std::as_const(layer).pixels().byte_size();
        draw_shape(layer, f);
        f.recharge(stored, std::as_const(layer).pixels().byte_size());
      }
    }
    // After the drawing, which takes a CMYK gradient's inks from its block.
    if (layer.vector_shape() && f.profile) {
      for (UnknownPsdBlock& block : layer.unknown_psd_blocks_without_content_bump()) {
        if (std::optional<std::vector<std::uint8_t>> payload = payload_for_rgb_file(block, *f.profile)) {
          block.payload = std::move(*payload);
        }
      }
    }
    drop_engine_drawing_mark(layer);
    if (layer.vector_mask() && layer.vector_mask()->raster.pixels.empty()) {
      f.before(vector_mask_drawing_work(f.canvas));
      update_vector_mask_raster(layer, f.canvas);
      // What a raster holds is charged as the count of the document has it, from the mask's
      // data: it never holds more.
      f.recharge(0, mask_raster_bytes(*layer.vector_mask(), f.canvas));
    }
  }
}

// The shape layers of the tree that may take a marked drawing (their vector data unlocked).
void collect_shapes(std::vector<Layer>& layers, std::vector<Layer*>& out) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) collect_shapes(layer.children(), out);
    if (layer.vector_shape() && vector_lock_reason(layer).empty()) out.push_back(&layer);
  }
}

// Marked drawings are checked together before anything is drawn.
void take_marks(Document& document, Finishing& f) {
  std::vector<Layer*> shapes;
  collect_shapes(document.layers(), shapes);
  take_marked_engine_drawings(shapes, f.canvas);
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
                            const CmykColorConverter& converter, std::uint16_t depth) {
  Finishing f = finishing(document, &budget);
  f.cmyk = converter.cmyk;
  if (converter.cmyk != nullptr || converter.gray != nullptr) f.profile = converter;
  f.deep = depth > 8;
  // The marks were taken as the layers were read.
  finalize(document.layers(), f);
}

void finalize_vector_layers(Document& document) {
  Finishing f = finishing(document, nullptr);
  take_marks(document, f);
  finalize(document.layers(), f);
}

}  // namespace kestro::psd
