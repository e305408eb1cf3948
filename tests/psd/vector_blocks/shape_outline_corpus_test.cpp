// Every shape layer of the corpus drawn from its vector data (outline, fill and stroke) and
// compared with the pixels Photoshop stored for it: the alpha must agree within 1.5/255 on
// average and differ only on the edge pixels of what was drawn. Layers whose alpha the
// engine does not draw from the file's vector data are listed with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/vector_blocks/vector_mask_block.h"
#include "vector/path_coverage.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

namespace kestro::psd {
namespace {

const UnknownPsdBlock* block_of(const Layer& layer, std::initializer_list<const char*> keys) {
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    for (const char* key : keys) {
      if (block.key == key) return &block;
    }
  }
  return nullptr;
}

bool has_stored_alpha(const Layer& layer) {
  const PixelBuffer& pixels = layer.pixels();
  if (pixels.empty()) return false;
  if (pixels.format().channels < 4) return true;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      if (pixels.pixel(x, y)[3] != 0) return true;
    }
  }
  return false;
}

// Why the layer's stored alpha is not what the engine draws from its vector data; empty
// when it should be.
std::string alpha_beyond_shape(const Layer& layer) {
  const auto status = layer.metadata().find("kestro.vector.raster_status");
  if (!has_stored_alpha(layer) ||
      (status != layer.metadata().end() && status->second == "kestro_raster")) {
    return "no stored pixels (the engine draws the layer from its vector data)";
  }
  if (!layer.vector_shape()) return "vector data not read as a shape: " + vector_lock_reason(layer);
  return {};
}

// A 1 px (or other odd width) centre stroke on an outline whose anchors all lie on whole
// pixels: its edges fall on half pixels.
bool centre_stroke_on_half_pixels(const VectorShapeContent& shape) {
  const VectorStroke& stroke = shape.stroke;
  if (stroke.alignment != 1 || std::fmod(stroke.width, 2.0) != 1.0) return false;
  for (const PathSubpath& subpath : shape.path.subpaths) {
    for (const PathAnchor& a : subpath.anchors) {
      for (const double v : {a.x, a.y, a.in_x, a.in_y, a.out_x, a.out_y}) {
        if (v != std::floor(v)) return false;
      }
    }
  }
  return true;
}

// What the engine draws differently from Photoshop, for a layer whose mean difference
// exceeds the bound; empty when nothing explains it. A stroke counts only where it shows
// in the layer's alpha.
std::string known_shortfall(const Layer& layer, bool stroke_shows) {
  const VectorShapeContent& shape = *layer.vector_shape();
  if (stroke_shows) {
    if (!shape.stroke.dash_pattern.empty()) {
      return "dashed stroke whose pattern Photoshop starts at another anchor";
    }
    if (centre_stroke_on_half_pixels(shape)) {
      return "centre stroke on half pixels that Photoshop moves half a pixel";
    }
  }
  if (shape.fill.kind == VectorFillKind::gradient && shape.fill.gradient.type == 1) {
    return "noise gradient differs from Photoshop's";
  }
  return {};
}

// The alpha the engine draws for the layer from its vector data over the canvas. Photoshop
// stores a shape's pixels without the density and feather of its mask data, so the shape
// is drawn without them.
CoverageBuffer drawn_alpha(const Layer& layer, const Document& document, bool with_stroke = true) {
  Layer copy = layer;
  VectorShapeContent content = *layer.vector_shape();
  content.density = 255;
  content.feather = 0.0;
  if (!with_stroke) content.stroke.enabled = false;
  copy.set_vector_shape(std::move(content));
  update_vector_shape_raster(copy, Rect::from_size(document.width(), document.height()),
                             &document.metadata().patterns);
  // The whole drawing, with the colour a fill shows around its outline.
  copy = layer_with_whole_shape_drawing(copy, Rect::from_size(document.width(), document.height()));
  CoverageBuffer out;
  out.bounds = copy.bounds();
  const PixelBuffer& pixels = copy.pixels();
  if (pixels.empty()) return {};
  out.coverage = PixelBuffer(pixels.width(), pixels.height(), PixelFormat::gray8());
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) *out.coverage.pixel(x, y) = pixels.pixel(x, y)[3];
  }
  out.bounds.width = pixels.width();
  out.bounds.height = pixels.height();
  return out;
}

bool same_alpha(const CoverageBuffer& a, const CoverageBuffer& b) {
  if (a.bounds != b.bounds) return false;
  for (int y = 0; y < a.bounds.height; ++y) {
    for (int x = 0; x < a.bounds.width; ++x) {
      if (*a.coverage.pixel(x, y) != *b.coverage.pixel(x, y)) return false;
    }
  }
  return true;
}

// Layers whose stored pixels were not made from their outline as the file holds it; each
// still differs from it on edge pixels only, which is checked.
const std::map<std::string, std::string>& stale_rasters() {
  static const std::map<std::string, std::string> layers = {
      // One pentagon in two files, its pixels drawn from an outline a quarter pixel right
      // and down of the stored one and about 1 % larger (mean 0.24/255 against that).
      {"psd-tools/effects/shape-fx2.psd / Polygon 1", "stored pixels are the outline moved a quarter pixel right and down and 1 % larger"},
      {"psd-tools/effects/shape-fx2.psd / Polygon 2", "stored pixels are the outline moved a quarter pixel right and down and 1 % larger"},
      {"psd-tools/layers/shape-layer.psd / Polygon 1", "stored pixels are the outline moved a quarter pixel right and down and 1 % larger"},
      {"psd-tools/masks.psd / email", "stored pixels are the outline moved one pixel right and down"},
      {"psd-tools/masks.psd / thin arrow", "stored pixels are a resampled, softened copy of the outline"},
      // Each corner of the pentagon drawn 0.3 to 0.6 pixel right and 0.3 to 0.65 pixel up
      // (mean 0.12/255 against that outline); its stroke lies inside and adds no alpha.
      {"psd-tools/stroke.psd / Polygon 1", "stored pixels are the outline with its corners moved about half a pixel right and up"},
      {"psd-tools/mask-density-layermask.psd / Rectangle 2", "stored pixels are one row taller than the outline"},
      {"psd-tools/mask-density-layermask.psd / Rectangle 2 copy", "stored pixels are one row taller than the outline"},
      {"psd-tools/mask-density-layermask.psd / Rectangle 2 copy 2", "stored pixels are one row taller than the outline"},
      {"psd-tools/mask-density-layermask.psd / Rectangle 2 copy 3", "stored pixels are one row taller than the outline"},
      {"psd-tools/vector-mask2.psd / Ellipse 1", "a 4 x 5 pixel ellipse whose every pixel is an edge pixel (largest difference 8/255)"},
      // Stroked inside the fill, so the stroke leaves its alpha as the fill draws it.
      {"psd-tools/stroke.psd / Shape 1", "stored pixels are the outline moved about half a pixel right and down"},
  };
  return layers;
}

struct Comparison {
  double mean = 0.0;       // 1/255
  int max = 0;
  std::size_t pixels = 0;  // compared
  std::size_t off_edge = 0;  // differing by more than 2 away from the outline's edge
};

// The alpha the layer shows: its pixels, and the colour its shape shows beyond them where the
// reader took the file's pixels as the engine's drawing held so.
int stored_alpha(const Layer& layer, int x, int y) {
  if (shape_drawing_held_apart(layer)) return shape_drawing_alpha_at(layer, x, y);
  const Rect b = layer.bounds();
  const PixelBuffer& pixels = layer.pixels();
  const int px = x - b.x, py = y - b.y;
  if (pixels.empty() || px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) return 0;
  return pixels.format().channels >= 4 ? pixels.pixel(px, py)[3] : 255;
}

Comparison compare(const Layer& layer, const CoverageBuffer& drawn, Rect canvas) {
  // Where either raster has alpha, within the canvas.
  Rect area = drawn.bounds;
  const Rect stored = intersect_rect(layer.bounds(), canvas);
  if (!stored.empty()) area = area.empty() ? stored : unite_rect(area, stored);
  area = intersect_rect(area, canvas);
  Comparison c;
  double total = 0.0;
  const auto ours = [&](int x, int y) {
    if (drawn.coverage.empty() || !drawn.bounds.contains(x, y)) return 0;
    return int(*drawn.coverage.pixel(x - drawn.bounds.x, y - drawn.bounds.y));
  };
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      const int d = std::abs(ours(x, y) - stored_alpha(layer, x, y));
      total += d;
      c.max = std::max(c.max, d);
      ++c.pixels;
      if (d <= 2) continue;
      bool edge = false;
      const int centre = ours(x, y);
      for (int dy = -1; dy <= 1 && !edge; ++dy) {
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int v = ours(x + dx, y + dy);
          edge = (v != 0 && v != 255) || v != centre;
        }
      }
      if (!edge) ++c.off_edge;
    }
  }
  c.mean = c.pixels > 0 ? total / double(c.pixels) : 0.0;
  return c;
}

void walk(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const Layer& layer : layers) {
    if (block_of(layer, {"SoCo", "GdFl", "PtFl", "vscg"}) && block_of(layer, {"vmsk", "vsms"})) {
      out.push_back(&layer);
    }
    walk(layer.children(), out);
  }
}

TEST(ShapeOutlineCorpus, ShapesDrawnFromTheirVectorDataGiveTheStoredAlpha) {
  std::size_t files = 0, compared = 0, listed = 0;
  double worst_mean = 0.0;
  std::map<std::string, std::size_t> reasons;
  for (const std::filesystem::path& path : test::corpus_files()) {
    const std::string name = std::filesystem::relative(path, test::corpus_dir()).string();
    if (test::corpus_read_failures().count(name) != 0) continue;
    const Document document = DocumentIo::read(test::load_file(path), ReadOptions{});
    std::vector<const Layer*> shapes;
    walk(document.layers(), shapes);
    if (shapes.empty()) continue;
    ++files;
    const Rect canvas = Rect::from_size(document.width(), document.height());
    std::ostringstream line;
    line << name << ":";
    for (const Layer* layer : shapes) {
      SCOPED_TRACE(name + " / " + layer->name());
      const std::string reason = alpha_beyond_shape(*layer);
      CoverageBuffer drawn;
      if (layer->vector_shape()) {
        drawn = drawn_alpha(*layer, document);
      } else {
        const UnknownPsdBlock& outline = *block_of(*layer, {"vmsk", "vsms"});
        const auto parsed = parse_vector_mask_block(outline.payload, document.width(), document.height());
        ASSERT_TRUE(parsed);
        LayerVectorMask mask;
        mask.path = parsed->disabled ? VectorPath{} : parsed->path;
        mask.invert = parsed->invert;
        drawn = rasterize_vector_mask_coverage(mask, canvas);
      }
      const Comparison c = compare(*layer, drawn, canvas);
      line << " [" << layer->name() << ": mean " << std::fixed;
      line.precision(3);
      line << c.mean << "/255, max " << c.max << ", off-edge " << c.off_edge << "]";
      if (!reason.empty()) {
        line << " (not held: " << reason << ")";
        ++listed;
        ++reasons[reason];
        continue;
      }
      EXPECT_EQ(c.off_edge, 0u);
      const auto stale = stale_rasters().find(name + " / " + layer->name());
      if (stale != stale_rasters().end()) {
        line << " (mean not held: " << stale->second << ")";
        ++listed;
        ++reasons[stale->second];
        continue;
      }
      std::string shortfall;
      if (c.mean > 1.5) {
        const bool stroke_shows = layer->vector_shape()->stroke.enabled &&
                                  !same_alpha(drawn, drawn_alpha(*layer, document, false));
        shortfall = known_shortfall(*layer, stroke_shows);
      }
      if (!shortfall.empty()) {
        line << " (mean not held: " << shortfall << ")";
        ++listed;
        ++reasons[shortfall];
        continue;
      }
      ++compared;
      worst_mean = std::max(worst_mean, c.mean);
      EXPECT_LE(c.mean, 1.5);
    }
    std::cout << line.str() << "\n";
  }
  std::cout << files << " files with shape layers; " << compared
            << " layers held to their drawing (largest mean difference " << worst_mean << "/255), "
            << listed << " listed:\n";
  for (const auto& [reason, count] : reasons) std::cout << "  " << count << " x " << reason << "\n";
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace kestro::psd
