// Text layers on import: type-tool blocks into the record's text fields, the text raster and
// the text metadata of the layer.
#include "psd/document/text_layer_import.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "model/affine_transform_text.h"
#include "psd/document/imported_text_preview.h"
#include "psd/text/engine_data_runs.h"
#include "psd/text/engine_data_scanning.h"
#include "psd/text/legacy_type_tool.h"
#include "psd/text/placeholder_text.h"
#include "psd/text/rich_text_html.h"
#include "psd/text/text_engine_inputs.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_origin_shift.h"
#include "psd/text/text_place.h"
#include "psd/text/text_stand_in.h"
#include "psd/text/type_tool_geometry.h"

namespace kestro::psd {

namespace {

std::int32_t rounded_size(double size) {
  return static_cast<std::int32_t>(std::clamp<long long>(round_to_integer(size), 1, 8192));
}

void import_type_tool(LayerRecord& record, std::span<const std::uint8_t> payload,
                      const CmykColorConverter& converter) {
  record.text_source_block = "TySh";
  if (!record.text_engine_generated) {
    record.text_engine_generated = engine_data_generated_here(payload);
  }
  if (!record.text) record.text = extract_engine_data_text(payload);
  if (!record.font_size) record.font_size = extract_engine_data_font_size(payload);
  if (!record.text_color) record.text_color = extract_engine_data_fill_color(payload, converter);
  if (!record.text_anti_alias) record.text_anti_alias = extract_engine_data_anti_alias(payload);

  if (record.text && !record.text_style_runs) {
    if (std::optional<std::vector<PsdTextStyleRun>> runs = extract_engine_text_runs(
            payload, *record.text, record.font_size.value_or(36),
            record.text_color.value_or(RgbColor{0, 0, 0}), converter)) {
      if (!runs->empty()) {
        const PsdTextStyleRun& first = runs->front();
        record.font_name = first.font_family;
        record.font_size = rounded_size(first.font_size);
        record.text_color = first.color;
        // Faux bold and italic show as bold and italic as much as the faces do.
        record.text_bold = first.bold || first.faux_bold;
        record.text_italic = first.italic || first.faux_italic;
      }
      const std::optional<PsdTextGeometry> geometry = extract_type_tool_geometry(payload);
      if (!geometry || !geometry->vertical) {
        for (PsdTextStyleRun& run : *runs) run.baseline_direction = 0;
      }
      record.text_style_runs = serialize_kestro_text_runs(*runs);
      const std::optional<std::vector<PsdTextParagraphRun>> paragraphs =
          extract_engine_paragraph_runs(payload, *record.text);
      if (paragraphs) {
        record.text_paragraph_runs = serialize_kestro_paragraph_runs(*paragraphs);
        record.text_html = html_from_text_runs(*record.text, *runs, *paragraphs);
      } else {
        record.text_html = html_from_text_runs(*record.text, *runs, {});
      }
    }
  }
  if (record.text && !record.text_paragraph_runs) {
    if (const auto paragraphs = extract_engine_paragraph_runs(payload, *record.text)) {
      record.text_paragraph_runs = serialize_kestro_paragraph_runs(*paragraphs);
    }
  }
  if (!record.text_box) record.text_box = extract_type_tool_text_box(payload);
  if (!record.text_geometry) {
    record.text_geometry = extract_type_tool_geometry(payload);
    PsdTextGeometry* g = record.text_geometry ? &*record.text_geometry : nullptr;
    // The moves of the origin this engine's writer made, in the order it made them.
    double shifts[2] = {0.0, 0.0};
    // Box text this engine wrote with its origin on the first baseline: the box starts above
    // the origin, so the text is moved back to start at the box's corner and the baseline is
    // kept.
    if (g != nullptr && record.text_engine_generated && record.text_box && !g->vertical && !g->warp &&
        std::isfinite(g->box_bounds.top)) {
      const double baseline = std::max(0.0, -g->box_bounds.top);
      if (baseline > 0.0005) {
        // The writer moves the text by the baseline as the layer keeps it, in six decimals.
        shifts[1] = parse_double(fixed_number_text(baseline, 6)).value_or(baseline);
        for (PsdTextBoundsD* b : {&g->bounds, &g->bounding_box, &g->box_bounds}) {
          b->top += baseline;
          b->bottom += baseline;
        }
      }
      record.text_first_baseline = baseline;
    }
    // Box text this engine wrote with its baseline inset: the bounds start above the box, so
    // the text is moved back by the inset and the inset is kept. The writer moves box text by
    // its inset in steps of 1/64, so the inset is taken in those steps: bounds that another
    // program made start above the box by any distance (the writer keeps them as they are),
    // and moved back by that distance the text would be written to another place the next
    // time. Moved by the step nearest to it, the bounds keep the rest, and every later file
    // holds the numbers of the first.
    if (g != nullptr && record.text_engine_generated && record.text_box) {
      const double top = g->bounds.top;
      if (top < -0.0005 && std::abs(g->box_bounds.top) <= 0.0005) {
        const double inset = static_cast<double>(round_to_integer(-top * 64.0)) / 64.0;
        shifts[0] = inset;
        for (PsdTextBoundsD* b : {&g->bounds, &g->bounding_box}) {
          b->top += inset;
          b->bottom += inset;
        }
        record.text_top_shift = inset;
      }
    }
    // The writer moves the origin by the inset, then by the baseline.
    if (g != nullptr && (shifts[0] != 0.0 || shifts[1] != 0.0)) {
      g->transform_as_read = g->transform;
      g->transform[4] = text_origin_before_shifts(g->transform[4], shifts, g->transform[2]);
      g->transform[5] = text_origin_before_shifts(g->transform[5], shifts, g->transform[3]);
    }
  }
}

void import_legacy_type_tool(LayerRecord& record, std::span<const std::uint8_t> payload,
                             const CmykColorConverter& converter) {
  record.text_source_block = "tySh";
  const std::optional<LegacyTypeToolInfo> info = extract_legacy_type_tool(payload, converter);
  if (!info || info->vertical || info->style_runs.empty()) return;
  const PsdTextStyleRun& first = info->style_runs.front();
  record.text = info->text;
  record.font_name = first.font_family;
  record.font_size = rounded_size(first.font_size);
  record.text_color = info->color;
  record.text_bold = first.bold;
  record.text_italic = first.italic;
  record.text_anti_alias = legacy_type_tool_anti_alias(info->anti_alias);
  record.text_style_runs = serialize_kestro_text_runs(info->style_runs);
  record.text_paragraph_runs = serialize_kestro_paragraph_runs(info->paragraph_runs);
  record.text_html = html_from_text_runs(info->text, info->style_runs, info->paragraph_runs);
  PsdTextGeometry geometry;
  geometry.transform = info->transform;
  geometry.box_bounds = {0, 0, 1, 1};
  record.text_geometry = geometry;
}

bool spans_area(const PsdTextBoundsD& b) {
  return b.right > b.left && b.bottom > b.top && std::isfinite(b.right - b.left) &&
         std::isfinite(b.bottom - b.top);
}

// The width of the text's own box: box text's box as its block gives it (fractions kept);
// point text's bounds in its type-tool block (in the text's own units, rounded up to whole
// pixels), which stay what they are when a crop cuts its raster, a resize scales it or a turn
// lays it on its side; the layer's width for point text whose block holds no bounds, and for
// such text that a placeholder stands in for, the least width of that placeholder, which is the
// same whatever the canvas did to it since.
double text_width(const LayerRecord& record, const Layer& layer, bool stand_in) {
  if (record.text_box) {
    if (record.text_geometry && spans_area(record.text_geometry->box_bounds)) {
      const PsdTextBoundsD& box = record.text_geometry->box_bounds;
      return std::clamp(box.right - box.left, 1.0, double(std::numeric_limits<std::int32_t>::max()));
    }
    return std::max(1, record.text_box->width);
  }
  if (record.text_geometry) {
    const PsdTextBoundsD& bounds = record.text_geometry->bounds;
    const double span = bounds.right - bounds.left;
    if (std::isfinite(span) && span > 0) {
      return std::clamp(std::ceil(span), 1.0, double(std::numeric_limits<std::int32_t>::max()));
    }
  }
  if (stand_in && record.text) return placeholder_text_size(*record.text, 0, 0)[0];
  return std::max(1, layer.bounds().width);
}

// Where the text's first baseline lies below the top of its box, in the text's own units as
// its font size: the baseline this engine's own box text carries; the origin of horizontal
// point text, which lies on its first baseline, below the top of its bounds (or, in a block
// without bounds, below the top of its raster, unless a placeholder stands in for a raster
// that shows nothing); else the font size (box text a program laid out itself, vertical text).
// Within what "set_text" takes, so that a host can send it back.
double first_baseline(const LayerRecord& record, const Layer& layer, int font_size, bool stand_in) {
  double baseline = font_size;
  const PsdTextGeometry* g = record.text_geometry ? &*record.text_geometry : nullptr;
  if (record.text_first_baseline) {
    baseline = *record.text_first_baseline;
  } else if (g != nullptr && !record.text_box && !g->vertical) {
    if (spans_area(g->bounds)) {
      baseline = -g->bounds.top;
    } else if (const std::optional<Rect> visible =
                   stand_in ? std::nullopt : visible_pixel_local_bounds(layer.pixels())) {
      if (const auto box = visible_text_local_bounds_from_layer_pixels(layer, *visible, g->transform)) {
        baseline = -box->top;
      }
    }
  }
  return std::isfinite(baseline) ? std::clamp(baseline, 0.0, 30000.0) : double(font_size);
}

}  // namespace

void import_type_tool_blocks(LayerRecord& record, const CmykColorConverter& converter) {
  for (const UnknownPsdBlock& block : record.blocks) {
    if (block.key == "TySh") {
      import_type_tool(record, block.payload, converter);
    } else if (block.key == "tySh") {
      import_legacy_type_tool(record, block.payload, converter);
    }
  }
}

TextRasterChoice choose_text_raster(const LayerRecord& record, PixelBuffer& pixels, Rect canvas,
                                    int effect_reach) {
  const int width = record.bounds.width;
  const int height = record.bounds.height;
  if (record.text && !has_visible_alpha(pixels)) {
    // This engine writes a text's pixels as the document shows them, transparent ones too:
    // its own text stands in for nothing.
    if (record.text_engine_generated) return {"psd_raster_preview", false, true};
    PixelBuffer stand_in = render_placeholder_text(*record.text, width, height);
    if (!stand_in_reaches_canvas(Rect{record.bounds.x, record.bounds.y, stand_in.width(), stand_in.height()}, canvas,
                                 effect_reach)) {
      return {"psd_raster_preview", false, true};
    }
    TextRasterChoice choice{"placeholder", false};
    choice.stored_width = width;
    choice.stored_height = height;
    pixels = std::move(stand_in);
    return choice;
  }
  TextRasterChoice choice{"psd_raster_preview", false};
  if (should_regenerate_imported_text_preview(record, pixels)) {
    std::optional<PixelBuffer> regenerated = render_regenerated_imported_text_pixels(record, width, height);
    if (regenerated && has_visible_alpha(*regenerated)) {
      pixels = std::move(*regenerated);
      choice.regenerated = true;
    }
  }
  return choice;
}

TextPlaceRead settle_text_place(Layer& layer, const LayerRecord& record) {
  const LayerMetadata& metadata = std::as_const(layer).metadata();
  const auto stored = metadata.find("kestro.text.transform");
  if (stored == metadata.end()) return TextPlaceRead::as_stored;
  const std::optional<AffineTransform> t = parse_layer_affine_transform(stored->second);
  if (t && text_transform_usable(*t)) {
    return hold_text_within_range(layer) ? TextPlaceRead::held_within_range : TextPlaceRead::as_stored;
  }
  // The text starts afresh where its record stands (its pixels, or where the writer parked
  // a text without them), unturned, its box's corner at its origin, within the range.
  LayerMetadata& m = layer.metadata();
  m["kestro.text.transform"] =
      serialize_layer_affine_transform({1, 0, 0, 1, double(record.bounds.x), double(record.bounds.y)});
  m.erase("kestro.psd.text.bounds");
  m["kestro.text.first_baseline"] = "0.000000";
  hold_text_within_range(layer);
  return TextPlaceRead::damaged;
}

void store_text_metadata(Layer& layer, const LayerRecord& record, const TextRasterChoice& raster) {
  if (!record.text) return;
  LayerMetadata& m = layer.metadata();
  m["kestro.text"] = *record.text;
  if (record.text_html) m["kestro.text.html"] = *record.text_html;
  if (record.text_style_runs) m["kestro.text.runs"] = *record.text_style_runs;
  if (record.text_paragraph_runs) m["kestro.text.paragraph_runs"] = *record.text_paragraph_runs;
  m["kestro.text.flow"] = record.text_box ? "box" : "point";
  const int box_height = record.text_box ? record.text_box->height : layer.bounds().height;
  const bool stand_in = raster.status == "placeholder" && !raster.regenerated && !record.text_engine_generated;
  const double width = text_width(record, layer, stand_in);
  m["kestro.text.box_width"] =
      record.text_box ? fixed_number_text(width, 6) : std::to_string(static_cast<long long>(width));
  m["kestro.text.box_height"] = std::to_string(std::max(1, box_height));
  m["kestro.text.font"] = record.font_name.value_or("PSD Text");
  const int size = record.font_size ? *record.font_size : estimate_text_size_from_alpha(layer.pixels());
  m["kestro.text.size"] = std::to_string(size);
  m["kestro.text.first_baseline"] = fixed_number_text(first_baseline(record, layer, size, stand_in), 6);
  m["kestro.text.color"] = record.text_color ? rgb_hex_color(*record.text_color) : "#000000";
  if (record.text_bold) m["kestro.text.bold"] = *record.text_bold ? "true" : "false";
  if (record.text_italic) m["kestro.text.italic"] = *record.text_italic ? "true" : "false";
  if (record.text_anti_alias) m["kestro.text.anti_alias"] = std::to_string(*record.text_anti_alias);
  if (record.text_source_block) {
    m["kestro.text.source_block"] = *record.text_source_block;
    m["kestro.text.raster_status"] =
        raster.regenerated || record.text_engine_generated ? "kestro_raster" : raster.status;
    if (stand_in) store_stand_in_raster_size(layer, raster.stored_width, raster.stored_height);
    if (record.text_style_runs &&
        (!record.text_engine_generated ||
         serialized_runs_have_photoshop_leading_signals(*record.text_style_runs))) {
      m["kestro.text.layout"] = "photoshop";
    }
  }
  if (!record.text_geometry) return;
  const PsdTextGeometry& g = *record.text_geometry;
  const std::string transform = serialize_double_array(g.transform);
  m["kestro.text.transform"] = transform;
  m["kestro.psd.text.transform"] = transform;
  if (g.transform_as_read) {
    m["kestro.psd.text.transform_as_read"] = serialize_double_array(*g.transform_as_read);
  }
  m["kestro.psd.text.bounds"] = serialize_text_bounds(g.bounds);
  m["kestro.psd.text.bounding_box"] = serialize_text_bounds(g.bounding_box);
  m["kestro.psd.text.box_bounds"] = serialize_text_bounds(g.box_bounds);
  m["kestro.psd.text.tail_bounds"] = serialize_int_array({g.tail_bounds[0], g.tail_bounds[1],
                                                          g.tail_bounds[2], g.tail_bounds[3]});
  if (record.text_source_block != "tySh") m["kestro.psd.text.index"] = std::to_string(g.text_index);
  if (record.text_top_shift) {
    m["kestro.text.box_baseline_inset"] = serialize_paragraph_metric(*record.text_top_shift);
  }
  if (g.vertical) m["kestro.text.orientation"] = "vertical";
  if (g.warp) m["kestro.text.warp"] = serialize_text_warp(*g.warp);
}

}  // namespace kestro::psd
